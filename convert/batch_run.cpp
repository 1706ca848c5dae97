/*
 * Pairs the files that patterns match, names an output for each pair and, in the Run functions,
 * has them converted. RunBatch and RunStereoBatch build the jobs of one shard, then RunJobs
 * compares their outputs with the inputs through FirstCollision before the runner starts.
 * PlanNamedBatch and PlanStereoBatch convert nothing and make no such comparison; they return
 * pairs, problems, notices and inputs for the caller to act on. Files are listed before the first
 * job is built, and numbers count over the whole batch, whatever part of it is run.
 */
#include "convert/batch_run.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "convert/batch_names.h"
#include "convert/file_patterns.h"
#include "image/result.h"

// An output that does not exist yet is none of the inputs. Files are told
// apart by device and inode, each input and output looked up once: comparing every output with
// every input took 160,000 lookups for a batch of 200 pairs run again over its outputs.
std::string FirstCollision(const std::vector<PairJob>& jobs,
                           const std::vector<std::string>& inputs) {
  // An inode number is unique only within its device, hence the pair. stat follows symbolic links,
  // so a link to an input counts as that input.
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

namespace {

void Notify(const ConversionReport& report, const std::string& text) {
  if (report.Notice != nullptr) report.Notice(report.Context, text.c_str());
}

// Up to three names from index from on, then how many more.
std::string LeftOverNames(const std::vector<std::string>& names, std::size_t from) {
  constexpr std::size_t SHOWN = 3;
  std::string list;
  for (std::size_t i = from; i < names.size() && i < from + SHOWN; ++i) {
    if (!list.empty()) list += ", ";
    list += names[i];
  }
  // from must not exceed names.size(), as the subtraction is unsigned. Eight names from index 2
  // list those at 2, 3 and 4, then " and 3 more".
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

  // Called even when jobs is empty, as when a pattern matches nothing, so a runner has to accept
  // an empty list.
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
    // A skipped pair still uses up its counter: with Count 3 and Index 1 this keeps counters 1, 4
    // and 7, whose outputs are numbered 0001, 0004 and 0007, so two shards do not write the same
    // name. A Count of 0 or 1 keeps every pair and avoids the division.
    if (shard.Count > 1 && counter % shard.Count != shard.Index) continue;
    const std::string& leftName = leftNames[counter];
    const std::string& rightName = rightNames[counter];
    jobs.push_back({leftDirectory + leftName, rightDirectory + rightName,
                    BatchOutputPath(output, counter),
                    "Left: " + leftName + "   Right: " + rightName + "   Anaglyph Generated!"});
  }

  // Every matched file goes in, also those of other shards and those without a partner, so that
  // this shard does not write over a file another one has yet to read.
  std::vector<std::string> inputs;
  for (const std::string& name : leftNames) inputs.push_back(leftDirectory + name);
  for (const std::string& name : rightNames) inputs.push_back(rightDirectory + name);
  const std::int16_t result = RunJobs(jobs, inputs, formats, report, runner);
  // After a failure neither Finished nor the notice about left-over files is sent.
  if (result != IMG_OK) return result;
  if (report.Finished != nullptr) report.Finished(report.Context, BATCH_DONE_TEXT);
  const std::size_t pairs = std::min(leftNames.size(), rightNames.size());
  // With no pairs at all, the pattern without matches has been named already. With 5 left and 3
  // right files, pairs is 3 and the names from index 3 on are left over; the number given as
  // converted is jobs.size(), which counts this shard's pairs only.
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
    // LayoutGiven, not the value of Layout, tells whether the caller chose a layout. The value is
    // copied, so the jobs do not depend on the caller's pointer.
    job.LayoutGiven = layout != nullptr;
    if (layout != nullptr) job.Layout = *layout;
    jobs.push_back(job);
  }
  const std::int16_t result = RunJobs(jobs, inputs, formats, report, runner);
  if (result != IMG_OK) return result;
  if (report.Finished != nullptr) report.Finished(report.Context, BATCH_DONE_TEXT);
  return IMG_OK;
}

namespace {

std::string Folded(std::string text) {
  // tolower is undefined for negative values other than EOF, and where char is signed the bytes of
  // non-ASCII UTF-8 text are negative.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string PairLine(const std::string& left, const std::string& right) {
  return "Left: " + left + "   Right: " + right + "   Anaglyph Generated!";
}

}  // namespace

