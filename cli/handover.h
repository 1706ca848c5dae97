// orvanel-cli leaves out what would cost every start more than a picture conversion's work:
// FFmpeg's libraries (films) and OpenCV's (alignment). orvanel-cli-full, installed beside it,
// is the same program with both; a command that needs them hands the whole command line to it.
#pragma once

inline constexpr char FULL_PROGRAM_NAME[] = "orvanel-cli-full";

// Replaces this process by orvanel-cli-full with the same arguments; answers only when that
// cannot be started (EXIT_FAILED, the cause said).
int HandOverToFullProgram();
