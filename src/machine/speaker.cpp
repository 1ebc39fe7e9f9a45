#include "machine/speaker.h"

namespace machine {

namespace {
// A cone driven fully one way for a whole host sample reaches 0.9 of full scale after DC removal
// at most, whatever the duty: the line's whole swing, 0 to 1, spans 0.9.
constexpr double kSpeakerGain = 0.9;
}  // namespace

PcSpeaker::PcSpeaker(AudioCapture& capture, TimerOutputFn timer_output, NextChangeFn next_change)
    : capture_(capture),
      timer_output_(std::move(timer_output)),
      next_change_(std::move(next_change)) {
  source_ = capture_.AddSource({"speaker", kSpeakerGain, false, &analog_presets::kPcSpeaker},
                               [this](uint64_t to_clocks) { RenderTo(to_clocks); });
}

void PcSpeaker::RenderTo(uint64_t clocks) {
  uint64_t at = capture_.RenderedClocks(source_);
  if (!connected_) {
    capture_.Hold(source_, clocks, 0);
    return;
  }
  // The edges gather and reach the capture as runs of holds.
  size_t pending = 0;
  while (at < clocks) {
    const bool high = timer_output_(at);
    uint64_t until = next_change_(at);
    if (until > clocks) until = clocks;
    instants_[pending] = until;
    levels_[pending] = high ? 1 : 0;
    if (++pending == kPendingHolds) {
      capture_.Hold(source_, instants_.data(), levels_.data(), levels_.data(), pending);
      pending = 0;
    }
    at = until;
  }
  if (pending != 0)
    capture_.Hold(source_, instants_.data(), levels_.data(), levels_.data(), pending);
}

void PcSpeaker::SetConnected(bool connected, uint64_t now_clocks) {
  if (connected == connected_) return;
  RenderTo(now_clocks);
  connected_ = connected;
}

}  // namespace machine
