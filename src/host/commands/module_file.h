#pragma once
// The module file a user names on the command line: whether it can be a module at all, and why
// the emulated PC's loader refused it, in words (songdata's LoadFailureReason).
#include <string>

#include "songdata/song_loader.h"

namespace host {

// False with a one-line `error` naming the file when it does not exist, is a directory or is a
// device rather than a file.
bool CheckModuleFile(const std::string& file, std::string* error);

}  // namespace host
