#include "host/sound/output_path.h"

#include <algorithm>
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
  for (size_t i = 0; i < samples; ++i)
    floats_[i] = frames[i] * gain;
  return floats_.data();
}

void OutputPath::DrawDither(size_t samples) {
  // xorshift32: fast, and the same sequence on every platform. Drawn apart from the conversion,
  // the generator's chain runs without waiting on it.
  dither_.resize(samples);
  uint32_t x = dither_state_;
  for (size_t i = 0; i < samples; ++i) {
    double pair = 0;
    for (int draw = 0; draw < 2; ++draw) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      pair += static_cast<double>(x) / 4294967296.0;
    }
    // Triangular noise of +-1 step.
    dither_[i] = pair - 1.0;
  }
  dither_state_ = x;
}

const int16_t* OutputPath::ToPcm16(const float* frames, size_t frame_count) {
  const size_t samples = frame_count * 2;
  pcm16_.resize(samples);
  // The dither decorrelates the rounding error from the music; the generator advances on every
  // sample so that the sequence does not depend on the sound.
  DrawDither(samples);
  const double gain = gain_;
  uint32_t clamped = 0;
  for (size_t i = 0; i < samples; ++i) {
    const double exact = frames[i] * gain * 32767.0 + dither_[i] + 0.5;
    // Rounded down through a 32-bit integer, held a little past the 16-bit range first so that
    // the integer holds it; past the range it is counted, then clamped.
    const double held = std::min(std::max(exact, -40000.0), 40000.0);
    int32_t step = static_cast<int32_t>(held);
    step -= static_cast<double>(step) > held ? 1 : 0;
    clamped += (step > INT16_MAX ? 1u : 0u) + (step < INT16_MIN ? 1u : 0u);
    const int32_t pcm = std::min<int32_t>(std::max<int32_t>(step, INT16_MIN), INT16_MAX);
    // Digital silence stays silent.
    pcm16_[i] = static_cast<int16_t>(frames[i] == 0.0f ? 0 : pcm);
  }
  clamped_samples_ += clamped;
  return pcm16_.data();
}

void ReportGainLimit(const OutputPath& path) {
  if (path.user_gain_db() >= path.wanted_user_gain_db()) return;
  std::fprintf(stderr,
               "harpsbells: --gain %+.1f dB would clip \"%s\" (its loudest song would pass "
               "-1 dBTP); playing it at %+.1f dB\n",
               path.wanted_user_gain_db(), path.device().c_str(), path.user_gain_db());
}

}  // namespace host
