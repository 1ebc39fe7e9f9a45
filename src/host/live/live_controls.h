#pragma once
// What the window's own keys do during a live run: screenshots, sound recordings (F10) and
// video recordings (Shift+F10) into the shots folder, the listening volume, and holding the
// emulated PC. Messages go to standard error and, briefly, into the window's title.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "files/staged_file.h"
#include "host/console/text_echo.h"
#include "host/files/wav_writer.h"
#include "host/live/live_audio.h"
#include "host/live/shots_folder.h"
#include "host/live/window.h"
#include "host/video/video_recording.h"
#include "machine/machine.h"

namespace host {

class LiveControls {
 public:
  // `audio` may be null (no sound card): the volume keys then only say so. `echo` has its open
  // line ended before a message.
  LiveControls(machine::Machine& pc, Window& window, LiveAudio* audio, TextEcho& echo,
               ShotsFolder shots, VideoSettings video)
      : pc_(pc),
        window_(window),
        audio_(audio),
        echo_(echo),
        shots_(std::move(shots)),
        video_settings_(video) {}
  ~LiveControls() {
    StopRecording();
    StopVideo();
  }
  LiveControls(const LiveControls&) = delete;
  LiveControls& operator=(const LiveControls&) = delete;

  // A host key, pressed when the emulated clock stood at `now_clocks`.
  void OnHostKey(HostKey key, uint64_t now_clocks);
  // The PC's sound as 16-bit samples, for a recording in progress.
  void Heard(const int16_t* frames, size_t frame_count);
  bool recording() const { return recording_ != nullptr || video_ != nullptr; }
  // Ends a recording in progress, telling where it went.
  void StopRecording();
  // Ends a video recording in progress (Shift+F10), telling where it went.
  void StopVideo();

  bool paused() const { return paused_; }
  double volume_db() const { return volume_db_; }

  static constexpr double kVolumeStepDb = 3;
  static constexpr double kLowestVolumeDb = -60;
  static constexpr double kHighestVolumeDb = 12;

 private:
  void Screenshot();
  void ToggleRecording();
  void ToggleVideo();
  void ChangeVolume(double step_db);
  void TogglePause(uint64_t now_clocks);
  void Say(const std::string& message);

  machine::Machine& pc_;
  Window& window_;
  LiveAudio* audio_;
  TextEcho& echo_;
  ShotsFolder shots_;
  VideoSettings video_settings_;
  bool paused_ = false;
  double volume_db_ = 0;
  std::unique_ptr<files::StagedFile> recording_file_;
  std::unique_ptr<WavWriter> recording_;
  std::filesystem::path recording_path_;
  std::unique_ptr<VideoRecording> video_;
};

}  // namespace host
