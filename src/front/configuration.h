#pragma once
// The configured output device and mixing rate: this run's choice from the setup dialog, else
// the file "config.h&b", else "Speaker" at 10000 Hz.
#include <cstdint>
#include <string>

namespace platform {
class Platform;
}
namespace output {
class DeviceRegistry;
class OutputDevice;
}  // namespace output

namespace front {

class SongStart;

inline constexpr const char* kConfigurationFileName = "config.h&b";
// The dialog writes the file under this spelling; DOS names ignore case, so both are one file.
inline constexpr const char* kConfigurationSaveName = "config.H&B";
inline constexpr size_t kMaxConfiguredNameLength = 20;
inline constexpr const char* kDefaultDeviceName = "Speaker";
inline constexpr uint16_t kDefaultRate = 10000;

class Configuration {
 public:
  Configuration(platform::Platform& platform, output::DeviceRegistry& registry,
                SongStart& song_start)
      : platform_(platform), registry_(registry), song_start_(song_start) {}

  // Takes the device and rate (from this run's choice, the file or the defaults), resolves the
  // device, falling back to "Speaker", and chooses both for the next song.
  void LoadConfiguration();

  // The bytes "config.h&b" holds for a choice: the rate in kHz, then the device name.
  static std::string FileText(uint16_t rate_hz, const std::string& device_name);

  std::string ConfiguredDeviceName;
  uint16_t ConfiguredRate = 0;
  bool ConfiguredInSession = false;
  output::OutputDevice* ConfiguredDevice = nullptr;

 private:
  void ReadConfigurationFile();

  platform::Platform& platform_;
  output::DeviceRegistry& registry_;
  SongStart& song_start_;
};

}  // namespace front
