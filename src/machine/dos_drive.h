#pragma once
// A DOS drive C: whose root is a host directory. Names are matched without regard to case and
// every path is resolved inside the root, whatever it says: ".." stops at the root as it does on
// DOS, and links that lead outside are refused.
//
// As an overlay, the drive shows two directories as one: the upper one (the user's) is read
// first and takes every write; the lower one (installed data) is only read, for names the upper
// one lacks.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine {

class DosDrive {
 public:
  // With `lower` set, an overlay of `root` over `lower`.
  explicit DosDrive(std::filesystem::path root, std::filesystem::path lower = {});
  ~DosDrive();
  DosDrive(const DosDrive&) = delete;
  DosDrive& operator=(const DosDrive&) = delete;

  // Full upper-case DOS path ("C:\DIR\NAME.EXT") of a name relative to the current directory
  // (the root), with each part cut to 8.3 as DOS does.
  std::string ExpandPath(std::string_view name) const;

  std::optional<int> Open(std::string_view name);    // an existing file, for reading
  std::optional<int> Create(std::string_view name);  // created or truncated, for writing
  // Bytes read, or -1 on an error.
  int32_t Read(int handle, uint8_t* buffer, uint32_t count);
  int32_t Write(int handle, const uint8_t* buffer, uint32_t count);
  bool Seek(int handle, uint32_t offset);
  std::optional<uint32_t> Tell(int handle);
  std::optional<uint32_t> Size(int handle);
  bool Close(int handle);

  // The directory that is written (the upper one of an overlay).
  const std::filesystem::path& root() const { return root_; }
  // The read-only directory under an overlay; empty for a plain drive.
  const std::filesystem::path& lower_root() const { return lower_root_; }

 private:
  // Host path of a DOS name below `root`: existing entries matched case-insensitively; for a
  // file to be created, the last part may be new. Empty if the name leaves the drive or is
  // malformed.
  static std::optional<std::filesystem::path> Resolve(const std::filesystem::path& root,
                                                      std::string_view name, bool may_be_new);
  std::FILE* FileOf(int handle) const;

  std::filesystem::path root_;
  std::filesystem::path lower_root_;
  std::vector<std::FILE*> files_;
};

}  // namespace machine
