#pragma once
// Integrated loudness (LUFS, K-weighted and gated as ITU-R BS.1770-4 and EBU R 128 ask) and true
// peak (dBTP) of interleaved stereo frames. The K-weighting runs on both sides at once, and each
// frame's energy is added once, into its 100 ms quarter of the 400 ms gating blocks.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/sound/true_peak_meter.h"

namespace host {

class LoudnessMeter {
 public:
  explicit LoudnessMeter(uint32_t rate_hz);

  void Add(const float* frames, size_t frame_count);
  // -infinity for silence or a stretch shorter than one gating block (400 ms).
  double IntegratedLufs() const;
  // The higher of the two sides, in dB against full scale; -infinity for silence.
  double TruePeakDbtp() const;

 private:
  // One second-order section: b0 + b1 z^-1 + b2 z^-2 over 1 + a1 z^-1 + a2 z^-2.
  struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  };
  // One side's K-weighting: the shelf's and the high pass's last two inputs and outputs.
  struct SideFilter {
    double shelf_in1 = 0, shelf_in2 = 0, shelf_out1 = 0, shelf_out2 = 0;
    double pass_out1 = 0, pass_out2 = 0;
    bool operator==(const SideFilter&) const = default;
  };

  static double WeightedSquare(double x, const Biquad& s, const Biquad& h, SideFilter& f);
  // Filters `count` frames (at most one quarter's remainder) and adds their energy.
  void AddToQuarter(const float* frames, size_t count);
  // A mono sound (equal sides, and filters in equal states) needs one side's filter, its energy
  // counted twice. Filters frames up to the first whose sides differ; returns how many.
  size_t AddEqualSides(const float* frames, size_t count);
  void FinishQuarter();

  Biquad shelf_;
  Biquad high_pass_;
  std::array<SideFilter, 2> sides_{};
  // 100 ms of frames: a quarter of a gating block, and the step between blocks.
  size_t quarter_frames_;
  size_t frames_in_quarter_ = 0;
  // Both sides' sums of the K-weighted squares, in the quarter under way and the last three.
  double quarter_energy_ = 0;
  std::array<double, 3> last_quarters_{};
  size_t quarters_ = 0;
  // The mean square (both sides summed) of every gating block so far.
  std::vector<double> block_energies_;
  TruePeakMeter true_peak_;
};

}  // namespace host
