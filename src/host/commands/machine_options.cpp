#include "host/commands/machine_options.h"

#include <string>

#include "host/commands/option_checks.h"

namespace host {

void MachineOptions::AddTo(CLI::App& command) {
  command.add_option("--dir", dir, "Directory that the emulated current directory maps to")
      ->check(CLI::ExistingDirectory)
      ->capture_default_str();
  command
      .add_option("--free-memory", settings.free_memory_bytes,
                  "Largest free heap block at start, in bytes")
      ->check(WholeNumberBetween(0, machine::kMaxFreeMemoryBytes, " bytes"))
      ->capture_default_str();
  command
      .add_option_function<std::string>(
          "--filter", [this](const std::string& mode) { settings.analog_stages = mode == "auto"; },
          "Analogue output stage of each sound source: auto (each source's own, as the hardware "
          "sounded) or off (the raw chip signals); the player's stems are never filtered")
      ->check(CLI::Validator(
          [](std::string& mode) {
            return mode == "auto" || mode == "off" ? std::string{}
                                                   : std::string("must be auto or off");
          },
          "auto|off"))
      ->default_str("auto");
  command.add_flag(
      "--no-vga", [this](int64_t) { settings.has_vga = false; },
      "The display combination call reports no VGA");
}

machine::MachineSettings MachineOptions::Resolve() const {
  machine::MachineSettings resolved = settings;
  resolved.drive_root = dir;
  return resolved;
}

}  // namespace host
