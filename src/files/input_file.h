#pragma once
// Reading what the user hands the program (modules, manifests, pictures, data files, key
// scripts, the disk's own files): only regular files, opened without blocking so that a FIFO or
// a device cannot hang the open, and refused above a size that fits their use.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace files {

// A read-only descriptor of `path` when it is a regular file (checked on the open descriptor,
// so a file swapped after a look at its name is still checked); -1 with a one-line `error`
// naming the file otherwise (and `regular`, when given, false if it exists but is no regular
// file).
int OpenRegularFile(const std::filesystem::path& path, std::string* error, bool* regular = nullptr);

struct InputLimit {
  uint64_t max_bytes = 0;
  // What the limit is, for the message: "the largest song slot", "a key script".
  std::string_view what;
};

struct InputRead {
  bool ok = false;
  // Larger than the limit: `size` is the file's size as far as it was seen.
  bool too_large = false;
  // The file itself is unfit (not a regular file, or too large), as opposed to unreadable.
  bool unfit = false;
  uint64_t size = 0;
  std::string error;  // one line naming the file, with the limit when it was the cause
};

// The whole of `path`, at most `limit.max_bytes` bytes; an empty file reads as no bytes.
InputRead ReadInputFile(const std::filesystem::path& path, const InputLimit& limit,
                        std::vector<uint8_t>& bytes);

}  // namespace files
