/*
 * Records the emulated display as video frames on the emulated clock. On each retrace it captures
 * the display if the watch says it may have changed. It then writes every frame whose time has
 * passed: a freshly scaled picture if the capture differed, otherwise a repeat of the previous
 * picture. Finish drops the retrace subscription, captures once more regardless of the watch, and
 * writes the frames still due.
 */
#include "host/video/screen_recorder.h"

#include <utility>

#include "host/video/picture_scaler.h"
#include "machine/constants.h"

namespace host {

namespace {

// Size, pixels and palette are all compared, so a change to the palette alone counts as a new
// picture.
bool SamePicture(const machine::DisplayFrame& a, const machine::DisplayFrame& b) {
  return a.width_px == b.width_px && a.height_px == b.height_px && a.pixels == b.pixels &&
         a.palette_rgb == b.palette_rgb;
}

}  // namespace

ScreenRecorder::ScreenRecorder(machine::Machine& pc, VideoWriter& writer)
    : pc_(pc), writer_(writer), start_clocks_(pc.Now()), watch_(pc) {
  // The first picture is captured at once, and picture_changed_ starts true, so frame 0 is scaled
  // and written in full.
  pc_.CaptureDisplay(picture_);
  retrace_ = pc_.retrace_started.Subscribe([this](uint64_t now_clocks) { OnRetrace(now_clocks); });
}

uint64_t ScreenRecorder::FrameClocks(int64_t frame) const {
  // Frame n is due n/60 s after the start, in PIT clocks. Multiplying before dividing keeps the
  // rounding from adding up over many frames.
  return start_clocks_ +
         static_cast<uint64_t>(frame) * machine::kPitClockHz / kVideoFramesPerSecond;
}

void ScreenRecorder::OnRetrace(uint64_t now_clocks) {
  if (watch_.MayHaveChanged(picture_.width_px)) TakePicture();
  WriteFramesBefore(now_clocks);
}

void ScreenRecorder::TakePicture() {
  pc_.CaptureDisplay(captured_);
  if (SamePicture(captured_, picture_)) return;
  // Swapping keeps both buffers allocated for the next capture.
  std::swap(captured_, picture_);
  picture_changed_ = true;
}

void ScreenRecorder::WriteFramesBefore(uint64_t clocks) {
  // Writes each frame due strictly before `clocks`: several if retraces came far apart, none if
  // the next frame is not yet due.
  while (!failed_ && FrameClocks(frames_written_) < clocks) {
    if (picture_changed_) {
      ScalePicture(picture_, writer_.size(), rgb_);
      failed_ = !writer_.AddPicture(rgb_.data());
      picture_changed_ = false;
    } else {
      failed_ = !writer_.RepeatPicture();
    }
    ++frames_written_;
  }
}

bool ScreenRecorder::Finish(uint64_t end_clocks) {
  retrace_.Reset();
  TakePicture();
  WriteFramesBefore(end_clocks);
  return !failed_;
}

}  // namespace host
