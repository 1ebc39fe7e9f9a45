#include "host/commands/machine_options.h"

#include <string>

namespace host {

void MachineOptions::AddTo(CLI::App& command) {
  command.add_option("--dir", dir, "Directory that the emulated current directory maps to")
      ->check(CLI::ExistingDirectory)
      ->capture_default_str();
  command
      .add_option("--free-memory", settings.free_memory_bytes,
                  "Largest free heap block at start, in bytes")
      ->check(CLI::Range(uint32_t{0}, machine::kMaxFreeMemoryBytes))
      ->capture_default_str();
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
