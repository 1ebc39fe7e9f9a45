#pragma once
// Tells the live window when the picture may have changed, so that it is not captured again 70
// times a second while nothing moves. A picture is captured again when a VGA register was
// written or the machine counts a change to video memory, mode or cursor; a text picture also
// when text memory changed, and every eighth retrace, the step of the blinking.
#include <array>
#include <cstdint>

#include "machine/machine.h"
#include "wiring/hook.h"

namespace host {

class DisplayWatch {
 public:
  explicit DisplayWatch(machine::Machine& pc);
  DisplayWatch(const DisplayWatch&) = delete;
  DisplayWatch& operator=(const DisplayWatch&) = delete;

  // At a retrace: whether the picture must be captured again. `last_width_px` is the width of
  // the picture captured last (720 in text mode).
  bool MayHaveChanged(int last_width_px);

 private:
  static constexpr int kTextWidthPx = 720;
  static constexpr uint32_t kBlinkStepRetraces = 8;
  static constexpr size_t kTextBytes = 80 * 25 * 2;

  machine::Machine& pc_;
  std::array<uint8_t, kTextBytes> text_copy_{};
  bool registers_written_ = true;
  uint32_t video_changes_seen_ = 0;
  uint32_t retraces_ = 0;
  wiring::Subscription port_written_;
};

}  // namespace host
