#pragma once
// The one way the program writes a file. A regular file is written under a temporary name
// created exclusively beside its target (never an existing name, never through a link), flushed
// to the disk and renamed onto the target only once it is complete: a failed or interrupted
// write leaves the target as it was and nothing else behind. A target that is a device or a pipe
// is written directly; a target that is a link is followed, so the link keeps pointing where it
// did and the file it names is replaced.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace files {

enum class TargetEntry {
  kFollowLinks,  // a link is followed, a device or pipe is written into
  kRegularFile,  // whatever sits at the name (a link, a pipe) is replaced by a regular file
};

class StagedFile {
 public:
  // Nothing, with a one-line `error` naming the target, when no file can be created for it.
  static std::unique_ptr<StagedFile> Create(const std::filesystem::path& target, std::string* error,
                                            TargetEntry entry = TargetEntry::kFollowLinks);
  // Closes and removes the temporary file unless it was committed.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Where the bytes go (positioned at the start, blocking writes).
  int descriptor() const { return fd_; }
  const std::filesystem::path& target() const { return target_; }
  // All of `bytes`; false with `error` set when the disk refuses them.
  bool Write(std::span<const uint8_t> bytes, std::string* error);
  // Flushes the file to the disk and renames it onto the target; false with `error` set (and
  // the temporary removed) if that fails.
  bool Commit(std::string* error);

 private:
  StagedFile(std::filesystem::path target, std::filesystem::path final_path,
             std::filesystem::path temporary, int fd, int slot);
  std::string Failure(int error_number) const;
  void Discard();

  std::filesystem::path target_;      // as the caller named it
  std::filesystem::path final_path_;  // where the rename goes (a link's target followed)
  std::filesystem::path temporary_;   // empty for a device or pipe written directly
  int fd_ = -1;
  int slot_ = -1;  // in the table of temporaries removed on a signal
  bool committed_ = false;
};

// `bytes` as the whole of `target`, through a StagedFile.
bool WriteWholeFile(const std::filesystem::path& target, std::span<const uint8_t> bytes,
                    std::string* error, TargetEntry entry = TargetEntry::kFollowLinks);

// Removes every temporary file still staged; safe to call from a signal handler.
void RemoveStagedFiles();

}  // namespace files
