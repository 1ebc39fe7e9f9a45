#pragma once
// A fresh directory under the system's temporary directory for an emulated drive to map, holding
// the one file a tool gives the program; removed with the object. Header-only, so the data file
// library below the host uses the same one.
#include <stdlib.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <system_error>

namespace host {

// The DOS name a module file is given on a scratch drive: the loader reads ".WOW" as an
// 8-channel module and every other name as an ordinary one.
inline std::string ScratchModuleName(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  for (char& c : extension)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return extension == ".WOW" ? "SONG.WOW" : "SONG.MOD";
}

class ScratchDrive {
 public:
  ScratchDrive() = default;
  ~ScratchDrive() {
    std::error_code ignored;
    if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
  }
  ScratchDrive(const ScratchDrive&) = delete;
  ScratchDrive& operator=(const ScratchDrive&) = delete;

  // A copy of `file` under `dos_name`; false with `error` set on failure.
  bool CopyIn(const std::filesystem::path& file, const std::string& dos_name, std::string* error) {
    if (!Create(error)) return false;
    std::error_code failure;
    std::filesystem::copy_file(file, root_ / dos_name, failure);
    if (failure) {
      *error = "cannot read " + file.string() + ": " + failure.message();
      return false;
    }
    return true;
  }

  // `bytes` under `dos_name`; false on failure.
  bool WriteIn(std::span<const uint8_t> bytes, const std::string& dos_name) {
    std::string ignored;
    if (!Create(&ignored)) return false;
    std::ofstream out(root_ / dos_name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
  }

  const std::filesystem::path& root() const { return root_; }

  // The directory itself, made once; false with `error` set when it cannot be made.
  bool Create(std::string* error) {
    if (!root_.empty()) return true;
    std::string pattern = (std::filesystem::temp_directory_path() / "harpsbells-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      *error = "cannot create a scratch directory";
      return false;
    }
    root_ = pattern;
    return true;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace host
