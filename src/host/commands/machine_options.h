#pragma once
// The emulated PC's settings as command-line options, shared by every command that runs it.
#include <CLI/CLI.hpp>

#include "machine/machine.h"

namespace host {

struct MachineOptions {
  machine::MachineSettings settings;
  std::string dir = ".";
  // The sound card as an emulator names it, and its base port in hexadecimal.
  std::string sb_model = "16";
  std::string sb_port = "220";

  // `dir_help` says what --dir does for the command and what holds without it.
  void AddTo(CLI::App& command, const std::string& dir_help);
  // Settings with the options applied.
  machine::MachineSettings Resolve() const;
};

}  // namespace host
