// Why the last output of this thread could not be created or written, for the message: "cannot
// create the file: no such folder", "writing the file failed: no space left on the device".
#pragma once

#include <string>

// The cause of errno err as a user reads it; empty for 0.
std::string ErrnoCause(int err);
// Noted where an output fails (file_io); the first note since the last take is kept.
void NoteOutputProblem(const std::string& cause);
void NoteOutputErrno(int err);
// The noted cause, cleared.
std::string TakeOutputProblem();
