#pragma once
// The true peak of interleaved stereo frames: the highest magnitude of the signal oversampled
// four times (ITU-R BS.1770), over both sides.
#include <array>
#include <cstddef>
#include <vector>

namespace host {

class TruePeakMeter {
 public:
  void Add(const float* frames, size_t frame_count);
  // Linear, 1.0 = full scale; 0 for silence.
  double Highest() const { return highest_; }

 private:
  // The interpolator reaches this many input samples back.
  static constexpr size_t kReach = 12;

  void AddSide(size_t side, const float* frames, size_t frame_count);
  void MeasureStretch(size_t side, const float* window, size_t count);

  std::array<std::array<float, kReach>, 2> history_{};
  // The largest magnitude among at least the side's last kReach samples.
  std::array<float, 2> recent_largest_{};
  std::vector<float> window_;
  double highest_ = 0;
};

}  // namespace host
