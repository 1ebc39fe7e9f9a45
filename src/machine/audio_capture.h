#pragma once
// The sound the emulated PC makes, as the host hears it. Every source is a level that steps at
// exact input-clock instants; the capture samples each level at the host's sample instants (in
// integers, so silence stays exact zeros) and adds to every step a band-limited correction (the
// windowed-sinc step less the plain one, band_limited_step.h), so that nothing above the host's
// Nyquist folds back. It mixes the sources to stereo with a fixed gain each, removes DC and hands
// finished frames to the host, kStepTaps / 2 host samples (0.5 ms) after their instants. Time
// stays in input clocks; host samples appear only here, with integer boundaries on a common scale.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machine/analog_stage.h"
#include "machine/band_limited_step.h"

namespace machine {

inline constexpr uint32_t kHostSampleRateHz = 48000;
// A host frame is heard this many frames after its sample instant: the band-limited steps reach
// half their length ahead of their instants.
inline constexpr size_t kCaptureDelayFrames = kStepTaps / 2;

// The host sides a source is cabled to: a stereo source's two channels meet on one side when
// it is cabled to that side alone.
enum class AudioSide { kBoth, kLeft, kRight };

// Where a source's level sits on the host's full scale.
struct AudioSourceTraits {
  std::string name;
  // Output value (1.0 = full scale) per unit of the source's level.
  double gain = 1.0;
  bool stereo = false;
  // The analogue stage between the source and the listener, or nothing for a plain line.
  const AnalogPreset* analog_stage = nullptr;
  AudioSide side = AudioSide::kBoth;
};

class AudioCapture {
 public:
  using SourceId = int;
  // Renders the source up to the given time by calling Hold.
  using RenderFn = std::function<void(uint64_t to_clocks)>;
  // Finished frames: interleaved left and right, full scale at +-1.
  using SinkFn = std::function<void(const float* frames, size_t frame_count)>;

  explicit AudioCapture(uint32_t rate_hz = kHostSampleRateHz);
  AudioCapture(const AudioCapture&) = delete;
  AudioCapture& operator=(const AudioCapture&) = delete;

  uint32_t rate_hz() const { return rate_hz_; }

  SourceId AddSource(const AudioSourceTraits& traits, RenderFn render);
  // The source's level from where it was rendered to up to `to_clocks`.
  void Hold(SourceId source, uint64_t to_clocks, int32_t level) {
    Hold(source, to_clocks, level, level);
  }
  void Hold(SourceId source, uint64_t to_clocks, int32_t left, int32_t right);
  // Holds left[i] and right[i] up to to_clocks[i] for each i in turn, as `count` calls would.
  void Hold(SourceId source, const uint64_t* to_clocks, const int32_t* left, const int32_t* right,
            size_t count);
  uint64_t RenderedClocks(SourceId source) const { return sources_[source].rendered_clocks; }
  // Re-cables a source; takes effect from the next finished frame.
  void SetSide(SourceId source, AudioSide side) { sources_[source].traits.side = side; }

  // Renders every source up to `now_clocks` and passes every host frame that is complete by then
  // to the sink (or drops it without a sink).
  void Flush(uint64_t now_clocks);
  void set_sink(SinkFn sink) { sink_ = std::move(sink); }
  // Without DC removal the frames are the sources' band-limited levels (for measuring them).
  void set_dc_removal(bool enabled) { dc_removal_ = enabled; }
  // Fast forward: the sources keep their time and levels, but no steps are made and no frames
  // are finished or handed on (a replay whose sound nobody hears). Turned off at a flush, each
  // source goes on from the level it holds as though it had held it for ever, and the analogue
  // stages and the DC removal start from rest: the frames then differ from a straight run's until
  // the band-limited steps and the filters have settled, in well under a second.
  void set_fast_forward(bool enabled);
  bool fast_forward() const { return fast_forward_; }
  // Off, every source is heard as a plain line: the band-limited levels, mixed.
  void set_analog_stages(bool enabled) { analog_stages_ = enabled; }
  bool analog_stages() const { return analog_stages_; }
  // Switches a source's analogue stage at `now_clocks` (a card's filter under program control):
  // what came before is finished through the old one, which then starts from rest.
  void SetAnalogStage(SourceId source, const AnalogPreset* preset, uint64_t now_clocks);
  const AnalogPreset* AnalogStage(SourceId source) const {
    return sources_[source].traits.analog_stage;
  }

