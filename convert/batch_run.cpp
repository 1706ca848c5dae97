#include "convert/batch_run.h"

#include <string>
#include <vector>

#include "convert/batch_names.h"
#include "convert/file_patterns.h"
#include "image/result.h"

BatchPairs ListBatchPairs(const char* leftPattern, const char* rightPattern) {
  const std::string left = leftPattern, right = rightPattern;
  BatchPairs pairs;
  pairs.LeftDirectory = SplitPath(left).Directory;
  pairs.RightDirectory = SplitPath(right).Directory;
  pairs.LeftNames = ListMatches(left);
  pairs.RightNames = ListMatches(right);
  return pairs;
}

PairJob BatchPairJob(const BatchPairs& pairs, std::uint32_t counter,
                     const std::string& outputPattern) {
  const std::string& leftName = pairs.LeftNames[counter];
  const std::string& rightName = pairs.RightNames[counter];
  return {pairs.LeftDirectory + leftName, pairs.RightDirectory + rightName,
          BatchOutputPath(outputPattern, counter),
          "Left: " + leftName + "   Right: " + rightName + "   Anaglyph Generated!"};
}

std::int16_t RunBatchPatterns(const char* leftPattern, const char* rightPattern,
                              const char* outputPattern, FormatRule formats,
                              const ConversionReport& report, const BatchShard& shard) {
  const std::string output = outputPattern;
  // Listed once: files the run writes never become inputs of a later pair.
  const BatchPairs pairs = ListBatchPairs(leftPattern, rightPattern);
  for (std::uint32_t counter = 0; counter < pairs.Count(); ++counter) {
    if (shard.Count > 1 && counter % shard.Count != shard.Index) continue;
    const std::int16_t result = ConvertPair(BatchPairJob(pairs, counter, output), formats, report);
    if (result != IMG_OK) return result;
  }

  if (report.Finished != nullptr) report.Finished(report.Context, BATCH_DONE_TEXT);
  return IMG_OK;
}
