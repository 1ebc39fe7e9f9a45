#include "host/commands/module_file.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "files/input_file.h"
#include "files/staged_file.h"
#include "host/datafile/layout.h"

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
  std::error_code size_failure;
  const uintmax_t size = std::filesystem::file_size(file, size_failure);
  if (!size_failure && size > kLargestModuleFileBytes) {
    *error = file + " is " + std::to_string(size) + " bytes, more than the " +
             std::to_string(kLargestModuleFileBytes) + " bytes of the largest data file";
    return false;
  }
  return true;
}

bool CopyModuleFile(const std::filesystem::path& file, const std::filesystem::path& copy,
                    std::string* error) {
  std::vector<uint8_t> bytes;
  const files::InputRead read =
      files::ReadInputFile(file, {kLargestModuleFileBytes, "the largest data file"}, bytes);
  if (!read.ok) {
    *error = read.error;
    return false;
  }
  return files::WriteWholeFile(copy, bytes, error);
}

}  // namespace host
