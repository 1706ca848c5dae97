/*
 * Turns a tab-separated batch list into pair jobs, and a job back into its line. ReadManifest
 * splits a line with Fields and tells the two kinds of job apart by the number of fields alone.
 * Jobs go into the caller's vector as lines pass, so after a failure those of the earlier lines
 * are still in it.
 */
#include "convert/manifest.h"

namespace {

// Empty fields are kept: "a<TAB><TAB>b" gives three, and a tab at the end gives a last empty one,
// which ReadManifest then refuses.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(
        line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

}  // namespace

bool ReadManifest(std::istream& in, std::vector<PairJob>& jobs, std::string& problem,
                  std::vector<std::size_t>* lines) {
  std::string line;
  // Skipped lines count too, so number is the line's place in the file.
  for (std::size_t number = 1; std::getline(in, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = Fields(line);
    const auto bad = [&](const std::string& what) {
      problem = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    if (fields.size() != 2 && fields.size() != 3) {
      return bad(std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                 ", not LEFT<TAB>RIGHT<TAB>OUTPUT or STEREO<TAB>OUTPUT");
    }
    for (const std::string& field : fields) {
      if (field.empty()) return bad("an empty field");
    }
    PairJob job;
    job.Left = fields[0];
    job.Stereo = fields.size() == 2;
    if (!job.Stereo) job.Right = fields[1];
    job.Output = fields.back();
    job.PairText = "Left: " + job.Left + "   Right: " + (job.Stereo ? job.Left : job.Right) +
                   "   Anaglyph Generated!";
    jobs.push_back(std::move(job));
    if (lines != nullptr) lines->push_back(number);
  }
  // getline ends the loop alike at the end of the input and at a read error; bad() tells the two
  // apart.
  if (in.bad()) {
    problem = "cannot be read";
    return false;
  }
  return true;
}

std::string ManifestLine(const PairJob& job) {
  return job.Stereo ? job.Left + "\t" + job.Output
                    : job.Left + "\t" + job.Right + "\t" + job.Output;
}
