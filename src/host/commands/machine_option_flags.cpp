#include "host/commands/machine_option_flags.h"

#include <string>

#include "host/commands/option_checks.h"

namespace host {

void AddMachineOptions(CLI::App& command, MachineOptions& options, const std::string& dir_help) {
  command.add_option("--dir", options.dir, dir_help)
      ->check(CLI::ExistingDirectory)
      ->type_name("DIR");
  command
      .add_option("--free-memory", options.settings.free_memory_bytes,
                  "Largest free heap block at start, in bytes")
      ->check(WholeNumberBetween(0, machine::kMaxFreeMemoryBytes, " bytes"))
      ->capture_default_str();
  command
      .add_option_function<std::string>(
          "--filter",
          [&options](const std::string& mode) { options.settings.analog_stages = mode == "auto"; },
          "Analogue output stage of each sound source: auto (each source's own, as the hardware "
          "sounded) or off (the raw chip signals); the player's stems are never filtered")
      ->check(OneOf({"auto", "off"}))
      ->default_str("auto");
  command.add_flag(
      "--no-vga", [&options](int64_t) { options.settings.has_vga = false; },
      "The display combination call reports no VGA");
  command
      .add_option("--sb", options.sb_model,
                  "Sound Blaster in the emulated PC: none, 1.x, 2.x, pro, 16")
      ->check(OneOf({"none", "1.x", "2.x", "pro", "16"}))
      ->capture_default_str();
  command
      .add_option("--sb-port", options.sb_port,
                  "The Sound Blaster's base port, 210 to 280 (hexadecimal)")
      ->check(CLI::Validator(
          [](std::string& text) {
            return ParseSbPort(text) ? std::string()
                                     : std::string(
                                           "must be a base port from 210 to 280 "
                                           "(hexadecimal, in steps of 10)");
          },
          "HEX"))
      ->capture_default_str();
}

}  // namespace host
