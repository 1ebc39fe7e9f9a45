#pragma once
// Each subcommand of harpsbells adds itself to the application here. When the command line
// chooses it, its callback stores the work to run in `action`, which returns the exit status.
#include <CLI/CLI.hpp>
#include <functional>

namespace host {

using CommandAction = std::function<int()>;

// The music disk itself: the command without a subcommand.
void AddDiskCommand(CLI::App& app, CommandAction& action);
// A module through one device on the emulated PC: to a WAV file, or live.
void AddRenderCommand(CLI::App& app, CommandAction& action);
void AddPlayCommand(CLI::App& app, CommandAction& action);
// A module loaded on the emulated PC, and what the song store then holds.
void AddInfoCommand(CLI::App& app, CommandAction& action);
// The player's eight channel words of a module, bit for bit, as an 8-channel WAV.
void AddStemsCommand(CLI::App& app, CommandAction& action);
// The data file from songs and pictures, and back (datafile/).
void AddPackCommand(CLI::App& app, CommandAction& action);
void AddUnpackCommand(CLI::App& app, CommandAction& action);

}  // namespace host
