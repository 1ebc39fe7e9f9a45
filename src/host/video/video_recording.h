#pragma once
// A run's screen and sound being recorded into a video file from the moment it starts: the
// staged file, its writer and the screen recorder together. Nothing appears under the file's
// name until Finish has written it whole.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "files/staged_file.h"
#include "host/video/screen_recorder.h"
#include "host/video/video_writer.h"
#include "machine/machine.h"

namespace host {

class VideoRecording {
 public:
  // Nothing, with `error` set, for a name with an unknown extension or a file that cannot be
  // started. The sound captured so far is flushed first, so the sound given to Heard from now
  // on starts with the first picture.
  static std::unique_ptr<VideoRecording> Start(machine::Machine& pc,
                                               const std::filesystem::path& file,
                                               const VideoSettings& settings, std::string* error);
  VideoRecording(const VideoRecording&) = delete;
  VideoRecording& operator=(const VideoRecording&) = delete;

  // The PC's sound from the output path, 16-bit interleaved stereo.
  void Heard(const int16_t* frames, size_t frame_count);
  // Writes the pictures up to the clock's present, finishes the file and puts it under its
  // name; false with `error` set (and nothing left behind) when that fails.
  bool Finish(std::string* error);

  const std::filesystem::path& file() const { return staged_->target(); }
  double seconds() const;

 private:
  VideoRecording(machine::Machine& pc, std::unique_ptr<files::StagedFile> staged,
                 std::unique_ptr<VideoWriter> writer);

  machine::Machine& pc_;
  std::unique_ptr<files::StagedFile> staged_;
  std::unique_ptr<VideoWriter> writer_;
  std::unique_ptr<ScreenRecorder> recorder_;
  bool sound_failed_ = false;
};

}  // namespace host