BatchPlan PlanNamedBatch(const std::string& leftPattern, const std::string& rightPattern,
                         const std::string& outputPattern) {
  BatchPlan plan;
  const std::string leftDirectory = SplitPath(leftPattern).Directory;
  const std::string rightDirectory = SplitPath(rightPattern).Directory;
  const PathParts leftParts = SplitPath(leftPattern), rightParts = SplitPath(rightPattern);
  const std::string leftName = leftParts.Name + leftParts.Extension;
  const std::string rightName = rightParts.Name + rightParts.Extension;
  const std::vector<std::string> lefts = ListMatches(leftPattern);
  const std::vector<std::string> rights = ListMatches(rightPattern);
  if (lefts.empty()) plan.Notices.push_back("no file matches " + leftPattern);
  if (rights.empty()) plan.Notices.push_back("no file matches " + rightPattern);
  for (const std::string& name : lefts) plan.Inputs.push_back(leftDirectory + name);
  for (const std::string& name : rights) plan.Inputs.push_back(rightDirectory + name);

  std::vector<std::string> leftTexts(lefts.size()), rightTexts(rights.size());
  // Says whether pairing by text is still possible. Once false it ends each loop below at its next
  // test, so a single name that StarText rejects sends the whole batch to pairing by name order.
  bool named = leftName.find('*') != std::string::npos && rightName.find('*') != std::string::npos;
  for (std::size_t i = 0; named && i < lefts.size(); ++i) {
    named = StarText(lefts[i], leftName, leftTexts[i]);
  }
  for (std::size_t i = 0; named && i < rights.size(); ++i) {
    named = StarText(rights[i], rightName, rightTexts[i]);
  }
  // Right files by their text, each text's files in name order.
  std::map<std::string, std::vector<std::size_t>> byText;
  for (std::size_t i = 0; named && i < rights.size(); ++i) {
    // Indices go in ascending, which keeps the files of one text in name order; the texts IMG_1
    // and img_1 share a key.
    byText[Folded(rightTexts[i])].push_back(i);
  }
  bool shared = false;
  for (std::size_t i = 0; named && !shared && i < lefts.size(); ++i) {
    // One common text is enough to pair by text; files whose text has no partner then become
    // problems rather than being paired by position.
    shared = byText.count(Folded(leftTexts[i])) != 0;
  }
  if (named && !shared && !lefts.empty() && !rights.empty()) {
    plan.Notices.push_back(leftPattern + " and " + rightPattern +
                           ": no text their * matched is on both sides, pairs are formed in "
                           "name order");
  }

  if (!named || !shared) {
    for (std::uint32_t i = 0; i < lefts.size() && i < rights.size(); ++i) {
      std::string text;
      StarText(lefts[i], leftName, text);
      plan.Pairs.push_back(
          {i,
           {leftDirectory + lefts[i], rightDirectory + rights[i],
            NamedOutputPath(outputPattern, i, text), PairLine(lefts[i], rights[i])}});
    }
    const std::size_t pairs = std::min(lefts.size(), rights.size());
    if (pairs > 0 && lefts.size() != rights.size()) {
      const std::vector<std::string>& longer = lefts.size() > rights.size() ? lefts : rights;
      plan.Notices.push_back(
          std::to_string(lefts.size()) + " left and " + std::to_string(rights.size()) +
          " right pictures: " + std::to_string(pairs) + (pairs == 1 ? " pair" : " pairs") +
          " converted, " + LeftOverNames(longer, pairs) + " left over");
    }
    return plan;
  }

  std::map<std::string, std::size_t> taken;  // files of each text already paired
  for (std::uint32_t i = 0; i < lefts.size(); ++i) {
    const std::string key = Folded(leftTexts[i]);
    const auto found = byText.find(key);
    // An unseen text starts at 0, and next refers to the stored count itself, so the next++ below
    // moves it on for later left files of the same text.
    std::size_t& next = taken[key];
    if (found == byText.end() || next >= found->second.size()) {
      // The number is used up here too: with left texts a, b and c and right texts a and c, the
      // pairs are numbered 0 and 2, and the problem of b has number 1.
      plan.Problems.push_back({true, i, lefts[i] + " has no right eye"});
      continue;
    }
    const std::string& right = rights[found->second[next++]];
    plan.Pairs.push_back(
        {i,
         {leftDirectory + lefts[i], rightDirectory + right,
          NamedOutputPath(outputPattern, i, leftTexts[i]), PairLine(lefts[i], right)}});
  }
  // Left files took the right files of a text from the front, so those from the stored count on
  // have no partner: two left and three right files of one text report the third right one. A text
  // that no left file had is reported from its first file. As the map is sorted, these problems
  // follow the order of the folded texts, after the problems of the left files.
  for (const auto& [key, files] : byText) {
    const auto used = taken.find(key);
    for (std::size_t k = used == taken.end() ? 0 : used->second; k < files.size(); ++k) {
      plan.Problems.push_back({false, 0, rights[files[k]] + " has no left eye"});
    }
  }
  return plan;
}

BatchPlan PlanStereoBatch(const std::string& stereoPattern, const std::string& outputPattern,
                          const StereoLayout* layout) {
  BatchPlan plan;
  const std::string directory = SplitPath(stereoPattern).Directory;
  const PathParts parts = SplitPath(stereoPattern);
  const std::vector<std::string> names = ListMatches(stereoPattern);
  if (names.empty()) plan.Notices.push_back("no file matches " + stereoPattern);
  for (std::uint32_t i = 0; i < names.size(); ++i) {
    plan.Inputs.push_back(directory + names[i]);
    std::string text;
    // The text serves only {name} in the output pattern; the number comes from the file's place in
    // the list.
    StarText(names[i], parts.Name + parts.Extension, text);
    PairJob job{directory + names[i], std::string(), NamedOutputPath(outputPattern, i, text),
                PairLine(names[i], names[i])};
    job.Stereo = true;
    job.LayoutGiven = layout != nullptr;
    if (layout != nullptr) job.Layout = *layout;
    plan.Pairs.push_back({i, job});
  }
  return plan;
}
