#pragma once
// The disk live: the emulated display in a window, the sound through the speakers, the keyboard
// from the window. The sound card's pace is the clock.
#include <string>

#include "host/sound/output_path.h"
#include "host/video/video_writer.h"
#include "machine/machine.h"

namespace host {

struct LiveOptions {
  std::string wav_file;    // empty: the run is not recorded
  std::string video_file;  // empty: no video of the whole run
  VideoSettings video;     // also for Shift+F10's videos
  std::string shots_dir;   // empty: the pictures folder's harpsbells folder
  LevelSetting level;
};

// Exit code of the program, 0 when the window was closed; 1 without a display or when the
// --wav or --video file cannot be written.
int RunLive(const machine::MachineSettings& settings, const LiveOptions& options);

}  // namespace host