 private:
  // One side of a source, per open host frame from base_frame_ on: the changes of its plain
  // stepped level (in the source's units) and the band-limited corrections. Frames past `used`
  // hold neither; the vectors only grow.
  struct Steps {
    std::vector<int64_t> changes;
    std::vector<double> corrections;
    size_t used = 0;
    // The plain level at the last frame handed on, and the level held at the rendered position.
    int64_t taken_level = 0;
    int64_t held_level = 0;
  };
  struct Source {
    AudioSourceTraits traits;
    RenderFn render;
    uint64_t rendered_clocks = 0;
    // The host frame that holds the rendered position, and where it ends in scaled units.
    uint64_t frame = 0;
    uint64_t frame_end_scaled = 0;
    Steps left;
    Steps right;
    // Left and right (the right only for a stereo source); built from the preset.
    std::unique_ptr<AnalogFilter> stage[2];
    // The source has held a level other than zero: until then its stage has nothing to do.
    bool heard = false;
    // A stereo source's right side has its own steps and stage. Until its sides first differ,
    // the left carries both: the right would only repeat the same sums.
    bool split = false;
  };
  // Moves `steps` to `level` at `at` (scaled units), inside the frame at `index` (from the first
  // open frame) that ends at `end`: the plain step and its band-limited correction.
  void AddStep(Steps& steps, size_t index, uint64_t at, uint64_t end, int64_t level) const;
  // Adds the first `count` frames of `steps`, scaled, to `mix`, and drops them.
  static void Take(Steps& steps, size_t count, double scale, std::vector<double>& mix);
  static bool Quiet(const Steps& steps) { return steps.used == 0 && steps.taken_level == 0; }
  // The source's position moved on to `to` (scaled units).
  void MoveTo(Source& source, uint64_t to) const;
  // One hold, the sides already split or not.
  void HoldSplit(Source& source, uint64_t to_clocks, int32_t left, int32_t right, bool both_sides);
  // A hold's levels while fast-forwarded: no step is made, the source is heard if they moved.
  void FollowLevels(Source& source, int32_t left, int32_t right, bool both_sides);
  // A run of holds while fast-forwarded: only the source's time, levels and frame move.
  void FollowFastForwarded(Source& source, const uint64_t* to_clocks, const int32_t* left,
                           const int32_t* right, size_t count, bool both_sides);
  // Take through the source's analogue stage of that side, when it has one and stages are on.
  void TakeSide(Source& source, int side, size_t count, double scale, std::vector<double>& mix);
  void BuildStage(Source& source);
  // Gives the right side of a stereo source that has been carried as one side its own copy.
  static void Split(Source& source);
  // The side holds its level from here on, with no steps open.
  static void Settle(Steps& steps);
  // What one side of a source adds to the mix, into staged_, and dropped from the area.
  const std::vector<double>& TakeContribution(Source& source, int side, size_t count, double scale);
  void Finish(uint64_t frame_end);
  // A stereo side plus the mono sum, in place.
  const std::vector<double>& AddSides(int side, size_t count);
  // DC removal of one side into filtered_.
  void Filter(const std::vector<double>& in, size_t count, int side);

  uint32_t rate_hz_;
  const BandLimitedStep& step_table_;
  // One input clock is clock_scale_ units and one host frame frame_scale_ units: the clock rate
  // and the host rate divided by their greatest common divisor, so every boundary is an integer.
  uint64_t clock_scale_ = 0;
  uint64_t frame_scale_ = 0;
  std::vector<Source> sources_;
  uint64_t base_frame_ = 0;
  SinkFn sink_;
  std::vector<float> out_;
  // Mono sources' sum, and the stereo sources' sides.
  std::vector<double> mono_;
  std::vector<double> sides_[2];
  std::vector<double> filtered_;
  std::vector<double> staged_;
  bool analog_stages_ = true;
  bool fast_forward_ = false;
  // DC removal: one pole at about 7.6 Hz on each side.
  bool dc_removal_ = true;
  double dc_coefficient_ = 0;
  double previous_in_[2] = {0, 0};
  double previous_out_[2] = {0, 0};
};

}  // namespace machine
