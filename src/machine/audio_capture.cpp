#include "machine/audio_capture.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "machine/constants.h"

namespace machine {

namespace {
// Low enough to keep every bass note, high enough to settle a start's step within a second.
constexpr double kDcCutoffHz = 7.0;
constexpr double kPi = 3.14159265358979323846;
}  // namespace

AudioCapture::AudioCapture(uint32_t rate_hz) : rate_hz_(rate_hz) {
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

void AudioCapture::Take(Area& area, size_t count, double scale, std::vector<double>& mix) {
  const size_t n = std::min(count, area.used);
  int64_t* frames = area.frames.data();
  for (size_t i = 0; i < n; ++i)
    mix[i] += static_cast<double>(frames[i]) * scale;
  // What lies beyond the finished frames moves to the front.
  const size_t kept = area.used > count ? area.used - count : 0;
  std::copy(frames + n, frames + n + kept, frames);
  std::fill(frames + kept, frames + area.used, 0);
  area.used = kept;
}

size_t AudioCapture::AddArea(Area& area, size_t index, uint64_t at, uint64_t to, uint64_t end,
                             int64_t level) const {
  int64_t* frames = area.frames.data();
  size_t capacity = area.frames.size();
  // A local copy: the stores into the frames could otherwise alias the member.
  const uint64_t frame_scale = frame_scale_;
  for (;;) {
    if (index >= capacity) {
      area.frames.resize(2 * index + 64, 0);
      frames = area.frames.data();
      capacity = area.frames.size();
    }
    if (to < end) break;
    frames[index] += level * static_cast<int64_t>(end - at);
    at = end;
    end += frame_scale;
    ++index;
  }
  frames[index] += level * static_cast<int64_t>(to - at);
  if (area.used <= index) area.used = index + 1;
  return index;
}

void AudioCapture::Hold(SourceId id, uint64_t to_clocks, int32_t left, int32_t right) {
  Source& source = sources_[id];
  if (to_clocks <= source.rendered_clocks) return;
  const uint64_t at = source.rendered_clocks * clock_scale_;
  const uint64_t to = to_clocks * clock_scale_;
  source.rendered_clocks = to_clocks;
  const uint64_t end = source.frame_end_scaled;
  const bool stereo = source.traits.stereo;
  if (stereo && !source.split && left != right) Split(source);
  if (left != 0 || (stereo && right != 0)) {
    source.heard = true;
    // Indices count from the first open frame.
    const size_t first = static_cast<size_t>(source.frame - base_frame_);
    const size_t last = AddArea(source.left, first, at, to, end, left);
    if (stereo && source.split) AddArea(source.right, first, at, to, end, right);
    source.frame += last - first;
    source.frame_end_scaled = end + (last - first) * frame_scale_;
    return;
  }
  // Silence adds nothing; only the position moves (stepping is cheaper than dividing for the
  // short holds of a DAC between writes).
  uint64_t frame = source.frame;
  uint64_t frame_end = end;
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

namespace {
// The position of a run of holds over the host frames: the next frame index and where it ends.
struct RunPosition {
  uint64_t rendered = 0;
  size_t index = 0;
  uint64_t end = 0;
  // One past the last frame that received area; 0 while none did.
  size_t used = 0;
};

// Adds each hold's level times its overlap to the frames it covers (the right side's only with
// kBothSides). The frames must already reach every hold's end.
template <bool kBothSides>
void AddHolds(RunPosition& p, const uint64_t* to_clocks, const int32_t* left, const int32_t* right,
              size_t count, uint64_t clock_scale, uint64_t frame_scale, int64_t* left_frames,
              int64_t* right_frames) {
  for (size_t i = 0; i < count; ++i) {
    if (to_clocks[i] <= p.rendered) continue;
    uint64_t at = p.rendered * clock_scale;
    const uint64_t to = to_clocks[i] * clock_scale;
    p.rendered = to_clocks[i];
    const int64_t l = left[i];
    const int64_t r = kBothSides ? right[i] : 0;
    if (l == 0 && r == 0) {
      // Silence adds nothing; only the position moves.
      while (to >= p.end) {
        ++p.index;
        p.end += frame_scale;
      }
      continue;
    }
    while (to >= p.end) {
      left_frames[p.index] += l * static_cast<int64_t>(p.end - at);
      if (kBothSides) right_frames[p.index] += r * static_cast<int64_t>(p.end - at);
      at = p.end;
      p.end += frame_scale;
      ++p.index;
    }
    left_frames[p.index] += l * static_cast<int64_t>(to - at);
    if (kBothSides) right_frames[p.index] += r * static_cast<int64_t>(to - at);
    p.used = p.index + 1;
  }
}
}  // namespace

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
  RunPosition p;
  p.rendered = source.rendered_clocks;
  p.end = source.frame_end_scaled;
  // Indices count from the first open frame.
  p.index = static_cast<size_t>(source.frame - base_frame_);
  // The frames grow once, to the last hold's frame, before the walk.
  uint64_t last_to = p.rendered;
  for (size_t i = 0; i < count; ++i)
    last_to = std::max(last_to, to_clocks[i]);
  const uint64_t last_scaled = last_to * clock_scale_;
  const size_t last_index =
      p.index + (last_scaled >= p.end ? (last_scaled - p.end) / frame_scale_ + 1 : 0);
  const size_t capacity = 2 * last_index + 64;
  if (last_index >= source.left.frames.size()) source.left.frames.resize(capacity, 0);
  if (both_sides && last_index >= source.right.frames.size()) {
    source.right.frames.resize(capacity, 0);
  }
  if (both_sides) {
    AddHolds<true>(p, to_clocks, left, right, count, clock_scale_, frame_scale_,
                   source.left.frames.data(), source.right.frames.data());
  } else {
    AddHolds<false>(p, to_clocks, left, right, count, clock_scale_, frame_scale_,
                    source.left.frames.data(), nullptr);
  }
  source.rendered_clocks = p.rendered;
  source.frame = base_frame_ + p.index;
  source.frame_end_scaled = p.end;
  if (p.used == 0) return;
  source.heard = true;
  source.left.used = std::max(source.left.used, p.used);
  if (both_sides) source.right.used = std::max(source.right.used, p.used);
}

void AudioCapture::Flush(uint64_t now_clocks) {
  for (SourceId id = 0; id < static_cast<SourceId>(sources_.size()); ++id) {
    Source& source = sources_[id];
    if (source.render) source.render(now_clocks);
    // A source that had nothing to say is silent up to now.
    Hold(id, now_clocks, 0);
  }
  const uint64_t frame_end = now_clocks * clock_scale_ / frame_scale_;
  if (frame_end > base_frame_) Finish(frame_end);
}

void AudioCapture::Split(Source& source) {
  source.right.frames = source.left.frames;
  source.right.used = source.left.used;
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
    const double scale = source.traits.gain / static_cast<double>(frame_scale_);
    const AudioSide side = source.traits.side;
    if (!source.traits.stereo && side == AudioSide::kBoth) {
      TakeSide(source, 0, count, scale, mono_);
      continue;
    }
    // A stereo source that stayed silent adds nothing and keeps the cheaper mono path.
    if (source.left.used == 0 && source.right.used == 0) continue;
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
