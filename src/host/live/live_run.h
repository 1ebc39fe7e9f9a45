#pragma once
// The disk live: the emulated display in a window, the sound through the speakers, the keyboard
// from the window. The sound card's pace is the clock.
#include "machine/machine.h"

namespace host {

// Exit code of the program, 0 when the window was closed; 1 without a display.
int RunLive(const machine::MachineSettings& settings);

}  // namespace host
