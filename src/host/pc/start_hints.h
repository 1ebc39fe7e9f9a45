#pragma once
// What the user can change when the disk's start checks end a run: the disk's own message says
// what is missing (a VGA, memory, the data file); the host adds which option or folder that came
// from and what to give instead.
#include <string>

#include "machine/machine.h"

namespace host {

// One line for the first start check the settings fail, in the disk's order (VGA, memory, data
// file), or an empty text when they pass them all.
std::string StartCheckHint(const machine::MachineSettings& settings);

}  // namespace host
