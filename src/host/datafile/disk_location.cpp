#include "host/datafile/disk_location.h"

#include <cstdlib>
#include <system_error>

namespace datafile {

std::optional<std::filesystem::path> InstalledDataDirectory() {
  std::error_code error;
  const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const std::filesystem::path data = binary.parent_path().parent_path() / "share" / "harpsbells";
  if (!std::filesystem::is_regular_file(data / "songs.h&b", error)) return std::nullopt;
  return data;
}

std::optional<std::filesystem::path> UserConfigDirectory() {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  // XDG ignores a relative XDG_CONFIG_HOME.
  if (config_home != nullptr && config_home[0] == '/')
    return std::filesystem::path(config_home) / "harpsbells";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return std::nullopt;
  return std::filesystem::path(home) / ".config" / "harpsbells";
}

bool UseUserOverlay(machine::MachineSettings& settings, std::string* error) {
  const std::optional<std::filesystem::path> user = UserConfigDirectory();
  if (!user) {
    *error = "no configuration directory: set XDG_CONFIG_HOME or HOME, or give --dir";
    return false;
  }
  std::error_code failure;
  std::filesystem::create_directories(*user, failure);
  if (failure) {
    *error = "cannot create " + user->string() + ": " + failure.message();
    return false;
  }
  settings.drive_root = *user;
  settings.drive_lower_root = InstalledDataDirectory().value_or(".");
  return true;
}

}  // namespace datafile
