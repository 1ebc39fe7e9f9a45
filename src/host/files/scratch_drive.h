#pragma once
// A fresh directory under the system's temporary directory for an emulated drive to map, holding
// the one file a tool gives the program; removed with the object. Header-only, so the data file
// library below the host uses the same one.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

  // `bytes` under `dos_name`; false with `error` saying why (a full disk, a file-size limit).
  bool WriteIn(std::span<const uint8_t> bytes, const std::string& dos_name, std::string* error) {
    if (!Create(error)) return false;
    const std::filesystem::path file = root_ / dos_name;
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    for (size_t done = 0; written && done < bytes.size();) {
      const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      written = wrote > 0;
      if (written) done += static_cast<size_t>(wrote);
    }
    // A close that fails loses what was written.
    if (fd >= 0 && close(fd) != 0) written = false;
    if (!written)
      *error = "cannot write a scratch copy in " + root_.string() + ": " + std::strerror(errno);
    return written;
  }

  const std::filesystem::path& root() const { return root_; }

  // The directory itself, made once; false with `error` set when it cannot be made.
  bool Create(std::string* error) {
    if (!root_.empty()) return true;
    // The system's temporary folder: $TMPDIR when set, else /tmp; a bad $TMPDIR is named.
    const char* tmpdir = std::getenv("TMPDIR");
    const bool from_environment = tmpdir != nullptr && *tmpdir != '\0';
    const std::filesystem::path folder = from_environment ? tmpdir : "/tmp";
    std::string pattern = (folder / "harpsbells-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      *error = "cannot create a scratch folder in " + folder.string() +
               (from_environment ? " (the TMPDIR variable)" : "") + ": " + std::strerror(errno);
      return false;
    }
    root_ = pattern;
    return true;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace host
