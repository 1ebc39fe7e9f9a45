#include "host/live/live_controls.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "machine/constants.h"

namespace host {

void LiveControls::OnHostKey(HostKey key, uint64_t now_clocks) {
  switch (key) {
    case HostKey::kScreenshot:
      Screenshot();
      break;
    case HostKey::kRecord:
      ToggleRecording();
      break;
    case HostKey::kRecordVideo:
      ToggleVideo();
      break;
    case HostKey::kVolumeDown:
      ChangeVolume(-kVolumeStepDb);
      break;
    case HostKey::kVolumeUp:
      ChangeVolume(kVolumeStepDb);
      break;
    case HostKey::kPause:
      TogglePause(now_clocks);
      break;
  }
}

void LiveControls::Say(const std::string& message) {
  echo_.Finish();
  std::cerr << "harpsbells: " << message << "\n";
  window_.FlashStatus(message);
}

void LiveControls::Screenshot() {
  std::string error;
  const auto file = shots_.NextFile("png", &error);
  if (!file || !window_.SaveScreenshot(*file, &error)) {
    Say("no screenshot: " + error);
    return;
  }
  Say("screenshot " + file->string());
}

void LiveControls::Heard(const int16_t* frames, size_t frame_count) {
  if (video_) video_->Heard(frames, frame_count);
  if (!recording_) return;
  if (!recording_->Write(frames, frame_count)) {
    const std::string failure = recording_->failure();
    recording_.reset();
    recording_file_.reset();
    Say("recording stopped: cannot write " + recording_path_.string() + ": " + failure);
  }
}

void LiveControls::ToggleRecording() {
  if (recording_) {
    StopRecording();
    return;
  }
  std::string error;
  const auto file = shots_.NextFile("wav", &error);
  if (file) recording_file_ = files::StagedFile::Create(*file, &error);
  if (recording_file_) {
    recording_ =
        WavWriter::Create(recording_file_->descriptor(), machine::kHostSampleRateHz, 2, &error);
  }
  if (!recording_) {
    recording_file_.reset();
    Say("no recording: " + error);
    return;
  }
  recording_path_ = *file;
  Say("recording to " + recording_path_.string() + " (F10 stops)");
}

void LiveControls::StopRecording() {
  if (!recording_) return;
  std::string failure;
  const bool closed = recording_->Close();
  if (!closed) failure = recording_->failure();
  const double seconds =
      static_cast<double>(recording_->frames_written()) / machine::kHostSampleRateHz;
  recording_.reset();
  const bool written = closed && recording_file_->Commit(&failure);
  recording_file_.reset();
  char length[32];
  std::snprintf(length, sizeof length, "%.1f s", seconds);
  Say(written ? "recorded " + std::string(length) + " to " + recording_path_.string()
              : "cannot write " + recording_path_.string() + ": " + failure);
}

void LiveControls::ToggleVideo() {
  if (video_) {
    StopVideo();
    return;
  }
  std::string error;
  const auto file = shots_.NextFile("mp4", &error);
  if (file) video_ = VideoRecording::Start(pc_, *file, video_settings_, &error);
  if (!video_) {
    Say("no video: " + error);
    return;
  }
  Say("video to " + file->string() + " (Shift+F10 stops)");
}

void LiveControls::StopVideo() {
  if (!video_) return;
  std::string error;
  // Finishing flushes the sound first, which still reaches the recording through Heard.
  const bool written = video_->Finish(&error);
  const std::string path = video_->file().string();
  const double seconds = video_->seconds();
  video_.reset();
  if (!written) {
    Say(error);
    return;
  }
  char length[32];
  std::snprintf(length, sizeof length, "%.1f s", seconds);
  Say("video of " + std::string(length) + " to " + path);
}

void LiveControls::ChangeVolume(double step_db) {
  if (audio_ == nullptr) {
    Say("no sound card: the volume stays");
    return;
  }
  volume_db_ = std::clamp(volume_db_ + step_db, kLowestVolumeDb, kHighestVolumeDb);
  audio_->set_volume_db(volume_db_);
  char text[32];
  std::snprintf(text, sizeof text, "volume %+.0f dB", volume_db_);
  window_.FlashStatus(text);
}

void LiveControls::TogglePause(uint64_t now_clocks) {
  paused_ = !paused_;
  if (!paused_) {
    window_.SetStatus("");
    return;
  }
  char text[80];
  std::snprintf(text, sizeof text, "paused at %.2f s (Pause or F9 goes on)",
                static_cast<double>(now_clocks) / machine::kPitClockHz);
  window_.SetStatus(text);
}

}  // namespace host
