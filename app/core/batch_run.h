// The batch run: every pair of files that a left and a right pattern match is loaded into the
// eye slots, turned into an anaglyph and saved under a numbered name. The desktop program and
// orvanel-cli run the same steps and differ only in how they report.
#pragma once

#include <cstdint>

// How a run reports. Every member may be nullptr; Context is handed to each call.
struct BatchReport {
  void* Context;
  // A pair's anaglyph was generated, before it is saved:
  // "Left: <name>   Right: <name>   Anaglyph Generated!".
  void (*PairDone)(void* context, const char* text);
  // The run ends on this failure. text is the user's message ("Error reading file" ...); path
  // the file concerned (empty for generation); result the codec's code, or IMG_OK when the
  // failure has none (an image of fewer than 8 bits per pixel, no memory for the pixels).
  void (*Failure)(void* context, const char* text, const char* path, std::int16_t result);
  // Every pair was converted: "All files converted".
  void (*Finished)(void* context, const char* text);
  // The wait cursor around saving: shown before the descriptor is prepared; put back before a
  // Targa file is written and after every save.
  void (*ShowWaitCursor)(void* context);
  void (*RestoreCursor)(void* context);
};

inline constexpr char BATCH_DONE_TEXT[] = "All files converted";

// Runs the batch over the three patterns (copied at the start, so they may live in the slots'
// Path fields). The matches of each input pattern are listed once, when the run starts, in
// name order; the k-th left match is paired with the k-th right one. Answers 0 when every pair
// was converted (also when a pattern matches nothing) and the failing step's result code
// (nonzero) when the run ended on a failure. Leaves the slots as the last pair left them, no
// Loaded flag set, CurrentSlot the slot last worked on.
std::int16_t RunBatchPatterns(const char* leftPattern, const char* rightPattern,
                              const char* outputPattern, const BatchReport& report);
