// The filter list of the file dialogs, split into its entries.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace pcore {

struct FilterEntry {
  std::string description;
  std::string pattern;
};

std::vector<FilterEntry> ParseFilter(LPCSTR filter);

}  // namespace pcore
