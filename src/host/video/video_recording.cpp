#include "host/video/video_recording.h"

#include "host/video/video_format.h"
#include "machine/constants.h"

namespace host {

std::unique_ptr<VideoRecording> VideoRecording::Start(machine::Machine& pc,
                                                      const std::filesystem::path& file,
                                                      const VideoSettings& settings,
                                                      std::string* error) {
  std::optional<StagedVideo> video = OpenStagedVideo(file, settings, error);
  if (!video) return nullptr;
  pc.FlushAudio();
  return std::unique_ptr<VideoRecording>(
      new VideoRecording(pc, std::move(video->staged), std::move(video->writer)));
}

VideoRecording::VideoRecording(machine::Machine& pc, std::unique_ptr<files::StagedFile> staged,
                               std::unique_ptr<VideoWriter> writer)
    : pc_(pc),
      staged_(std::move(staged)),
      writer_(std::move(writer)),
      recorder_(std::make_unique<ScreenRecorder>(pc, *writer_)) {}

void VideoRecording::Heard(const int16_t* frames, size_t frame_count) {
  if (!sound_failed_) sound_failed_ = !writer_->AddSound(frames, frame_count);
}

bool VideoRecording::Finish(std::string* error) {
  pc_.FlushAudio();
  const bool pictures = recorder_->Finish(pc_.Now());
  recorder_.reset();
  if (!pictures || sound_failed_ || !writer_->Close()) {
    *error = "cannot write " + file().string() + ": " + writer_->failure();
    return false;
  }
  return staged_->Commit(error);
}

double VideoRecording::seconds() const {
  return static_cast<double>(writer_->pictures_written()) / kVideoFramesPerSecond;
}

}  // namespace host
