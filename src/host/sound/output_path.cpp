#include "host/sound/output_path.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace host {

namespace {

// The capture puts every source's full swing at 0.9 of full scale; the path puts it at
// kFullSwingDbfs. Below the swing lies room for what the DC removal and the analogue stages add
// to it: a swing held long enough for the DC removal to settle and then reversed comes out
// twice as large, and a filter's overshoot on top, so the devices' largest outputs reach 6.9 dB
// above the swing. At -8.5 dBFS none passes -1 dBTP under "hardware".
constexpr double kCaptureFullSwing = 0.9;
constexpr double kFullSwingDbfs = -8.5;
// Under --gain, the device's largest output stays this far below full scale.
constexpr double kUserGainPeakLimitDbtp = -1.0;

// The level table and the figures it comes from: tools/measure_levels.py, which renders the
// shipped songs (30 s each) through every device at every rate under "hardware", and four
// full-scale modules for the largest outputs (plus 0.5 dB). Matched brings each converter's
// (DAC and Sound Blaster) mean loudness over the songs to -19.4 LUFS, where no device's largest
// output passes -1 dBTP with no gain; they follow a song's loudness to within 0.5 LU of each
// other. The speaker (its pulse-width curve and the saturating sum of its two sides squeeze loud
// songs) and the FM card (its own voices) follow it only loosely, so theirs is the gain that
// keeps their largest distance from the converters' median smallest: 4.0 LU for the speaker and
// 2.3 LU for the FM card (docs/levels/ has every song's figures).
// device, matched gain dB at 8000 to 20000 Hz, largest output dBTP.
constexpr DeviceLevel kDeviceLevels[] = {
    {"Speaker", {4.2, 5.8, 6.3, 6.5, 6.7, 6.8, 6.6}, -9.5},
    {"AdLib", {9.5, 9.5, 9.5, 9.5, 9.5, 9.5, 9.6}, -10.7},
    {"DAC-Mono", {-0.1, -0.1, -0.1, 0.0, 0.0, 0.0, -0.1}, -1.7},
    {"SBlaster-Mono", {-0.3, -0.3, -0.3, -0.3, -0.3, -0.3, -0.3}, -1.2},
    {"DMA-SB-Mono", {-0.3, -0.3, -0.3, -0.2, -0.3, -0.3, -0.3}, -1.1},
    {"DAC-Stereo", {-2.9, -2.9, -2.9, -2.9, -2.9, -2.9, -2.9}, -1.7},
    {"Mix-DAC-Stereo", {-1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0}, -1.7},
    {"Mix2-DAC-Stereo", {-0.3, -0.3, -0.3, -0.3, -0.3, -0.3, -0.3}, -1.7},
    {"DAC-SB", {-3.0, -3.0, -3.0, -3.0, -3.0, -3.0, -3.0}, -1.2},
    {"Mix-DAC-SB", {-1.1, -1.1, -1.1, -1.1, -1.1, -1.1, -1.1}, -1.2},
    {"Mix2-DAC-SB", {-0.4, -0.4, -0.4, -0.4, -0.4, -0.4, -0.4}, -1.2},
    {"DMA-SB-Stereo", {-3.1, -3.1, -3.1, -3.1, -3.1, -3.1, -3.1}, -1.1},
    {"Mix-DMA-SB-Stereo", {-1.2, -1.2, -1.2, -1.2, -1.2, -1.2, -1.2}, -1.1},
    {"Mix2-DMA-SB-Stereo", {-0.5, -0.5, -0.5, -0.5, -0.5, -0.5, -0.6}, -1.1},
};

double DbToGain(double db) {
  return std::pow(10.0, db / 20.0);
}

// The conversions work in groups of the dither's width.
constexpr size_t kGroup = TpdfDither::kLanes;

// One group of samples (full scale at +-1, times `scale`) rounded to 16-bit steps after the
// dither, in float and without branches, so that the loop becomes vector operations. A sample
// past the range is held at its edge and counted; digital silence stays silent. Returns the
// count of held samples.
int32_t ToSteps(const float* samples, const float* dither, float scale, int16_t* steps) {
  int32_t clamped = 0;
  for (size_t lane = 0; lane < kGroup; ++lane) {
    const float sample = samples[lane];
    const float exact = sample * scale + dither[lane] + 0.5f;
    clamped += (exact >= 32768.0f ? 1 : 0) + (exact < -32768.0f ? 1 : 0);
    const float held = std::min(std::max(exact, -32768.0f), 32767.0f);
    // Rounded down: truncated toward zero, then one less where that went up.
    int32_t step = static_cast<int32_t>(held);
    step -= static_cast<float>(step) > held ? 1 : 0;
    steps[lane] = static_cast<int16_t>(sample == 0.0f ? 0 : step);
  }
  return clamped;
}

}  // namespace

std::optional<LevelMode> LevelModeByName(std::string_view name) {
  if (name == "matched") return LevelMode::kMatched;
  if (name == "hardware") return LevelMode::kHardware;
  return std::nullopt;
}

size_t LevelRateColumn(uint32_t mix_rate_hz) {
  size_t nearest = 0;
  for (size_t column = 1; column < kLevelRatesHz.size(); ++column) {
    const auto distance = [&](size_t c) {
      return std::abs(static_cast<int64_t>(kLevelRatesHz[c]) - static_cast<int64_t>(mix_rate_hz));
    };
    if (distance(column) < distance(nearest)) nearest = column;
  }
  return nearest;
}

