#include "host/sound/output_path.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace host {

namespace {

// The capture puts every source's full swing at 0.9 of full scale; the path puts it at -6 dBFS,
// which leaves room below -1 dBFS for what the analogue stages and the DC removal add to a
// device's own saturation (the loudest shipped song reaches -2.7 dBTP through "DMA-SB-Stereo").
constexpr double kCaptureFullSwing = 0.9;
constexpr double kFullSwingDbfs = -6.0;
// Under --gain, the loudest measured song of a device stays this far below full scale.
constexpr double kUserGainPeakLimitDbtp = -1.0;

// The level table, measured with `render --device all --level hardware --seconds 30` at 10000
// and 20000 Hz on the nine shipped songs, Sound Blaster 16, the full swing at -6 dBFS. Matched
// gives each device the gain that brings it, averaged over the songs, onto the songs' loudness
// through all devices, placed at -19.4 LUFS: low enough that the loudest song's true peak stays
// below -1 dBTP through every device (-1.4 dBTP through "DMA-SB-Stereo"). The speaker's and the
// FM card's loudness follow a song less closely than the DACs' do, so one fixed gain leaves up to
// 5.3 LU between devices on a song (AnarchyMenu1, tecnoballz); the rest lie within 4 LU.
// device, matched gain dB, hardware mean LUFS, hardware highest dBTP; the songs' LUFS range.
constexpr DeviceLevel kDeviceLevels[] = {
    {"Speaker", 4.7, -24.1, -10.2},             // -28.5 .. -20.2
    {"AdLib", 8.0, -27.4, -9.4},                // -32.5 .. -21.5
    {"DAC-Mono", -2.5, -16.9, -5.0},            // -22.1 .. -13.9
    {"SBlaster-Mono", -2.8, -16.6, -4.4},       // -21.9 .. -13.8
    {"DMA-SB-Mono", -2.8, -16.6, -4.7},         // -21.9 .. -13.8
    {"DAC-Stereo", -5.4, -14.0, -3.6},          // -19.2 .. -11.2
    {"Mix-DAC-Stereo", -3.5, -15.9, -4.5},      // -21.1 .. -13.1
    {"Mix2-DAC-Stereo", -2.8, -16.6, -4.7},     // -21.8 .. -13.7
    {"DAC-SB", -5.5, -13.9, -3.6},              // -19.1 .. -11.1
    {"Mix-DAC-SB", -3.6, -15.8, -4.3},          // -21.0 .. -12.9
    {"Mix2-DAC-SB", -2.9, -16.5, -4.5},         // -21.7 .. -13.6
    {"DMA-SB-Stereo", -5.6, -13.8, -2.7},       // -18.9 .. -11.1
    {"Mix-DMA-SB-Stereo", -3.7, -15.7, -3.6},   // -20.9 .. -12.9
    {"Mix2-DMA-SB-Stereo", -3.0, -16.4, -4.4},  // -21.6 .. -13.6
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

void OutputPath::FollowSelections(output::DeviceRegistry& registry) {
  selections_ = registry.device_selected.Subscribe(
      [this](const output::OutputDevice& device) { SetDevice(device.Name()); });
}

double OutputPath::SetUserGainDb(double db) {
  wanted_user_gain_db_ = std::clamp(db, kLowestUserGainDb, kHighestUserGainDb);
  UpdateGain();
  return user_gain_db_;
}

double OutputPath::UserGainCeilingDb() const {
  const DeviceLevel* level = FindDeviceLevel(device_);
  if (level == nullptr) return kHighestUserGainDb;
  const double ceiling = kUserGainPeakLimitDbtp - (level->hardware_peak_dbtp + device_gain_db_);
  return std::clamp(ceiling, kLowestUserGainDb, kHighestUserGainDb);
}

void OutputPath::UpdateGain() {
  const DeviceLevel* level = FindDeviceLevel(device_);
  device_gain_db_ = mode_ == LevelMode::kMatched && level != nullptr ? level->matched_gain_db : 0;
  user_gain_db_ = std::min(wanted_user_gain_db_, UserGainCeilingDb());
  const double headroom = DbToGain(kFullSwingDbfs) / kCaptureFullSwing;
  gain_ = static_cast<float>(headroom * DbToGain(device_gain_db_ + user_gain_db_));
}

const float* OutputPath::ToFloat(const float* frames, size_t frame_count) {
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

void ReportGainLimit(const OutputPath& path) {
  if (path.user_gain_db() >= path.wanted_user_gain_db()) return;
  std::fprintf(stderr,
               "harpsbells: --gain %+.1f dB would clip \"%s\" (its loudest song would pass "
               "-1 dBTP); playing it at %+.1f dB\n",
               path.wanted_user_gain_db(), path.device().c_str(), path.user_gain_db());
}

}  // namespace host
