#pragma once
// The emulated PC's settings as command-line options, shared by every command that runs it.
#include <CLI/CLI.hpp>
#include <string>

#include "host/commands/machine_options.h"

namespace host {

// Adds --dir, --free-memory, --filter, --no-vga, --sb and --sb-port for `options`; `dir_help`
// says what --dir does for the command and what holds without it.
void AddMachineOptions(CLI::App& command, MachineOptions& options, const std::string& dir_help);

}  // namespace host
