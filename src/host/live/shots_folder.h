#pragma once
// Where the window's screenshots and recordings go: the folder given with --shots, else the
// user's pictures folder (xdg-user-dir PICTURES, falling back to ~/Pictures) with a harpsbells
// folder in it. The folder is made when the first file goes there.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The pictures folder's harpsbells folder.
std::filesystem::path DefaultShotsFolder();

class ShotsFolder {
 public:
  explicit ShotsFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

  // A name "harpsbells-N.EXTENSION" that no file in the folder has yet, the folder made if
  // missing; nothing, with `error` set, when the folder cannot be made.
  std::optional<std::filesystem::path> NextFile(std::string_view extension, std::string* error);
  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
};

// Makes `folder` and its parents when missing; false with `error` set when it cannot.
bool MakeFolder(const std::filesystem::path& folder, std::string* error);

}  // namespace host
