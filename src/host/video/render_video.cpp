/*
 * Makes a video of a render from its sound. Start opens the staged output file and its writer, and
 * Follow has the view gather the player's rendered blocks for the level bars. Heard hands each
 * batch of sound to the writer and cuts it into frame-length pieces, each drawn and written as a
 * picture. Finish writes a partial last piece, closes the writer and commits the staged file.
 * After any write fails, later sound is ignored and Finish reports the failure.
 */
#include "host/video/render_video.h"

#include <algorithm>

#include "host/video/picture_scaler.h"
#include "machine/audio_capture.h"

namespace host {

namespace {
// At the 48 kHz and 60 pictures a second the header gives, this is 800. The assert ensures the
// division is exact, so pictures and sound never drift apart.
constexpr size_t kSoundFramesPerPicture = machine::kHostSampleRateHz / kVideoFramesPerSecond;
static_assert(machine::kHostSampleRateHz % kVideoFramesPerSecond == 0);
}  // namespace

std::unique_ptr<RenderVideo> RenderVideo::Start(const std::filesystem::path& file,
                                                const VideoSettings& settings, std::string* error) {
  std::optional<StagedVideo> video = OpenStagedVideo(file, settings, error);
  if (!video) return nullptr;
  return std::unique_ptr<RenderVideo>(
      new RenderVideo(std::move(video->staged), std::move(video->writer)));
}

RenderVideo::RenderVideo(std::unique_ptr<files::StagedFile> staged,
                         std::unique_ptr<VideoWriter> writer)
    : staged_(std::move(staged)), writer_(std::move(writer)) {
  // Two int16 values are stored per stereo sound frame.
  frame_sound_.reserve(kSoundFramesPerPicture * 2);
}

void RenderVideo::Follow(player::Player& player) {
  blocks_ = player.BlockRendered.Subscribe(
      [this](const output::SampleBlock& block) { view_.AddBlock(block); });
}

void RenderVideo::Heard(const int16_t* frames, size_t frame_count) {
  if (failed_) return;
  failed_ = !writer_->AddSound(frames, frame_count);
  const int16_t* in = frames;
  size_t left = frame_count;
  while (left > 0 && !failed_) {
    // frame_sound_ holds two values per sound frame, so size/2 is the frames already gathered. For
    // example, with 500 gathered and 1000 arriving, 300 are taken, a picture is written, and the
    // remaining 700 start the next piece.
    const size_t room = kSoundFramesPerPicture - frame_sound_.size() / 2;
    const size_t take = std::min(room, left);
    frame_sound_.insert(frame_sound_.end(), in, in + take * 2);
    in += take * 2;
    left -= take;
    if (frame_sound_.size() / 2 == kSoundFramesPerPicture) WriteFrame();
  }
}

void RenderVideo::WriteFrame() {
  // A picture's time is its index divided by the frame rate, so the clock counts from zero at the
  // first picture.
  const double seconds = static_cast<double>(writer_->pictures_written()) / kVideoFramesPerSecond;
  const machine::DisplayFrame& picture =
      view_.Draw(seconds, frame_sound_.data(), frame_sound_.size() / 2);
  ScalePicture(picture, writer_->size(), rgb_);
  failed_ = !writer_->AddPicture(rgb_.data());
  frame_sound_.clear();
}

bool RenderVideo::Finish(std::string* error) {
  // Unsubscribing first keeps player blocks from reaching the view after the last picture.
  blocks_.Reset();
  // A last piece shorter than a frame still becomes a picture, with its scopes spread over fewer
  // samples.
  if (!failed_ && !frame_sound_.empty()) WriteFrame();
  if (failed_ || !writer_->Close()) {
    *error = "cannot write " + staged_->target().string() + ": " + writer_->failure();
    return false;
  }
  return staged_->Commit(error);
}

}  // namespace host
