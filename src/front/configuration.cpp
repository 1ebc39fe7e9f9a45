#include "front/configuration.h"

#include "front/song_start.h"
#include "output/device_registry.h"
#include "platform/platform.h"

namespace front {

namespace {

constexpr uint8_t kCarriageReturn = 0x0D;
// A text file's end-of-file mark; the reader also yields it past the last byte.
constexpr uint8_t kEndOfFileCode = 0x1A;

// Reads "config.h&b" as the runtime's text files read: one byte at a time, 1Ah past the end.
class TextReader {
 public:
  TextReader(platform::Platform& platform, platform::DosFile file)
      : platform_(platform), file_(file) {}

  // The next byte, or nothing at the end of the file.
  std::optional<uint8_t> Next() {
    uint8_t byte = 0;
    const int32_t got = platform_.ReadFile(file_, &byte, 1);
    if (got < 0) {
      platform_.CloseFile(file_);
      platform_.RuntimeError(platform::kDiskReadError);
    }
    if (got == 0) return std::nullopt;
    return byte;
  }

 private:
  platform::Platform& platform_;
  platform::DosFile file_;
};

}  // namespace

std::string Configuration::FileText(uint16_t rate_hz, const std::string& device_name) {
  std::string text(1, static_cast<char>(rate_hz / 1000));
  text += device_name.substr(0, kMaxConfiguredNameLength);
  return text;
}

void Configuration::ReadConfigurationFile() {
  const auto probe = platform_.OpenFile(kConfigurationFileName);
  if (!probe) {
    ConfiguredDeviceName = kDefaultDeviceName;
    ConfiguredRate = kDefaultRate;
    return;
  }
  platform_.CloseFile(*probe);
  const auto file = platform_.OpenFile(kConfigurationFileName);
  if (!file) platform_.RuntimeError(platform::kFileNotFoundError);

  TextReader reader(platform_, *file);
  const uint8_t rate_code = reader.Next().value_or(kEndOfFileCode);
  // The rate is the code times 1000 in 16 bits: codes above 65 wrap around.
  ConfiguredRate = static_cast<uint16_t>(rate_code * 1000u);

  // The name ends at a carriage return, the end-of-file mark or the file's end; a line feed is an
  // ordinary character. Whatever follows the first 20 characters is skipped.
  ConfiguredDeviceName.clear();
  while (ConfiguredDeviceName.size() < kMaxConfiguredNameLength) {
    const auto byte = reader.Next();
    if (!byte || *byte == kCarriageReturn || *byte == kEndOfFileCode) break;
    ConfiguredDeviceName += static_cast<char>(*byte);
  }
  platform_.CloseFile(*file);
}

void Configuration::LoadConfiguration() {
  if (!ConfiguredInSession) ReadConfigurationFile();
  ConfiguredDevice = registry_.FindDevice(ConfiguredDeviceName);
  if (ConfiguredDevice == nullptr || !ConfiguredDevice->Detect()) {
    ConfiguredDevice = registry_.FindDevice(kDefaultDeviceName);
  }
  song_start_.ChooseDevice(ConfiguredDevice, ConfiguredRate);
}

}  // namespace front
