#pragma once
// An 8-bit DAC on a parallel port's data lines (LPT1 at 378h, LPT2 at 278h): the byte written
// last is the level, held until the next write. Reading the data register gives the latch back.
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

  // The old level up to now, then the new one (inline: every timer tick writes here).
  void Write(uint8_t value, uint64_t now_clocks) {
    capture_.Hold(source_, now_clocks, int32_t{latch_} - 0x80);
    latch_ = value;
  }
  uint8_t Read() const { return latch_; }
  AudioCapture::SourceId source() const { return source_; }

 private:
  AudioCapture& capture_;
  AudioCapture::SourceId source_ = 0;
  // Mid-scale at power-on, so the first byte of silence makes no click.
  uint8_t latch_ = 0x80;
};

}  // namespace machine
