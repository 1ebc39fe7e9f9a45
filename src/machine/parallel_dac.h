#pragma once
// An 8-bit DAC on a parallel port's data lines (LPT1 at 378h, LPT2 at 278h): the byte written
// last is the level, held until the next write. Reading the data register gives the latch back.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/audio_capture.h"

namespace machine {

inline constexpr uint16_t kParallelDataPort = 0x378;
inline constexpr uint16_t kSecondParallelDataPort = 0x278;

class ParallelDac {
 public:
  ParallelDac(AudioCapture& capture, const std::string& name, AudioSide side);
  ParallelDac(const ParallelDac&) = delete;
  ParallelDac& operator=(const ParallelDac&) = delete;

  // The old level up to now, then the new one (inline: every timer tick writes here). The holds
  // gather here and reach the capture as one run when it renders the source or the run is full.
  void Write(uint8_t value, uint64_t now_clocks) {
    if (pending_ == kPendingHolds) HandOver();
    instants_[pending_] = now_clocks;
    levels_[pending_] = int32_t{latch_} - 0x80;
    ++pending_;
    latch_ = value;
  }
  uint8_t Read() const { return latch_; }
  AudioCapture::SourceId source() const { return source_; }

 private:
  static constexpr size_t kPendingHolds = 256;

  void HandOver() {
    capture_.Hold(source_, instants_.data(), levels_.data(), levels_.data(), pending_);
    pending_ = 0;
  }

  AudioCapture& capture_;
  AudioCapture::SourceId source_ = 0;
  // Mid-scale at power-on, so the first byte of silence makes no click.
  uint8_t latch_ = 0x80;
  // Holds not yet handed to the capture: each level up to its instant.
  std::array<uint64_t, kPendingHolds> instants_{};
  std::array<int32_t, kPendingHolds> levels_{};
  size_t pending_ = 0;
};

}  // namespace machine
