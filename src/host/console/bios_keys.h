#pragma once
// The keys the disk reads, by name, as the keyboard BIOS delivers them: the character code and
// the scan code; arrows have character code 0.
#include <optional>
#include <string_view>

#include "machine/machine.h"

namespace host {

// "Enter", "Esc", "Up", "Down", "Left", "Right" (any case), or one letter or digit.
std::optional<machine::Key> KeyByName(std::string_view name);
// A letter (either case) or digit as the BIOS gives it.
std::optional<machine::Key> KeyForCharacter(char c);

}  // namespace host
