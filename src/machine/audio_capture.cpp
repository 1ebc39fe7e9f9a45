#include "machine/audio_capture.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "machine/band_limited_step.h"
#include "machine/constants.h"

namespace machine {

namespace {
// Low enough to keep every bass note, high enough to settle a start's step within a second.
constexpr double kDcCutoffHz = 7.0;
constexpr double kPi = 3.14159265358979323846;
// Adds `a` times the lower row plus `b` times the way to the upper one. The rows and the frames
// never overlap: said so, the compiler adds the taps in vector registers.
void AddTaps(double* __restrict out, const double* __restrict lower, const double* __restrict upper,
             double a, double b) {
  for (size_t i = 0; i < kStepTaps; ++i)
    out[i] += a * lower[i] + b * (upper[i] - lower[i]);
}

}  // namespace

AudioCapture::AudioCapture(uint32_t rate_hz)
    : rate_hz_(rate_hz), step_table_(TheBandLimitedStep()) {
  const uint64_t divisor = std::gcd(uint64_t{kPitClockHz}, uint64_t{rate_hz});
  clock_scale_ = rate_hz / divisor;
  frame_scale_ = kPitClockHz / divisor;
  dc_coefficient_ = std::exp(-2.0 * kPi * kDcCutoffHz / rate_hz);
}

AudioCapture::SourceId AudioCapture::AddSource(const AudioSourceTraits& traits, RenderFn render) {
  Source source;
  source.traits = traits;
  source.render = std::move(render);
  source.frame_end_scaled = frame_scale_;
  BuildStage(source);
  sources_.push_back(std::move(source));
  return static_cast<SourceId>(sources_.size() - 1);
}

void AudioCapture::BuildStage(Source& source) {
  for (auto& stage : source.stage)
    stage.reset();
  if (source.traits.analog_stage == nullptr) return;
  source.stage[0] = std::make_unique<AnalogFilter>(*source.traits.analog_stage, rate_hz_);
  if (source.traits.stereo) {
    source.stage[1] = std::make_unique<AnalogFilter>(*source.traits.analog_stage, rate_hz_);
  }
}

void AudioCapture::SetAnalogStage(SourceId id, const AnalogPreset* preset, uint64_t now_clocks) {
  if (sources_[id].traits.analog_stage == preset) return;
  Flush(now_clocks);
  sources_[id].traits.analog_stage = preset;
  BuildStage(sources_[id]);
}

void AudioCapture::Take(Steps& steps, size_t count, double scale, std::vector<double>& mix) {
  const size_t n = std::min(count, steps.used);
  int64_t* changes = steps.changes.data();
  double* corrections = steps.corrections.data();
  int64_t level = steps.taken_level;
  for (size_t i = 0; i < n; ++i) {
    level += changes[i];
    mix[i] += (static_cast<double>(level) + corrections[i]) * scale;
  }
  if (level != 0) {
    for (size_t i = n; i < count; ++i)
      mix[i] += static_cast<double>(level) * scale;
  }
  steps.taken_level = level;
  // What lies beyond the finished frames moves to the front.
  const size_t kept = steps.used > count ? steps.used - count : 0;
  std::copy(changes + n, changes + n + kept, changes);
  std::fill(changes + kept, changes + steps.used, 0);
  std::copy(corrections + n, corrections + n + kept, corrections);
  std::fill(corrections + kept, corrections + steps.used, 0.0);
  steps.used = kept;
}

void AudioCapture::AddStep(Steps& steps, size_t index, uint64_t at, uint64_t end,
                           int64_t level) const {
  const int64_t delta = level - steps.held_level;
  steps.held_level = level;
  // The first host sample instant at or after the step: the start of its frame when the step
  // lies on it, else the next frame's start; `to_sample` scaled units away.
  uint64_t to_sample = end - at;
  size_t first = index + 1;
  if (to_sample == frame_scale_) {
    to_sample = 0;
    first = index;
  }
  // Frames are heard kStepTaps / 2 after their sample instants: the correction reaches from
  // kStepTaps / 2 samples before the step to as many after, the plain level changes halfway.
  const size_t size = first + kStepTaps;
  if (size > steps.changes.size()) {
    steps.changes.resize(2 * size + 64, 0);
    steps.corrections.resize(2 * size + 64, 0.0);
  }
  steps.changes[first + kStepTaps / 2] += delta;
  // The table's row below the step's phase and the fraction of the way to the next, exactly.
  const uint64_t phase = to_sample * kStepPhases;
  const uint64_t row = phase / frame_scale_;
  const double fraction =
      static_cast<double>(phase - row * frame_scale_) / static_cast<double>(frame_scale_);
  const double* lower = step_table_.residual.data() + row * kStepTaps;
  const double a = static_cast<double>(delta);
  AddTaps(steps.corrections.data() + first, lower, lower + kStepTaps, a, a * fraction);
  steps.used = std::max(steps.used, size);
}

void AudioCapture::MoveTo(Source& source, uint64_t to) const {
  uint64_t frame = source.frame;
  uint64_t frame_end = source.frame_end_scaled;
  // Stepping is cheaper than dividing for the short holds of a DAC between writes.
  if (to >= frame_end + 4 * frame_scale_) {
    const uint64_t crossed = (to - frame_end) / frame_scale_ + 1;
    frame += crossed;
    frame_end += crossed * frame_scale_;
  }
  while (to >= frame_end) {
    ++frame;
    frame_end += frame_scale_;
  }
  source.frame = frame;
  source.frame_end_scaled = frame_end;
}

void AudioCapture::HoldSplit(Source& source, uint64_t to_clocks, int32_t left, int32_t right,
                             bool both_sides) {
  if (to_clocks <= source.rendered_clocks) return;
  const uint64_t at = source.rendered_clocks * clock_scale_;
  source.rendered_clocks = to_clocks;
  // Indices count from the first open frame.
  const size_t index = static_cast<size_t>(source.frame - base_frame_);
  if (fast_forward_) {
    FollowLevels(source, left, right, both_sides);
  } else {
    if (left != source.left.held_level) {
      AddStep(source.left, index, at, source.frame_end_scaled, left);
      source.heard = true;
    }
    if (both_sides && right != source.right.held_level) {
      AddStep(source.right, index, at, source.frame_end_scaled, right);
      source.heard = true;
    }
  }
  MoveTo(source, to_clocks * clock_scale_);
}

void AudioCapture::Hold(SourceId id, uint64_t to_clocks, int32_t left, int32_t right) {
  Source& source = sources_[id];
  const bool stereo = source.traits.stereo;
  if (stereo && !source.split && left != right) Split(source);
  HoldSplit(source, to_clocks, left, right, stereo && source.split);
}

void AudioCapture::Hold(SourceId id, const uint64_t* to_clocks, const int32_t* left,
                        const int32_t* right, size_t count) {
  Source& source = sources_[id];
  const bool stereo = source.traits.stereo;
  if (stereo && !source.split) {
    for (size_t i = 0; i < count; ++i) {
      if (left[i] != right[i]) {
        Split(source);
        break;
      }
    }
  }
  const bool both_sides = stereo && source.split;
  if (fast_forward_) {
    FollowFastForwarded(source, to_clocks, left, right, count, both_sides);
    return;
  }
  for (size_t i = 0; i < count; ++i)
    HoldSplit(source, to_clocks[i], left[i], right[i], both_sides);
}

void AudioCapture::FollowLevels(Source& source, int32_t left, int32_t right, bool both_sides) {
  if (left != source.left.held_level || (both_sides && right != source.right.held_level))
    source.heard = true;
  source.left.held_level = left;
  if (both_sides) source.right.held_level = right;
}

void AudioCapture::FollowFastForwarded(Source& source, const uint64_t* to_clocks,
                                       const int32_t* left, const int32_t* right, size_t count,
                                       bool both_sides) {
  // As HoldSplit takes each hold fast-forwarded, with the frames followed once at the end.
  const uint64_t from_clocks = source.rendered_clocks;
  for (size_t i = 0; i < count; ++i) {
    if (to_clocks[i] <= source.rendered_clocks) continue;
    source.rendered_clocks = to_clocks[i];
    FollowLevels(source, left[i], right[i], both_sides);
  }
  if (source.rendered_clocks > from_clocks) MoveTo(source, source.rendered_clocks * clock_scale_);
}

void AudioCapture::Flush(uint64_t now_clocks) {
  for (SourceId id = 0; id < static_cast<SourceId>(sources_.size()); ++id) {
    Source& source = sources_[id];
    if (source.render) source.render(now_clocks);
    // A source that had nothing to say is silent up to now.
    Hold(id, now_clocks, 0);
  }
  const uint64_t frame_end = now_clocks * clock_scale_ / frame_scale_;
  if (frame_end <= base_frame_) return;
  if (fast_forward_) {
    base_frame_ = frame_end;
  } else {
    Finish(frame_end);
  }
}

void AudioCapture::set_fast_forward(bool enabled) {
  if (fast_forward_ == enabled) return;
  fast_forward_ = enabled;
  if (enabled) return;
  for (Source& source : sources_) {
    Settle(source.left);
    Settle(source.right);
    for (auto& stage : source.stage) {
      if (stage) stage->Reset();
    }
  }
  for (int side = 0; side < 2; ++side)
    previous_in_[side] = previous_out_[side] = 0;
}

void AudioCapture::Settle(Steps& steps) {
  std::fill(steps.changes.begin(), steps.changes.end(), 0);
  std::fill(steps.corrections.begin(), steps.corrections.end(), 0.0);
  steps.used = 0;
  steps.taken_level = steps.held_level;
}

void AudioCapture::Split(Source& source) {
  source.right = source.left;
  if (source.stage[0] && source.stage[1]) *source.stage[1] = *source.stage[0];
  source.split = true;
}

const std::vector<double>& AudioCapture::TakeContribution(Source& source, int side, size_t count,
                                                          double scale) {
  staged_.assign(count, 0.0);
  Take(side == 0 ? source.left : source.right, count, scale, staged_);
  AnalogFilter* stage = source.stage[side].get();
  if (analog_stages_ && stage != nullptr && source.heard) stage->Process(staged_.data(), count);
  return staged_;
}

void AudioCapture::TakeSide(Source& source, int side, size_t count, double scale,
                            std::vector<double>& mix) {
  AnalogFilter* stage = source.stage[side].get();
  if (!analog_stages_ || stage == nullptr || !source.heard) {
    Take(side == 0 ? source.left : source.right, count, scale, mix);
    return;
  }
  const std::vector<double>& staged = TakeContribution(source, side, count, scale);
  for (size_t i = 0; i < count; ++i)
    mix[i] += staged[i];
}

const std::vector<double>& AudioCapture::AddSides(int side, size_t count) {
  std::vector<double>& sum = sides_[side];
  for (size_t i = 0; i < count; ++i)
    sum[i] += mono_[i];
  return sum;
}

void AudioCapture::Filter(const std::vector<double>& in, size_t count, int side) {
  // y[n] = a y[n-1] + a (x[n] - x[n-1]), taken two frames at a time so that the chain from one
  // output to the next is a single multiply and add per pair.
  const double a = dc_coefficient_;
  const double a2 = a * a;
  filtered_.resize(count);
  double previous_in = previous_in_[side];
  double previous_out = previous_out_[side];
  size_t i = 0;
  for (; i + 1 < count; i += 2) {
    const double d0 = a * (in[i] - previous_in);
    const double d1 = a * (in[i + 1] - in[i]);
    filtered_[i] = a * previous_out + d0;
    previous_out = a2 * previous_out + (a * d0 + d1);
    filtered_[i + 1] = previous_out;
    previous_in = in[i + 1];
  }
  if (i < count) {
    previous_out = a * previous_out + a * (in[i] - previous_in);
    filtered_[i] = previous_out;
    previous_in = in[i];
  }
  previous_in_[side] = previous_in;
  previous_out_[side] = previous_out;
}

void AudioCapture::Finish(uint64_t frame_end) {
  const size_t count = static_cast<size_t>(frame_end - base_frame_);
  mono_.assign(count, 0.0);
  bool has_stereo = false;
  // Nothing has yet reached one side only. Meanwhile the left sums carry both sides: the right
  // gets its copy when they part.
  bool sides_equal = true;
  auto part_sides = [&] {
    if (sides_equal) sides_[1] = sides_[0];
    sides_equal = false;
  };
  for (Source& source : sources_) {
    const double scale = source.traits.gain;
    const AudioSide side = source.traits.side;
    if (!source.traits.stereo && side == AudioSide::kBoth) {
      TakeSide(source, 0, count, scale, mono_);
      continue;
    }
    // A stereo source that stayed silent adds nothing and keeps the cheaper mono path.
    if (Quiet(source.left) && Quiet(source.right)) continue;
    if (!has_stereo) {
      sides_[0].assign(count, 0.0);
      has_stereo = true;
    }
    if (source.traits.stereo && !source.split) {
      // The left side carries both: its contribution goes where the two sides would.
      const bool one_side = side != AudioSide::kBoth;
      if (one_side) part_sides();
      const std::vector<double>& both =
          TakeContribution(source, 0, count, one_side ? scale / 2 : scale);
      std::vector<double>& first = sides_[side == AudioSide::kRight ? 1 : 0];
      for (size_t i = 0; i < count; ++i)
        first[i] += both[i];
      if (sides_equal) continue;
      std::vector<double>& second = sides_[side == AudioSide::kLeft ? 0 : 1];
      for (size_t i = 0; i < count; ++i)
        second[i] += both[i];
      continue;
    }
    part_sides();
    if (side == AudioSide::kBoth) {
      TakeSide(source, 0, count, scale, sides_[0]);
      TakeSide(source, 1, count, scale, sides_[1]);
      continue;
    }
    // Cabled to one side: a stereo source's channels are averaged there.
    std::vector<double>& to = sides_[side == AudioSide::kLeft ? 0 : 1];
    if (source.traits.stereo) {
      TakeSide(source, 0, count, scale / 2, to);
      TakeSide(source, 1, count, scale / 2, to);
    } else {
      TakeSide(source, 0, count, scale, to);
    }
  }
  // The filter runs with or without a listener, so one attached later hears no step.
  out_.resize(count * 2);
  const bool same_sides =
      sides_equal && previous_in_[0] == previous_in_[1] && previous_out_[0] == previous_out_[1];
  if (has_stereo && !same_sides) part_sides();
  for (int side = 0; side < (same_sides ? 1 : 2); ++side) {
    const std::vector<double>& in = has_stereo ? AddSides(side, count) : mono_;
    Filter(in, count, side);
    const std::vector<double>& heard = dc_removal_ ? filtered_ : in;
    if (same_sides) {
      for (size_t i = 0; i < count; ++i)
        out_[i * 2] = out_[i * 2 + 1] = static_cast<float>(heard[i]);
    } else {
      for (size_t i = 0; i < count; ++i)
        out_[i * 2 + side] = static_cast<float>(heard[i]);
    }
  }
  if (same_sides) {
    previous_in_[1] = previous_in_[0];
    previous_out_[1] = previous_out_[0];
  }
  if (sink_) sink_(out_.data(), count);
  base_frame_ = frame_end;
}

}  // namespace machine
