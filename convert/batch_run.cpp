#include "convert/batch_run.h"

#include <string>
#include <vector>

#include "convert/batch_names.h"
#include "convert/file_patterns.h"
#include "image/result.h"

std::int16_t RunBatchPatterns(const char* leftPattern, const char* rightPattern,
                              const char* outputPattern, FormatRule formats,
                              const ConversionReport& report, const BatchShard& shard,
                              const PairRunner* runner) {
  const std::string left = leftPattern, right = rightPattern, output = outputPattern;
  const std::string leftDirectory = SplitPath(left).Directory;
  const std::string rightDirectory = SplitPath(right).Directory;
  // Listed once: files the run writes never become inputs of a later pair.
  const std::vector<std::string> leftNames = ListMatches(left);
  const std::vector<std::string> rightNames = ListMatches(right);

  std::vector<PairJob> jobs;
  for (std::uint32_t counter = 0; counter < leftNames.size() && counter < rightNames.size();
       ++counter) {
    if (shard.Count > 1 && counter % shard.Count != shard.Index) continue;
    const std::string& leftName = leftNames[counter];
    const std::string& rightName = rightNames[counter];
    jobs.push_back({leftDirectory + leftName, rightDirectory + rightName,
                    BatchOutputPath(output, counter),
                    "Left: " + leftName + "   Right: " + rightName + "   Anaglyph Generated!"});
  }

  if (runner != nullptr) {
    const std::int16_t result = runner->Run(runner->Context, jobs, formats, report);
    if (result != IMG_OK) return result;
  } else {
    for (const PairJob& job : jobs) {
      const std::int16_t result = ConvertPair(job, formats, report);
      if (result != IMG_OK) return result;
    }
  }

  if (report.Finished != nullptr) report.Finished(report.Context, BATCH_DONE_TEXT);
  return IMG_OK;
}
