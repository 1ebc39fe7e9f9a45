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

std::string LoadFailureReason(const songdata::SongLoader& loader) {
  switch (loader.LoadError) {
    case songdata::LoadErrorCode::None:
      return "not loaded";
    case songdata::LoadErrorCode::OpenFailed:
      return "the file cannot be opened or positioned at the offset";
    case songdata::LoadErrorCode::OutOfMemory:
      return "not enough memory for a pattern or sample block";
    case songdata::LoadErrorCode::ReadFailed:
      return "a read reported an error";
    case songdata::LoadErrorCode::BadHeader:
      return "the header is not a valid module of its kind";
    case songdata::LoadErrorCode::FileEndedEarly:
      return "file ended early";
    case songdata::LoadErrorCode::Unsupported:
      return std::string("format recognised but not supported: ") +
             songdata::FormatName(loader.LoadFormat);
  }
  return "unknown error";
}

}  // namespace host
