// convert refuses an OUTPUT that is one of its inputs however it is spelled (the same device and
// inode), as batch does.
#pragma once

#include "convert/conversion.h"

bool OutputIsAnInput(const PairJob& job);
