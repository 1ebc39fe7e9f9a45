#pragma once
// Whether an output would replace one of the command's inputs, whatever path or link names it.
#include <filesystem>
#include <string>
#include <vector>

namespace files {

// Both paths exist and lead (links followed) to one file: the same device and inode, so that
// another spelling of the path, a symbolic link or a hard link is seen through.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

struct NamedInput {
  std::string what;  // "the module", "item3 of the manifest"
  std::filesystem::path path;
};

// A message when `output` is one of `inputs`, naming both; empty when it is none of them.
std::string OutputIsAnInput(const std::filesystem::path& output,
                            const std::vector<NamedInput>& inputs);

}  // namespace files
