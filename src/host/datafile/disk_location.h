#pragma once
// Where the disk finds its data file and keeps the user's files when no --dir is given: drive C:
// is the user's configuration directory laid over the installed data directory.
#include <filesystem>
#include <optional>
#include <string>

#include "machine/machine.h"

namespace datafile {

// The data directory installed with the running binary (its ../share/harpsbells, which the
// build tree mirrors), when it holds songs.h&b.
std::optional<std::filesystem::path> InstalledDataDirectory();
// $XDG_CONFIG_HOME/harpsbells, or ~/.config/harpsbells when XDG_CONFIG_HOME is unset or empty.
std::optional<std::filesystem::path> UserConfigDirectory();

// Makes C: the overlay: the user's directory (created when missing) over the installed data, or
// over the current directory when no installed data is found. False with `error` set when there
// is no user directory to be had.
bool UseUserOverlay(machine::MachineSettings& settings, std::string* error);

}  // namespace datafile
