#pragma once
// The host's one path from the emulated PC's sound to speakers and files, after the capture and
// in this order: the device's fixed gain (matched loudness, or the hardware's own relations), the
// user's gain, then the output format (float, or 16-bit with TPDF dither from a fixed seed, so
// runs stay byte-identical). Every device's full output range sits below digital full scale, so
// the emulated hardware's own saturation is heard as it was and the host itself never clips.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/sound/tpdf_dither.h"
#include "output/device_registry.h"
#include "wiring/hook.h"

namespace host {

enum class LevelMode { kMatched, kHardware };

// "matched" or "hardware".
std::optional<LevelMode> LevelModeByName(std::string_view name);

// The user's gain in dB: the range the options accept.
inline constexpr double kLowestUserGainDb = -30;
inline constexpr double kHighestUserGainDb = 12;

// The setup dialog's mixing rates, the level table's columns.
inline constexpr std::array<uint16_t, 7> kLevelRatesHz = {8000,  10000, 12000, 14000,
                                                          16000, 18000, 20000};

// What the level table says about one device.
struct DeviceLevel {
  const char* device = "";
  // Added under "matched" at each of kLevelRatesHz so that every device lands on the same
  // loudness: the speaker's carrier takes a share of its sound that moves with the rate.
  std::array<double, kLevelRatesHz.size()> matched_gain_db{};
  // The highest true peak (dBTP) the device can put out under "hardware" with no gain: what
  // full-scale modules drive it to, at any rate, plus a margin for waveforms not tried.
  double largest_output_dbtp = 0;
};

// The table's row for a device (by its exact name), or nothing for a name it lacks.
const DeviceLevel* FindDeviceLevel(std::string_view device);
// The table's column for a mixing rate: the nearest of kLevelRatesHz.
size_t LevelRateColumn(uint32_t mix_rate_hz);

// The user's choice: the level mode and a gain on top.
struct LevelSetting {
  LevelMode mode = LevelMode::kMatched;
  double user_gain_db = 0;
};

class OutputPath {
 public:
  explicit OutputPath(LevelSetting setting = {}) : mode_(setting.mode) {
    SetUserGainDb(setting.user_gain_db);
  }

  LevelMode mode() const { return mode_; }
  // Another level mode, from the next frames on.
  void SetMode(LevelMode mode);
  // The device now playing; its gain applies from the next frames.
  void SetDevice(std::string_view device);
  // The mixing rate the device plays at; its gain applies from the next frames.
  void SetMixRate(uint32_t mix_rate_hz);
  // From now on the device gain follows every device the registry selects, and the mixing rate
  // in `mix_rate_hz` (the player's) as it is when frames arrive.
  void FollowSelections(output::DeviceRegistry& registry, const uint16_t& mix_rate_hz);
  const std::string& device() const { return device_; }
  // Takes up the followed mixing rate if it changed since the last frames.
  void CatchUpMixRate();

  // The user's gain, limited to kLowestUserGainDb..kHighestUserGainDb and to what keeps the
  // device's largest output 1 dB below full scale, so that no gain ever clamps a sample.
  // Returns the gain in force; the wish is kept, so a later device with more room gets more.
  double SetUserGainDb(double db);
  double user_gain_db() const { return user_gain_db_; }
  double wanted_user_gain_db() const { return wanted_user_gain_db_; }
  // The most user gain the current device takes.
  double UserGainCeilingDb() const;
  double device_gain_db() const { return device_gain_db_; }

  // The capture's frames (interleaved stereo, full scale at +-1) with both gains applied.
  // Valid until the next call.
  const float* ToFloat(const float* frames, size_t frame_count);
  // The same as 16-bit samples, dithered. Valid until the next call.
  const int16_t* ToPcm16(const float* frames, size_t frame_count);
  // Samples that lay past the 16-bit range and were held at its edge.
  uint64_t clamped_samples() const { return clamped_samples_; }

 private:
  void UpdateGain();
  // Makes at least `count` dither values ready from dither_next_ on.
  void DrawDither(size_t count);

  LevelMode mode_;
  std::string device_;
  uint32_t mix_rate_hz_ = 0;
  const uint16_t* followed_mix_rate_hz_ = nullptr;
  double device_gain_db_ = 0;
  double wanted_user_gain_db_ = 0;
  double user_gain_db_ = 0;
  // Headroom, device gain and user gain in one factor.
  float gain_ = 1;
  std::vector<float> floats_;
  std::vector<int16_t> pcm16_;
  TpdfDither dither_generator_;
  // Dither values drawn ahead; those before dither_next_ are used.
  std::vector<float> dither_;
  size_t dither_next_ = 0;
  uint64_t clamped_samples_ = 0;
  wiring::Subscription selections_;
};

// Says so on standard error when the path holds the user's gain below what was asked (at the
// mixing rate now in force), so that a gain is never silently cut.
void ReportGainLimit(OutputPath& path);

}  // namespace host
