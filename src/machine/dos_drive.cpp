#include "machine/dos_drive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <system_error>

#include "files/input_file.h"
#include "files/staged_file.h"

namespace machine {

namespace {

std::string Upper(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// Splits a DOS path into its parts; "." is dropped and ".." removes the previous part but
// never climbs above the root.
std::vector<std::string> PathParts(std::string_view name) {
  std::string_view rest = name;
  if (rest.size() >= 2 && rest[1] == ':') rest.remove_prefix(2);
  std::vector<std::string> parts;
  std::string current;
  auto flush = [&] {
    if (current.empty() || current == ".") {
    } else if (current == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(current);
    }
    current.clear();
  };
  for (char c : rest) {
    if (c == '\\' || c == '/') {
      flush();
    } else {
      current.push_back(c);
    }
  }
  flush();
  return parts;
}

// DOS keeps at most eight characters of a name and three of an extension.
std::string EightDotThree(const std::string& part) {
  const size_t dot = part.find('.');
  std::string base = part.substr(0, dot).substr(0, 8);
  if (dot == std::string::npos) return base;
  std::string extension = part.substr(dot + 1);
  extension.erase(std::remove(extension.begin(), extension.end(), '.'), extension.end());
  return base + "." + extension.substr(0, 3);
}

bool IsSafePart(const std::string& part) {
  for (char c : part) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == ':' || c == '*' || c == '?') return false;
  }
  return true;
}

std::filesystem::path CanonicalRoot(const std::filesystem::path& root) {
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::weakly_canonical(root, error);
  if (error) canonical = std::filesystem::absolute(root);
  return canonical;
}

// A file being written: a stream over a staged file, which closing the stream puts in place.
ssize_t WriteStaged(void* cookie, const char* buffer, size_t size) {
  std::string error;
  auto* staged = static_cast<files::StagedFile*>(cookie);
  if (!staged->Write({reinterpret_cast<const uint8_t*>(buffer), size}, &error)) return -1;
  return static_cast<ssize_t>(size);
}

int SeekStaged(void* cookie, off64_t* offset, int whence) {
  const off_t position =
      lseek(static_cast<files::StagedFile*>(cookie)->descriptor(), *offset, whence);
  if (position < 0) return -1;
  *offset = position;
  return 0;
}

int CloseStaged(void* cookie) {
  std::unique_ptr<files::StagedFile> staged(static_cast<files::StagedFile*>(cookie));
  std::string error;
  return staged->Commit(&error) ? 0 : -1;
}

}  // namespace

DosDrive::DosDrive(std::filesystem::path root, std::filesystem::path lower)
    : root_(CanonicalRoot(root)), lower_root_(lower.empty() ? lower : CanonicalRoot(lower)) {}

DosDrive::~DosDrive() {
  // As DOS does when a program ends: every handle still open is closed, a written file put in
  // place.
  for (std::FILE* file : files_) {
    if (file) std::fclose(file);
  }
}

std::string DosDrive::ExpandPath(std::string_view name) const {
  std::string path = "C:";
  for (const std::string& part : PathParts(Upper(name)))
    path += "\\" + EightDotThree(part);
  if (path == "C:") path += "\\";
  return path;
}

std::optional<std::filesystem::path> DosDrive::Resolve(const std::filesystem::path& root,
                                                       std::string_view name, bool may_be_new) {
  const std::vector<std::string> parts = PathParts(name);
  if (parts.empty()) return std::nullopt;
  std::filesystem::path host = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string wanted = Upper(EightDotThree(parts[i]));
    if (!IsSafePart(wanted)) return std::nullopt;
    std::optional<std::filesystem::path> match;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(host, error)) {
      const std::string entry_name = entry.path().filename().string();
      if (Upper(entry_name) == wanted || Upper(EightDotThree(entry_name)) == wanted) {
        match = entry.path();
        if (entry_name == parts[i]) break;  // an exact spelling wins over a case variant
      }
    }
    if (!match) {
      if (!may_be_new || i + 1 != parts.size()) return std::nullopt;
      match = host / wanted;  // DOS writes new names in capitals
    }
    host = *match;
  }
  // Whatever links the host tree holds, the file must stay below the root.
  std::error_code error;
  const std::filesystem::path real = std::filesystem::weakly_canonical(host, error);
  if (error) return std::nullopt;
  const auto [root_end, real_it] =
      std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (root_end != root.end() || real_it == real.end()) return std::nullopt;
  return real;
}

