#include "host/commands/module_file.h"

#include <filesystem>
#include <system_error>

namespace host {

bool CheckModuleFile(const std::string& file, std::string* error) {
  std::error_code failure;
  const std::filesystem::file_status status = std::filesystem::status(file, failure);
  if (status.type() == std::filesystem::file_type::not_found) {
    *error = file + ": no such file";
    return false;
  }
  if (failure) {
    *error = file + ": " + failure.message();
    return false;
  }
  if (status.type() == std::filesystem::file_type::directory) {
    *error = file + " is a directory, not a module file";
    return false;
  }
  if (status.type() != std::filesystem::file_type::regular) {
    *error = file + " is a device or pipe, not a module file";
    return false;
  }
  return true;
}

}  // namespace host
