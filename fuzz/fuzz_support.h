#pragma once
// Small pieces the fuzz targets share.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz_support {

// A fresh directory for the emulated drive.
inline std::filesystem::path MakeScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "hb-fuzz-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

// Aborts with a message, so the fuzzer keeps the input that broke the rule.
inline void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// Writes the input after its first byte (which picks the variant) to the file. The old file is
// removed first: a file truncated and written again is flushed to the disk on close (ext4's
// auto_da_alloc), a few milliseconds an input.
inline void WriteInput(const std::filesystem::path& file, const uint8_t* data, size_t size) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  std::ofstream out(file, std::ios::binary);
  if (size > 1) out.write(reinterpret_cast<const char*>(data + 1), static_cast<long>(size - 1));
}

}  // namespace fuzz_support
