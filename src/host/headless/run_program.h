#pragma once
#include "machine/machine.h"

namespace host {

// Runs the music disk on a fresh machine to its end and returns its exit code.
int RunDisk(const machine::MachineSettings& settings, bool echo_text);

}  // namespace host
