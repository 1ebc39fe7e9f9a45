#pragma once
// The emulated PC's settings as every command that runs it takes them (machine_option_flags.h
// binds them to the command line).
#include <cstdint>
#include <optional>
#include <string>

#include "machine/machine.h"

namespace host {

struct MachineOptions {
  machine::MachineSettings settings;
  // The folder drive C: maps to; empty when none is given (the current folder then).
  std::string dir;
  // The sound card as an emulator names it, and its base port in hexadecimal.
  std::string sb_model = "16";
  std::string sb_port = "220";

  // Settings with the options applied.
  machine::MachineSettings Resolve() const;

  bool operator==(const MachineOptions&) const = default;
};

// "220", "220h" or "0x220": a base port the card's jumpers offer, or nothing.
std::optional<uint16_t> ParseSbPort(std::string text);

}  // namespace host
