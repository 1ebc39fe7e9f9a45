#pragma once
// The PC speaker: timer channel 2's output, connected to the cone while port 61h bit 1 is set.
// The level is 1 while the line is high; the timer tells when its output next changes, so the
// pulses are exact to the input clock however fast they come.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "machine/audio_capture.h"

namespace machine {

class PcSpeaker {
 public:
  // Timer channel 2's output at an instant, and its first change after an instant.
  using TimerOutputFn = std::function<bool(uint64_t clocks)>;
  using NextChangeFn = std::function<uint64_t(uint64_t clocks)>;

  PcSpeaker(AudioCapture& capture, TimerOutputFn timer_output, NextChangeFn next_change);
  PcSpeaker(const PcSpeaker&) = delete;
  PcSpeaker& operator=(const PcSpeaker&) = delete;

  // Accounts for the level up to `clocks`; the board calls it before any change to the timer's
  // channel 2 or to port 61h.
  void RenderTo(uint64_t clocks);
  // Port 61h bit 1.
  void SetConnected(bool connected, uint64_t now_clocks);
  bool connected() const { return connected_; }

 private:
  AudioCapture& capture_;
  AudioCapture::SourceId source_ = 0;
  TimerOutputFn timer_output_;
  NextChangeFn next_change_;
  bool connected_ = false;
  // A run of holds on its way to the capture: the line's level up to each instant.
  static constexpr size_t kPendingHolds = 256;
  std::array<uint64_t, kPendingHolds> instants_{};
  std::array<int32_t, kPendingHolds> levels_{};
};

}  // namespace machine
