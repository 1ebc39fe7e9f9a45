#pragma once
// Integrated loudness (LUFS, K-weighted and gated as EBU R 128 and ITU-R BS.1770 ask) and true
// peak (dBTP) of interleaved stereo frames: the loudness measured with libebur128, the true peak
// with the project's own meter, which skips stretches that cannot raise it.
#include <cstddef>
#include <cstdint>

#include "host/sound/true_peak_meter.h"

namespace host {

class LoudnessMeter {
 public:
  explicit LoudnessMeter(uint32_t rate_hz);
  ~LoudnessMeter();
  LoudnessMeter(const LoudnessMeter&) = delete;
  LoudnessMeter& operator=(const LoudnessMeter&) = delete;

  void Add(const float* frames, size_t frame_count);
  // -infinity for silence or a stretch shorter than one gating block (400 ms).
  double IntegratedLufs() const;
  // The higher of the two sides, in dB against full scale; -infinity for silence.
  double TruePeakDbtp() const;

 private:
  // libebur128's state (ebur128_state), kept opaque so that only the meter sees its header.
  void* state_ = nullptr;
  TruePeakMeter true_peak_;
};

}  // namespace host
