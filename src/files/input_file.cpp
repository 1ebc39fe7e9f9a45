#include "files/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace files {

namespace {

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

void CloseQuietly(int fd) {
  const int saved = errno;
  close(fd);
  errno = saved;
}

}  // namespace

int OpenRegularFile(const std::filesystem::path& path, std::string* error, bool* regular) {
  if (regular) *regular = true;
  // O_NONBLOCK: opening a FIFO without a writer or a slow device returns at once.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot read " + path.string() + ": " + std::strerror(errno);
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    *error = "cannot read " + path.string() + ": " + std::strerror(errno);
    CloseQuietly(fd);
    return -1;
  }
  if (!S_ISREG(info.st_mode)) {
    *error = path.string() + " is " + KindOf(info.st_mode) + ", not a regular file";
    if (regular) *regular = false;
    CloseQuietly(fd);
    return -1;
  }
  // Reads of a regular file never block; the flag only mattered for the open.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

InputRead ReadInputFile(const std::filesystem::path& path, const InputLimit& limit,
                        std::vector<uint8_t>& bytes) {
  InputRead result;
  bytes.clear();
  bool regular = true;
  const int fd = OpenRegularFile(path, &result.error, &regular);
  if (fd < 0) {
    result.unfit = !regular;
    return result;
  }
  auto too_large = [&](uint64_t size) {
    result.too_large = true;
    result.unfit = true;
    result.size = size;
    result.error = path.string() + " is " + std::to_string(size) + " bytes, more than the " +
                   std::to_string(limit.max_bytes) + " bytes of " + std::string(limit.what);
    bytes.clear();
    CloseQuietly(fd);
    return result;
  };
  struct stat info {};
  fstat(fd, &info);
  const uint64_t stated = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
  if (stated > limit.max_bytes) return too_large(stated);
  bytes.reserve(static_cast<size_t>(stated));
  // The file may grow while it is read: one byte past the limit is enough to refuse it.
  uint8_t chunk[64 * 1024];
  while (true) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result.error = "cannot read " + path.string() + ": " + std::strerror(errno);
      bytes.clear();
      CloseQuietly(fd);
      return result;
    }
    if (got == 0) break;
    const uint64_t size = bytes.size() + static_cast<uint64_t>(got);
    if (size > limit.max_bytes) return too_large(size);
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  close(fd);
  result.ok = true;
  result.size = bytes.size();
  return result;
}

}  // namespace files
