#pragma once
// The Sound Blaster models by the names an emulator's settings give them.
#include <optional>
#include <string_view>

#include "machine/machine.h"

namespace host {

// "none", "1.x", "2.x", "pro" or "16", in any case.
std::optional<machine::SbModel> SbModelByName(std::string_view name);

}  // namespace host
