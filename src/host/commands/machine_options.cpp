#include "host/commands/machine_options.h"

#include <string>

#include "host/pc/sb_model_names.h"

namespace host {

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

machine::MachineSettings MachineOptions::Resolve() const {
  machine::MachineSettings resolved = settings;
  resolved.drive_root = dir.empty() ? "." : dir;
  resolved.sb_model = SbModelByName(sb_model).value_or(machine::SbModel::kSb16);
  resolved.sb_base_port = ParseSbPort(sb_port).value_or(0x220);
  return resolved;
}

}  // namespace host
