#include "files/staged_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace files {

namespace {

// Temporaries alive now, for RemoveStagedFiles. A slot is claimed, filled, then marked live, so
// a signal handler only ever sees complete paths.
constexpr int kSlotCount = 16;
struct TemporarySlot {
  std::atomic_flag claimed = ATOMIC_FLAG_INIT;
  volatile std::sig_atomic_t live = 0;
  char path[PATH_MAX] = {};
};
TemporarySlot slots[kSlotCount];

int Register(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlotCount; ++i) {
    if (slots[i].claimed.test_and_set()) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].live = 1;
    return i;
  }
  return -1;  // more at once than the table holds: still staged, only not removed on a signal
}

void Unregister(int slot) {
  if (slot < 0) return;
  slots[slot].live = 0;
  slots[slot].claimed.clear();
}

std::string CannotWrite(const std::filesystem::path& target, int error_number) {
  return "cannot write " + target.string() + ": " + std::strerror(error_number);
}

// The file a chain of links at `path` ends in (which need not exist yet).
bool FollowLinks(std::filesystem::path& path, std::string* error) {
  const std::filesystem::path named = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    std::error_code failure;
    const std::filesystem::path link = std::filesystem::read_symlink(path, failure);
    if (failure) {
      *error = CannotWrite(named, failure.value());
      return false;
    }
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  *error = CannotWrite(named, ELOOP);
  return false;
}

// A descriptor that writes into an existing device or pipe; -1 with errno set when it cannot be
// opened, -1 with errno 0 when it is no such thing.
int OpenDirect(const std::filesystem::path& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) {
    close(fd);
    errno = 0;  // replaced by a file meanwhile: staged as one
    return -1;
  }
  return fd;
}

}  // namespace

std::unique_ptr<StagedFile> StagedFile::Create(const std::filesystem::path& target,
                                               std::string* error, TargetEntry entry) {
  std::filesystem::path final_path = target;
  if (entry == TargetEntry::kFollowLinks && !FollowLinks(final_path, error)) return nullptr;
  struct stat existing {};
  const bool exists = lstat(final_path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    *error = "cannot write " + target.string() + ": it is a directory";
    return nullptr;
  }
  // A device or a pipe (/dev/null, /dev/stdout, a FIFO) is written as it is: a rename would put
  // a plain file in its place.
  if (entry == TargetEntry::kFollowLinks && exists && !S_ISREG(existing.st_mode)) {
    const int fd = OpenDirect(final_path);
    if (fd >= 0) return std::unique_ptr<StagedFile>(new StagedFile(target, final_path, {}, fd, -1));
    if (errno != 0) {
      *error = CannotWrite(target, errno);
      return nullptr;
    }
  }
  const std::filesystem::path dir =
      final_path.parent_path().empty() ? std::filesystem::path(".") : final_path.parent_path();
  // Hidden, and named after the target, so a stray one (after a power cut) explains itself.
  // mkostemp creates it with O_EXCL: never an existing name, never through a link.
  std::string pattern = (dir / ("." + final_path.filename().string() + ".XXXXXX")).string();
  // No signal between the file's creation and its entry in the table, or it would stay behind.
  // Every signal that could end the process is held back for these few calls.
  sigset_t stopping, previous;
  sigfillset(&stopping);
  pthread_sigmask(SIG_BLOCK, &stopping, &previous);
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  const int created_errno = errno;
  const int slot = fd >= 0 ? Register(pattern) : -1;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (fd < 0) {
    *error = CannotWrite(target, created_errno);
    return nullptr;
  }
  // mkstemp makes the file private; a replaced file keeps its permissions, a new one gets the
  // usual ones.
  mode_t mode = 0;
  if (exists && S_ISREG(existing.st_mode)) {
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  return std::unique_ptr<StagedFile>(new StagedFile(target, final_path, pattern, fd, slot));
}

StagedFile::StagedFile(std::filesystem::path target, std::filesystem::path final_path,
                       std::filesystem::path temporary, int fd, int slot)
    : target_(std::move(target)),
      final_path_(std::move(final_path)),
      temporary_(std::move(temporary)),
      fd_(fd),
      slot_(slot) {}

StagedFile::~StagedFile() {
  if (!committed_) Discard();
}

void StagedFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  Unregister(slot_);
  slot_ = -1;
}

std::string StagedFile::Failure(int error_number) const {
  return CannotWrite(target_, error_number);
}

bool StagedFile::Write(std::span<const uint8_t> bytes, std::string* error) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd_, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      *error = Failure(put < 0 ? errno : EIO);
      return false;
    }
    bytes = bytes.subspan(static_cast<size_t>(put));
  }
  return true;
}

bool StagedFile::Commit(std::string* error) {
  if (fd_ < 0) {
    *error = Failure(EBADF);
    return false;
  }
  if (temporary_.empty()) {
    const int closed = close(fd_);
    fd_ = -1;
    if (closed != 0 && errno != EINTR) {
      *error = Failure(errno);
      return false;
    }
    committed_ = true;
    return true;
  }
  // Data on the disk before the name moves, so a crash leaves the old file or the new one.
  const bool synced = fsync(fd_) == 0;
  const int sync_error = errno;
  const bool closed = close(fd_) == 0;
  const int close_error = errno;
  fd_ = -1;
  if (!synced || !closed) {
    *error = Failure(synced ? close_error : sync_error);
    Discard();
    return false;
  }
  if (std::rename(temporary_.c_str(), final_path_.c_str()) != 0) {
    *error = Failure(errno);
    Discard();
    return false;
  }
  committed_ = true;
  Unregister(slot_);
  slot_ = -1;
  // The rename itself reaches the disk with the folder's entry.
  const std::filesystem::path dir =
      final_path_.parent_path().empty() ? std::filesystem::path(".") : final_path_.parent_path();
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
  return true;
}

bool WriteWholeFile(const std::filesystem::path& target, std::span<const uint8_t> bytes,
                    std::string* error, TargetEntry entry) {
  std::unique_ptr<StagedFile> file = StagedFile::Create(target, error, entry);
  return file && file->Write(bytes, error) && file->Commit(error);
}

void RemoveStagedFiles() {
  for (TemporarySlot& slot : slots) {
    if (slot.live) unlink(slot.path);
  }
}

}  // namespace files
