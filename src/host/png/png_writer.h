#pragma once
// Pictures of the emulated display as PNG files (libpng), 8-bit RGB at the frame's own size.
#include <filesystem>
#include <string>

#include "machine/display_frame.h"

namespace host {

// False with `error` set when the file cannot be written.
bool WritePng(const std::filesystem::path& path, const machine::DisplayFrame& frame,
              std::string* error);

}  // namespace host
