#include "support/test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "hb-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::Write(const std::string& name,
                                     const std::vector<uint8_t>& bytes) const {
  const std::filesystem::path file = path_ / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return file;
}

TestPc::TestPc(machine::MachineSettings settings) {
  settings.drive_root = dir.path();
  pc = std::make_unique<machine::Machine>(settings);
  platform = std::make_unique<platform::Platform>(*pc);
}

std::string EnvironmentOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value ? value : fallback;
}

std::optional<std::filesystem::path> CorpusFile(const std::string& relative_path) {
  const std::filesystem::path file =
      std::filesystem::path(EnvironmentOr("HB_CORPUS_DIR", HB_DEFAULT_CORPUS_DIR)) / relative_path;
  if (!std::filesystem::is_regular_file(file)) return std::nullopt;
  return file;
}

std::optional<std::filesystem::path> DefaultDiskFile() {
  const std::filesystem::path file = std::filesystem::path(HB_DEFAULT_DISK_DIR) / "songs.h&b";
  if (!std::filesystem::exists(file)) return std::nullopt;
  return file;
}

std::filesystem::path TestDataFile(const std::string& relative_path) {
  return std::filesystem::path(EnvironmentOr("HB_TEST_DATA_DIR", HB_DEFAULT_TEST_DATA_DIR)) /
         relative_path;
}

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace testing_support