std::optional<int> DosDrive::Open(std::string_view name) {
  auto host = Resolve(root_, name, false);
  if ((!host || !std::filesystem::is_regular_file(*host)) && !lower_root_.empty())
    host = Resolve(lower_root_, name, false);
  if (!host) return std::nullopt;
  // Only a regular file opens: a FIFO or a device behaves as a file that cannot be opened
  // (checked on the descriptor, which is opened without blocking).
  std::string ignored;
  const int fd = files::OpenRegularFile(*host, &ignored);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  // DOS file sizes and positions are 32-bit.
  if (fstat(fd, &info) != 0 || static_cast<uint64_t>(info.st_size) > UINT32_MAX) {
    close(fd);
    return std::nullopt;
  }
  std::FILE* file = fdopen(fd, "rb");
  if (!file) {
    close(fd);
    return std::nullopt;
  }
  files_.push_back(file);
  return static_cast<int>(files_.size() - 1);
}

std::optional<int> DosDrive::Create(std::string_view name) {
  const auto host = Resolve(root_, name, true);
  if (!host) return std::nullopt;
  std::error_code ignored;
  const std::filesystem::file_status status = std::filesystem::symlink_status(*host, ignored);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    return std::nullopt;
#ifdef __EMSCRIPTEN__
  // In the browser the drive is the page's in-memory file system, which the page copies into
  // its own storage once the program has run: there is no old file on a disk to protect.
  std::FILE* direct = std::fopen(host->c_str(), "wb");
  if (!direct) return std::nullopt;
  files_.push_back(direct);
  return static_cast<int>(files_.size() - 1);
#else
  // Written under a temporary name and put in place when the handle is closed, so a run
  // stopped by a signal leaves the old file.
  std::string error;
  std::unique_ptr<files::StagedFile> staged =
      files::StagedFile::Create(*host, &error, files::TargetEntry::kRegularFile);
  if (!staged) return std::nullopt;
  const cookie_io_functions_t functions = {nullptr, WriteStaged, SeekStaged, CloseStaged};
  std::FILE* file = fopencookie(staged.get(), "wb", functions);
  if (!file) return std::nullopt;
  staged.release();  // the stream owns it now
  files_.push_back(file);
  return static_cast<int>(files_.size() - 1);
#endif
}

std::FILE* DosDrive::FileOf(int handle) const {
  if (handle < 0 || static_cast<size_t>(handle) >= files_.size()) return nullptr;
  return files_[static_cast<size_t>(handle)];
}

int32_t DosDrive::Read(int handle, uint8_t* buffer, uint32_t count) {
  std::FILE* file = FileOf(handle);
  if (!file) return -1;
  const size_t got = std::fread(buffer, 1, count, file);
  if (got < count && std::ferror(file)) return -1;
  return static_cast<int32_t>(got);
}

int32_t DosDrive::Write(int handle, const uint8_t* buffer, uint32_t count) {
  std::FILE* file = FileOf(handle);
  if (!file) return -1;
  const size_t put = std::fwrite(buffer, 1, count, file);
  if (put < count) return -1;
  return static_cast<int32_t>(put);
}

bool DosDrive::Seek(int handle, uint32_t offset) {
  std::FILE* file = FileOf(handle);
  return file && std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
}

std::optional<uint32_t> DosDrive::Tell(int handle) {
  std::FILE* file = FileOf(handle);
  if (!file) return std::nullopt;
  const long position = std::ftell(file);
  if (position < 0) return std::nullopt;
  return static_cast<uint32_t>(position);
}

std::optional<uint32_t> DosDrive::Size(int handle) {
  std::FILE* file = FileOf(handle);
  if (!file) return std::nullopt;
  const long position = std::ftell(file);
  if (position < 0 || std::fseek(file, 0, SEEK_END) != 0) return std::nullopt;
  const long size = std::ftell(file);
  std::fseek(file, position, SEEK_SET);
  if (size < 0) return std::nullopt;
  return static_cast<uint32_t>(size);
}

bool DosDrive::Close(int handle) {
  std::FILE* file = FileOf(handle);
  if (!file) return false;
  // For a written file, closing also puts it in place; false when that fails.
  const bool closed = std::fclose(file) == 0;
  files_[static_cast<size_t>(handle)] = nullptr;
  return closed;
}

}  // namespace machine
