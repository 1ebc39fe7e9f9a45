#include "files/same_file.h"

#include <sys/stat.h>

namespace files {

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat first {};
  struct stat second {};
  if (a.empty() || b.empty() || stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0)
    return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string OutputIsAnInput(const std::filesystem::path& output,
                            const std::vector<NamedInput>& inputs) {
  for (const NamedInput& input : inputs) {
    if (!SameFile(output, input.path)) continue;
    std::string message = output.string() + " is " + input.what;
    if (input.path != output) message += " (" + input.path.string() + ")";
    return message + ": writing it would replace what is being read; give the output another name";
  }
  return "";
}

}  // namespace files
