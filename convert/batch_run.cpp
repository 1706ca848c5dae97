#include "convert/batch_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "convert/batch_names.h"
#include "convert/file_patterns.h"
#include "image/result.h"

namespace {

void Notify(const ConversionReport& report, const std::string& text) {
  if (report.Notice != nullptr) report.Notice(report.Context, text.c_str());
}

// The first output that is one of the inputs (however spelled), as it would be written; empty
// when there is none. An output that does not exist yet is none of the inputs. Files are told
// apart by device and inode, each input and output looked up once: comparing every output with
// every input took 160,000 lookups for a batch of 200 pairs run again over its outputs.
std::string FirstCollision(const std::vector<PairJob>& jobs,
                           const std::vector<std::string>& inputs) {
  std::set<std::pair<dev_t, ino_t>> files;
  for (const std::string& input : inputs) {
    struct stat info {};
    if (stat(input.c_str(), &info) == 0) files.emplace(info.st_dev, info.st_ino);
  }
  for (const PairJob& job : jobs) {
    struct stat info {};
    if (stat(job.Output.c_str(), &info) != 0) continue;
    if (files.count({info.st_dev, info.st_ino}) != 0) return job.Output;
  }
  return {};
}

// Up to three names from index from on, then how many more.
std::string LeftOverNames(const std::vector<std::string>& names, std::size_t from) {
  constexpr std::size_t SHOWN = 3;
  std::string list;
  for (std::size_t i = from; i < names.size() && i < from + SHOWN; ++i) {
    if (!list.empty()) list += ", ";
    list += names[i];
  }
  if (names.size() - from > SHOWN) {
    list += " and " + std::to_string(names.size() - from - SHOWN) + " more";
  }
  return list;
}

// The jobs, unless an output name is one of the inputs: IMG_OK or the first failure's code.
std::int16_t RunJobs(const std::vector<PairJob>& jobs, const std::vector<std::string>& inputs,
                     FormatRule formats, const ConversionReport& report, const PairRunner& runner) {
  // An output name on an input would destroy it, read or not yet read: nothing is written then.
  if (const std::string collision = FirstCollision(jobs, inputs); !collision.empty()) {
    const std::string text = "Error - The anaglyph " + collision + " would replace an input file!";
    if (report.Failure != nullptr) report.Failure(report.Context, text.c_str(), "", IMG_OK);
    return IMG_ERR_CREATE;
  }

  return runner.Run(runner.Context, jobs, formats, report);
}

}  // namespace

std::int16_t RunBatch(const char* leftPattern, const char* rightPattern, const char* outputPattern,
                      FormatRule formats, const ConversionReport& report, const BatchShard& shard,
                      const PairRunner& runner) {
  const std::string left = leftPattern, right = rightPattern, output = outputPattern;
  const std::string leftDirectory = SplitPath(left).Directory;
  const std::string rightDirectory = SplitPath(right).Directory;
  // Listed once: files the run writes never become inputs of a later pair.
  const std::vector<std::string> leftNames = ListMatches(left);
  const std::vector<std::string> rightNames = ListMatches(right);
  if (leftNames.empty()) Notify(report, "no file matches " + left);
  if (rightNames.empty()) Notify(report, "no file matches " + right);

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

  std::vector<std::string> inputs;
  for (const std::string& name : leftNames) inputs.push_back(leftDirectory + name);
  for (const std::string& name : rightNames) inputs.push_back(rightDirectory + name);
  const std::int16_t result = RunJobs(jobs, inputs, formats, report, runner);
  if (result != IMG_OK) return result;
  if (report.Finished != nullptr) report.Finished(report.Context, BATCH_DONE_TEXT);
  const std::size_t pairs = std::min(leftNames.size(), rightNames.size());
  if (pairs > 0 && leftNames.size() != rightNames.size()) {
    const std::vector<std::string>& longer =
        leftNames.size() > rightNames.size() ? leftNames : rightNames;
    Notify(report, std::to_string(leftNames.size()) + " left and " +
                       std::to_string(rightNames.size()) + " right pictures: " +
                       std::to_string(jobs.size()) + (jobs.size() == 1 ? " pair" : " pairs") +
                       " converted, " + LeftOverNames(longer, pairs) + " left over");
  }
  return IMG_OK;
}

std::int16_t RunStereoBatch(const char* stereoPattern, const char* outputPattern,
                            FormatRule formats, const StereoLayout* layout,
                            const ConversionReport& report, const BatchShard& shard,
                            const PairRunner& runner) {
  const std::string pattern = stereoPattern, output = outputPattern;
  const std::string directory = SplitPath(pattern).Directory;
  const std::vector<std::string> names = ListMatches(pattern);
  if (names.empty()) Notify(report, "no file matches " + pattern);
  std::vector<PairJob> jobs;
  std::vector<std::string> inputs;
  for (std::uint32_t counter = 0; counter < names.size(); ++counter) {
    inputs.push_back(directory + names[counter]);
    if (shard.Count > 1 && counter % shard.Count != shard.Index) continue;
    PairJob job{
        directory + names[counter], std::string(), BatchOutputPath(output, counter),
        "Left: " + names[counter] + "   Right: " + names[counter] + "   Anaglyph Generated!"};
    job.Stereo = true;
    job.LayoutGiven = layout != nullptr;
    if (layout != nullptr) job.Layout = *layout;
    jobs.push_back(job);
  }
  const std::int16_t result = RunJobs(jobs, inputs, formats, report, runner);
  if (result != IMG_OK) return result;
  if (report.Finished != nullptr) report.Finished(report.Context, BATCH_DONE_TEXT);
  return IMG_OK;
}
