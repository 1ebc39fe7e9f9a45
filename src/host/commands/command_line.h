#pragma once
// The whole command line of harpsbells: the disk's options, every command with its options, and
// the help each shows. main parses with it; the manual is written from the same tables.
#include <CLI/CLI.hpp>
#include <string>

#include "host/commands/commands.h"

namespace host {

// Adds the disk's options and every command to `app`; the chosen command's work goes to
// `action` when the command line is parsed.
void BuildCommandLine(CLI::App& app, CommandAction& action, const std::string& version);

}  // namespace host
