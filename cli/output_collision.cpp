#include "cli/output_collision.h"

#include <sys/stat.h>

bool OutputIsAnInput(const PairJob& job) {
  struct stat output {};
  // An output that does not exist yet is none of the inputs.
  if (stat(job.Output.c_str(), &output) != 0) return false;
  for (const std::string* input : {&job.Left, &job.Right}) {
    struct stat info {};
    if (stat(input->c_str(), &info) == 0 && info.st_dev == output.st_dev &&
        info.st_ino == output.st_ino) {
      return true;
    }
  }
  return false;
}
