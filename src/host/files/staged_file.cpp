#include "host/files/staged_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace host {

std::unique_ptr<StagedFile> StagedFile::Create(const std::filesystem::path& target,
                                               std::string* error) {
  std::error_code failure;
  const std::filesystem::file_status status = std::filesystem::status(target, failure);
  if (std::filesystem::is_directory(status)) {
    *error = "cannot write " + target.string() + ": it is a directory";
    return nullptr;
  }
  // A device or a pipe (/dev/null, /dev/stdout, a FIFO) is written as it is: a rename would
  // put a plain file in its place.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    return std::unique_ptr<StagedFile>(new StagedFile(target, target, /*direct=*/true));
  }
  const std::filesystem::path dir =
      target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
  // Hidden, and named after the target, so a stray one (after a power cut) explains itself.
  std::string pattern = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    *error = "cannot write " + target.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  // mkstemp makes the file private; the finished file gets the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  return std::unique_ptr<StagedFile>(new StagedFile(target, pattern, /*direct=*/false));
}

StagedFile::~StagedFile() {
  if (!committed_ && !direct_) std::remove(temporary_.c_str());
}

bool StagedFile::Commit(std::string* error) {
  if (direct_) {
    committed_ = true;
    return true;
  }
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    *error = "cannot write " + target_.string() + ": " + std::strerror(errno);
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace host
