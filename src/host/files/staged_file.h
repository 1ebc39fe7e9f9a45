#pragma once
// A file written under a temporary name beside its target and renamed onto it only once it is
// complete: a failed or interrupted write leaves the target as it was and nothing else behind.
// A target that is a device or a pipe is written directly.
#include <filesystem>
#include <memory>
#include <string>

namespace host {

class StagedFile {
 public:
  // Nothing, with a one-line `error` naming the target, when no file can be created beside it.
  static std::unique_ptr<StagedFile> Create(const std::filesystem::path& target,
                                            std::string* error);
  // Removes the temporary file unless it was committed.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Where to write.
  const std::filesystem::path& temporary() const { return temporary_; }
  const std::filesystem::path& target() const { return target_; }
  // Renames the finished file onto the target; false with `error` set if that fails.
  bool Commit(std::string* error);

 private:
  StagedFile(std::filesystem::path target, std::filesystem::path temporary, bool direct)
      : target_(std::move(target)), temporary_(std::move(temporary)), direct_(direct) {}

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  bool direct_ = false;
  bool committed_ = false;
};

}  // namespace host
