#pragma once
// The song's options on the command line of render, play and stems.
#include <CLI/CLI.hpp>

#include "host/commands/song_options.h"

namespace host {

// Adds FILE, --offset, --rate and the machine options; the command adds --device itself.
void AddSongOptions(CLI::App& command, SongOptions& options);
// Adds --rate and the machine options alone, for a command that takes its files itself.
void AddSongSettings(CLI::App& command, SongOptions& options);

}  // namespace host
