#pragma once
// The emulated screen as video frames on the emulated clock: 60 frames a second from the moment
// the recorder is made, frame n showing the picture scanned out at its time, that is the picture
// captured at the first retrace after it (so of the VGA's 70 pictures a second, one in seven is
// dropped, evenly). A picture is captured again only when the display may have changed, and
// scaled and converted only when it did.
#include <cstdint>
#include <vector>

#include "host/pc/display_watch.h"
#include "host/video/video_writer.h"
#include "machine/machine.h"
#include "wiring/hook.h"

namespace host {

class ScreenRecorder {
 public:
  ScreenRecorder(machine::Machine& pc, VideoWriter& writer);
  ScreenRecorder(const ScreenRecorder&) = delete;
  ScreenRecorder& operator=(const ScreenRecorder&) = delete;

  // Writes the frames due before `end_clocks` and stops recording; false once the writer failed.
  bool Finish(uint64_t end_clocks);
  bool failed() const { return failed_; }
  uint64_t start_clocks() const { return start_clocks_; }

 private:
  void OnRetrace(uint64_t now_clocks);
  void TakePicture();
  void WriteFramesBefore(uint64_t clocks);
  uint64_t FrameClocks(int64_t frame) const;

  machine::Machine& pc_;
  VideoWriter& writer_;
  uint64_t start_clocks_ = 0;
  int64_t frames_written_ = 0;
  machine::DisplayFrame picture_;  // the last one captured
  machine::DisplayFrame captured_;
  bool picture_changed_ = true;
  std::vector<uint8_t> rgb_;
  bool failed_ = false;
  DisplayWatch watch_;
  wiring::Subscription retrace_;
};

}  // namespace host
