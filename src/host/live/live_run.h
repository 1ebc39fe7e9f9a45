#pragma once
// The disk live: the emulated display in a window, the sound through the speakers, the keyboard
// from the window. The sound card's pace is the clock.
#include <string>

#include "host/sound/output_path.h"
#include "machine/machine.h"

namespace host {

struct LiveOptions {
  std::string wav_file;   // empty: the run is not recorded
  std::string shots_dir;  // empty: the pictures folder's harpsbells folder
  LevelSetting level;
};

// Exit code of the program, 0 when the window was closed; 1 without a display or when the
// --wav file cannot be written.
int RunLive(const machine::MachineSettings& settings, const LiveOptions& options);

}  // namespace host
