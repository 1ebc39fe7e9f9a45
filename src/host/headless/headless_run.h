#pragma once
// The disk without a window: keys from a script at emulated times, the sound to a WAV file,
// pictures to PNG files, both to a video file. The clock runs as fast as the CPU allows; the same
// script gives the same bytes every run.
#include <cstdint>
#include <optional>
#include <string>

#include "host/sound/output_path.h"
#include "host/video/video_writer.h"
#include "machine/machine.h"

namespace host {

struct HeadlessOptions {
  std::string keys_file;   // empty: no keys
  std::string wav_file;    // empty: no sound file
  std::string video_file;  // empty: no video
  VideoSettings video;
  std::string shots_dir = ".";
  // Emulated seconds after which a run still going is ended as closing the window ends it.
  std::optional<std::string> until_seconds;
  LevelSetting level;
};

// Exit code of the program, 0 when ended at --until, 2 for a bad script, 1 when a file cannot
// be written.
int RunHeadless(const machine::MachineSettings& settings, const HeadlessOptions& options);

}  // namespace host
