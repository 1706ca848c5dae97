/*
 * Supplies the pair runner for the desktop's batch runs. Both entry points hand their arguments on
 * to RunBatch or RunStereoBatch unchanged and put SLOT_PAIR_RUNNER in place of a null runner; its
 * function then takes the pairs in list order.
 */
#include "app/engine/desktop_batch.h"

#include <vector>

#include "app/engine/conversion_steps.h"
#include "image/result.h"

namespace {

std::int16_t ConvertInOrder(void* /*context*/, const std::vector<PairJob>& jobs, FormatRule formats,
                            const ConversionReport& report) {
  for (const PairJob& job : jobs) {
    const std::int16_t result = ConvertPair(job, formats, report);
    // The failing pair's code becomes the result of the whole list, and the pairs after it are not
    // tried; an empty list gives IMG_OK.
    if (result != IMG_OK) return result;
  }
  return IMG_OK;
}

}  // namespace

// The context can be null because ConvertInOrder never looks at it.
const PairRunner SLOT_PAIR_RUNNER{nullptr, ConvertInOrder};

std::int16_t RunBatchPatterns(const char* leftPattern, const char* rightPattern,
                              const char* outputPattern, FormatRule formats,
                              const ConversionReport& report, const BatchShard& shard,
                              const PairRunner* runner) {
  return RunBatch(leftPattern, rightPattern, outputPattern, formats, report, shard,
                  runner != nullptr ? *runner : SLOT_PAIR_RUNNER);
}

std::int16_t RunStereoBatchPattern(const char* stereoPattern, const char* outputPattern,
                                   FormatRule formats, const StereoLayout* layout,
                                   const ConversionReport& report, const BatchShard& shard,
                                   const PairRunner* runner) {
  return RunStereoBatch(stereoPattern, outputPattern, formats, layout, report, shard,
                        runner != nullptr ? *runner : SLOT_PAIR_RUNNER);
}
