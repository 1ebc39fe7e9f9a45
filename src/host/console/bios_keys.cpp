/*
 * Maps one letter or digit, or one of six key names, to the character-code and scan-code pair the
 * keyboard BIOS delivers. KeyByName hands one-character names to KeyForCharacter and lower-cases
 * longer ones before matching them against the table.
 */
#include "host/console/bios_keys.h"

#include <array>
#include <cctype>
#include <string>

namespace host {

namespace {

// Scan codes of the US keyboard's letters a..z (IBM AT Technical Reference, scan code set 1).
constexpr std::array<uint8_t, 26> kLetterScanCodes = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

struct NamedKey {
  std::string_view name;
  machine::Key key;
};

constexpr std::array<NamedKey, 6> kNamedKeys = {{
    {"enter", {13, 0x1C}},
    {"esc", {27, 0x01}},
    {"up", {0, 0x48}},
    {"down", {0, 0x50}},
    {"left", {0, 0x4B}},
    {"right", {0, 0x4D}},
}};

}  // namespace

std::optional<machine::Key> KeyForCharacter(char c) {
  const auto byte = static_cast<uint8_t>(c);
  // Both cases of a letter share one scan code; only the character code keeps the case, so 'b' and
  // 'B' differ only in their first byte.
  if (c >= 'a' && c <= 'z') return machine::Key{byte, kLetterScanCodes[byte - 'a']};
  if (c >= 'A' && c <= 'Z') return machine::Key{byte, kLetterScanCodes[byte - 'A']};
  // Digits 1..9 are scan codes 2..10, and 0 follows them.
  if (c >= '1' && c <= '9') return machine::Key{byte, static_cast<uint8_t>(byte - '1' + 2)};
  if (c == '0') return machine::Key{byte, 0x0B};
  return std::nullopt;
}

std::optional<machine::Key> KeyByName(std::string_view name) {
  // A one-character name is always a character, never a table name; "x" is a letter, and "?" gives
  // nothing.
  if (name.size() == 1) return KeyForCharacter(name[0]);
  std::string lower(name);
  // The cast to unsigned char keeps tolower defined for bytes above 127.
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const NamedKey& named : kNamedKeys) {
    if (lower == named.name) return named.key;
  }
  return std::nullopt;
}

}  // namespace host
