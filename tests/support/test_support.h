#pragma once
// Shared helpers for the tests: fresh machines, temporary directories, real modules.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "platform/platform.h"

namespace testing_support {

// A directory under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

 private:
  std::filesystem::path path_;
};

// A fresh emulated PC with its drive mapped to a temporary directory, and the platform on it.
struct TestPc {
  explicit TestPc(machine::MachineSettings settings = {});
  TempDir dir;
  std::unique_ptr<machine::Machine> pc;
  std::unique_ptr<platform::Platform> platform;
};

// The environment variable's value, or the fallback when it is not set.
std::string EnvironmentOr(const char* name, const char* fallback);
// Path of a real module from the shared corpus, or nothing when the corpus is absent.
std::optional<std::filesystem::path> CorpusFile(const std::string& relative_path);
// Path of a file under tests/data.
std::filesystem::path TestDataFile(const std::string& relative_path);
// The default disk's songs.h&b as the build packs it, or nothing when it is not there.
std::optional<std::filesystem::path> DefaultDiskFile();
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path);

}  // namespace testing_support

// Skips the running test when a corpus file is missing.
#define HB_REQUIRE_CORPUS(var, relative_path)                                        \
  const auto var##_optional = ::testing_support::CorpusFile(relative_path);          \
  if (!var##_optional) GTEST_SKIP() << "corpus file not present: " << relative_path; \
  const std::filesystem::path var = *var##_optional
