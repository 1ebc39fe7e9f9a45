#include "host/commands/machine_options.h"

#include <optional>
#include <string>

#include "host/commands/option_checks.h"
#include "host/pc/sb_model_names.h"

namespace host {

namespace {

// "220", "220h" or "0x220": a base port the card's jumpers offer, or nothing.
std::optional<uint16_t> ParseSbPort(std::string text) {
  if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text.pop_back();
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
  if (text.empty() || text.size() > 3) return std::nullopt;
  size_t used = 0;
  unsigned long value = 0;
  try {
    value = std::stoul(text, &used, 16);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (used != text.size() || value < machine::kLowestSbBasePort ||
      value > machine::kHighestSbBasePort || (value & 0x0F) != 0) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

}  // namespace

void MachineOptions::AddTo(CLI::App& command, const std::string& dir_help) {
  command.add_option("--dir", dir, dir_help)->check(CLI::ExistingDirectory)->type_name("DIR");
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
      ->check(OneOf({"auto", "off"}))
      ->default_str("auto");
  command.add_flag(
      "--no-vga", [this](int64_t) { settings.has_vga = false; },
      "The display combination call reports no VGA");
  command.add_option("--sb", sb_model, "Sound Blaster in the emulated PC: none, 1.x, 2.x, pro, 16")
      ->check(OneOf({"none", "1.x", "2.x", "pro", "16"}))
      ->capture_default_str();
  command
      .add_option("--sb-port", sb_port, "The Sound Blaster's base port, 210 to 280 (hexadecimal)")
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

machine::MachineSettings MachineOptions::Resolve() const {
  machine::MachineSettings resolved = settings;
  resolved.drive_root = dir;
  resolved.sb_model = SbModelByName(sb_model).value_or(machine::SbModel::kSb16);
  resolved.sb_base_port = ParseSbPort(sb_port).value_or(0x220);
  return resolved;
}

}  // namespace host