const DeviceLevel* FindDeviceLevel(std::string_view device) {
  for (const DeviceLevel& level : kDeviceLevels) {
    if (device == level.device) return &level;
  }
  return nullptr;
}

void OutputPath::SetDevice(std::string_view device) {
  device_ = device;
  UpdateGain();
}

void OutputPath::SetMode(LevelMode mode) {
  mode_ = mode;
  UpdateGain();
}

void OutputPath::SetMixRate(uint32_t mix_rate_hz) {
  mix_rate_hz_ = mix_rate_hz;
  UpdateGain();
}

void OutputPath::FollowSelections(output::DeviceRegistry& registry, const uint16_t& mix_rate_hz) {
  followed_mix_rate_hz_ = &mix_rate_hz;
  selections_ = registry.device_selected.Subscribe(
      [this](const output::OutputDevice& device) { SetDevice(device.Name()); });
}

void OutputPath::CatchUpMixRate() {
  if (followed_mix_rate_hz_ != nullptr && *followed_mix_rate_hz_ != mix_rate_hz_)
    SetMixRate(*followed_mix_rate_hz_);
}

double OutputPath::SetUserGainDb(double db) {
  wanted_user_gain_db_ = std::clamp(db, kLowestUserGainDb, kHighestUserGainDb);
  UpdateGain();
  return user_gain_db_;
}

double OutputPath::UserGainCeilingDb() const {
  const DeviceLevel* level = FindDeviceLevel(device_);
  if (level == nullptr) return kHighestUserGainDb;
  const double ceiling = kUserGainPeakLimitDbtp - (level->largest_output_dbtp + device_gain_db_);
  return std::clamp(ceiling, kLowestUserGainDb, kHighestUserGainDb);
}

void OutputPath::UpdateGain() {
  const DeviceLevel* level = FindDeviceLevel(device_);
  device_gain_db_ = mode_ == LevelMode::kMatched && level != nullptr
                        ? level->matched_gain_db[LevelRateColumn(mix_rate_hz_)]
                        : 0;
  user_gain_db_ = std::min(wanted_user_gain_db_, UserGainCeilingDb());
  const double headroom = DbToGain(kFullSwingDbfs) / kCaptureFullSwing;
  gain_ = static_cast<float>(headroom * DbToGain(device_gain_db_ + user_gain_db_));
}

const float* OutputPath::ToFloat(const float* frames, size_t frame_count) {
  CatchUpMixRate();
  const size_t samples = frame_count * 2;
  floats_.resize(samples);
  const float gain = gain_;
  float* out = floats_.data();
  // Whole groups in a loop of fixed length, which the compiler turns into vector operations;
  // each group is computed apart before it is stored, so the stores cannot touch its inputs.
  size_t i = 0;
  for (; i + kGroup <= samples; i += kGroup) {
    std::array<float, kGroup> group;
    for (size_t lane = 0; lane < kGroup; ++lane)
      group[lane] = frames[i + lane] * gain;
    std::copy(group.begin(), group.end(), out + i);
  }
  for (; i < samples; ++i)
    out[i] = frames[i] * gain;
  return out;
}

void OutputPath::DrawDither(size_t count) {
  if (dither_.size() - dither_next_ >= count) return;
  dither_.erase(dither_.begin(), dither_.begin() + static_cast<ptrdiff_t>(dither_next_));
  dither_next_ = 0;
  const size_t kept = dither_.size();
  const size_t groups = (count - kept + kGroup - 1) / kGroup;
  dither_.resize(kept + groups * kGroup);
  for (size_t group = 0; group < groups; ++group)
    dither_generator_.DrawGroup(dither_.data() + kept + group * kGroup);
}

const int16_t* OutputPath::ToPcm16(const float* frames, size_t frame_count) {
  CatchUpMixRate();
  const size_t samples = frame_count * 2;
  pcm16_.resize(samples);
  int16_t* out = pcm16_.data();
  // The dither decorrelates the rounding error from the music; one value goes to every sample,
  // silent or not, so that the sequence depends neither on the sound nor on the calls' sizes.
  // The last part group reads a whole group of values but takes only its own.
  DrawDither((samples + kGroup - 1) / kGroup * kGroup);
  const float* dither = dither_.data() + dither_next_;
  const float scale = gain_ * 32767.0f;
  int32_t clamped = 0;
  size_t i = 0;
  for (; i + kGroup <= samples; i += kGroup)
    clamped += ToSteps(frames + i, dither + i, scale, out + i);
  if (i < samples) {
    // The rest through a whole group padded with silence, which stays silent and never clamps.
    std::array<float, kGroup> rest{};
    std::copy(frames + i, frames + samples, rest.begin());
    std::array<int16_t, kGroup> steps{};
    clamped += ToSteps(rest.data(), dither + i, scale, steps.data());
    std::copy(steps.begin(), steps.begin() + static_cast<ptrdiff_t>(samples - i), out + i);
  }
  dither_next_ += samples;
  clamped_samples_ += static_cast<uint64_t>(clamped);
  return out;
}

void ReportGainLimit(OutputPath& path) {
  path.CatchUpMixRate();
  if (path.user_gain_db() >= path.wanted_user_gain_db()) return;
  std::fprintf(stderr,
               "harpsbells: --gain %+.1f dB would clip \"%s\" (its largest output would "
               "pass -1 dBTP); playing it at %+.1f dB\n",
               path.wanted_user_gain_db(), path.device().c_str(), path.user_gain_db());
}

}  // namespace host
