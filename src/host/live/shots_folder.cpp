#include "host/live/shots_folder.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace host {

namespace {

// The first line that xdg-user-dir prints, if it runs.
std::string UserPicturesFolder() {
  FILE* pipe = popen("xdg-user-dir PICTURES 2>/dev/null", "r");
  if (pipe == nullptr) return {};
  char line[4096] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  if (!got) return {};
  std::string folder = line;
  while (!folder.empty() && (folder.back() == '\n' || folder.back() == '\r'))
    folder.pop_back();
  return folder;
}

}  // namespace

std::filesystem::path DefaultShotsFolder() {
  std::filesystem::path pictures = UserPicturesFolder();
  // xdg-user-dir answers the home folder itself when no pictures folder is set up.
  const char* home = std::getenv("HOME");
  if (pictures.empty() || !pictures.is_absolute() || (home && pictures == home)) {
    pictures = std::filesystem::path(home && *home ? home : ".") / "Pictures";
  }
  return pictures / "harpsbells";
}

bool MakeFolder(const std::filesystem::path& folder, std::string* error) {
  std::error_code failure;
  if (std::filesystem::is_directory(folder, failure)) return true;
  if (!std::filesystem::create_directories(folder, failure) &&
      !std::filesystem::is_directory(folder)) {
    *error = "cannot make the folder " + folder.string() + ": " +
             (failure ? failure.message() : "a file of that name is in the way");
    return false;
  }
  return true;
}

std::optional<std::filesystem::path> ShotsFolder::NextFile(std::string_view extension,
                                                           std::string* error) {
  if (!MakeFolder(folder_, error)) return std::nullopt;
  for (int number = 1;; ++number) {
    std::filesystem::path file =
        folder_ / ("harpsbells-" + std::to_string(number) + "." + std::string(extension));
    std::error_code failure;
    if (!std::filesystem::exists(file, failure)) return file;
  }
}

}  // namespace host
