#include "host/output_path.h"

#include <algorithm>
#include <cmath>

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
// and 20000 Hz on four of the shipped songs (AnarchyMenu1, COMPONT, CREWCOMM, SENGZHAC; the
// measurement was cut there for time), Sound Blaster 16, the full swing at -6 dBFS. Matched
// brings each device's mean to -19.4 LUFS, a target low enough that the loudest song's true peak
// stays below -1 dBTP through every device (the AdLib card's: -1.5 dBTP).
// device, matched gain dB, hardware mean LUFS, hardware highest dBTP; the songs' LUFS range.
constexpr DeviceLevel kDeviceLevels[] = {
    {"Speaker", 5.7, -25.1, -10.2},             // -28.5 .. -22.7
    {"AdLib", 8.2, -27.6, -9.7},                // -30.9 .. -21.5
    {"DAC-Mono", -2.0, -17.4, -5.7},            // -20.1 .. -14.0
    {"SBlaster-Mono", -2.3, -17.2, -4.9},       // -20.0 .. -13.8
    {"DMA-SB-Mono", -2.3, -17.1, -5.2},         // -20.0 .. -13.8
    {"DAC-Stereo", -4.9, -14.5, -3.6},          // -16.9 .. -11.5
    {"Mix-DAC-Stereo", -3.0, -16.4, -5.2},      // -19.0 .. -13.1
    {"Mix2-DAC-Stereo", -2.3, -17.1, -5.6},     // -19.8 .. -13.7
    {"DAC-SB", -5.0, -14.4, -3.6},              // -16.9 .. -11.4
    {"Mix-DAC-SB", -3.1, -16.3, -4.4},          // -19.0 .. -13.0
    {"Mix2-DAC-SB", -2.4, -17.0, -4.7},         // -19.8 .. -13.6
    {"DMA-SB-Stereo", -5.2, -14.3, -2.7},       // -16.7 .. -11.3
    {"Mix-DMA-SB-Stereo", -3.2, -16.2, -4.3},   // -18.9 .. -13.0
    {"Mix2-DMA-SB-Stereo", -2.5, -16.9, -4.9},  // -19.7 .. -13.6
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

void OutputPath::SetMode(LevelMode mode) {
  mode_ = mode;
  UpdateGain();
}

void OutputPath::SetDevice(std::string_view device) {
  device_ = device;
  UpdateGain();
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

double OutputPath::NextUniform() {
  // xorshift32: fast, and the same sequence on every platform.
  uint32_t x = dither_state_;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  dither_state_ = x;
  return static_cast<double>(x) / 4294967296.0;
}

const int16_t* OutputPath::ToPcm16(const float* frames, size_t frame_count) {
  const size_t samples = frame_count * 2;
  pcm16_.resize(samples);
  const double gain = gain_;
  for (size_t i = 0; i < samples; ++i) {
    // Triangular noise of +-1 step decorrelates the rounding error from the music; the
    // generator advances on every sample so that the sequence does not depend on the sound.
    const double dither = NextUniform() + NextUniform() - 1.0;
    if (frames[i] == 0.0f) {
      // Digital silence stays silent.
      pcm16_[i] = 0;
      continue;
    }
    const double step = std::floor(frames[i] * gain * 32767.0 + dither + 0.5);
    if (step > 32767.0 || step < -32768.0) ++clamped_samples_;
    pcm16_[i] = static_cast<int16_t>(std::clamp(step, -32768.0, 32767.0));
  }
  return pcm16_.data();
}

}  // namespace host
