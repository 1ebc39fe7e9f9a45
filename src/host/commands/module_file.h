#pragma once
// The module file a user names on the command line: whether it can be a module at all, and why
// the emulated PC's loader refused it, in words (songdata's LoadFailureReason).
#include <cstdint>
#include <filesystem>
#include <string>

#include "host/datafile/layout.h"
#include "songdata/song_loader.h"

namespace host {

// A module may be read out of a data file at an offset: no file that holds one is larger than
// the largest data file.
inline constexpr uint64_t kLargestModuleFileBytes = datafile::kLargestDataFileBytes;

// False with a one-line `error` naming the file when it does not exist, is a directory, is a
// device rather than a file, or is larger than kLargestModuleFileBytes.
bool CheckModuleFile(const std::string& file, std::string* error);

// Copies the module file for a scratch drive, read as any input is (a regular file, within
// kLargestModuleFileBytes); false with `error` set when it cannot.
bool CopyModuleFile(const std::filesystem::path& file, const std::filesystem::path& copy,
                    std::string* error);

}  // namespace host
