// What the capture adds to a device's sound: nothing. A silent module and a held note through
// every device at several mixing rates. What the device really puts out below 20 kHz (the note,
// the player's own digital products, the carrier and its sidebands) is the same whatever the
// host rate, while anything folded down from above the host's Nyquist lands elsewhere at another
// rate. So the same song captured at 96 kHz (where nothing folds below 20 kHz) is the reference:
// every line of the 48 kHz capture between 20 Hz and 20 kHz that the reference lacks stays below
// -100 dBFS. The analogue stages are off: they only lower what lies high.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/frequency_lines.h"
#include "front/program.h"
#include "host/commands/song_session.h"
#include "machine/constants.h"
#include "support/test_modules.h"
#include "support/test_support.h"

namespace {

using testing_support::SilentModule;

struct Heard {
  std::vector<double> left;
  std::vector<double> right;
};

Heard Render(const std::filesystem::path& dir, const std::string& device, uint16_t rate_hz,
             uint32_t host_rate_hz, double seconds) {
  Heard out;
  machine::MachineSettings settings;
  settings.drive_root = dir;
  settings.analog_stages = false;
  settings.audio_rate_hz = host_rate_hz;
  host::SongSession session(settings);
  session.pc().audio().set_sink([&](const float* frames, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      out.left.push_back(frames[2 * i]);
      out.right.push_back(frames[2 * i + 1]);
    }
  });
  host::SongRequest request;
  request.dos_name = "SONG.MOD";
  request.device_name = device;
  request.rate_hz = rate_hz;
  std::string error;
  int status = 0;
  EXPECT_TRUE(session.Start(request, &error, &status)) << error;
  session.Run(static_cast<uint64_t>(seconds * machine::kPitClockHz));
  session.pc().FlushAudio();
  return out;
}

// One looped 32-byte square wave held at period 428 (about 260 Hz) on the first channel.
std::vector<uint8_t> OneNoteModule() {
  std::vector<uint8_t> bytes = SilentModule();
  bytes[20 + 23] = 16;  // length in words
  bytes[20 + 25] = 64;  // volume
  bytes[20 + 29] = 16;  // loop length in words, from 0
  bytes[1084] = 428 >> 8;
  bytes[1085] = 428 & 0xFF;
  bytes[1086] = 0x10;  // sample 1
  for (int i = 0; i < 32; ++i)
    bytes.push_back(i < 16 ? 100 : static_cast<uint8_t>(-100));
  return bytes;
}

std::vector<std::string> DeviceNames() {
  std::vector<std::string> names;
  testing_support::TestPc t;
  front::Program program(*t.platform);
  program.StartUnits();
  for (auto* d = program.device_registry().DeviceList; d != nullptr; d = d->Next())
    names.push_back(d->Name());
  return names;
}

struct Alias {
  double dbfs = -400;
  double hz = 0;
};

// The strongest bin in 20 Hz..20 kHz where `heard` lies more than 3 dB above `reference` (the
// same span at another rate, with the same bins).
Alias StrongestAlias(const audio_tests::LineSpectrum& heard,
                     const audio_tests::LineSpectrum& reference) {
  Alias strongest;
  for (size_t k = static_cast<size_t>(20 / heard.bin_hz); k <= 20000 / heard.bin_hz; ++k) {
    if (heard.dbfs[k] > reference.dbfs[k] + 3 && heard.dbfs[k] > strongest.dbfs) {
      strongest = {heard.dbfs[k], static_cast<double>(k) * heard.bin_hz};
    }
  }
  return strongest;
}

TEST(CaptureSpectrum, NoDeviceAddsLinesItsSignalLacks) {
  const std::vector<std::string> devices = DeviceNames();
  ASSERT_EQ(devices.size(), 14u);
  constexpr uint32_t kReferenceRate = 96000;
  // 1.37 s from the first second on: the same bins at both rates.
  constexpr size_t kSamples = 65536;
  constexpr size_t kScale = kReferenceRate / 48000;
  for (const bool note : {false, true}) {
    testing_support::TempDir dir;
    dir.Write("SONG.MOD", note ? OneNoteModule() : SilentModule());
    for (const std::string& device : devices) {
      for (const uint16_t rate : {8000, 10000, 20000}) {
        const Heard heard = Render(dir.path(), device, rate, 48000, 2.5);
        ASSERT_GE(heard.left.size(), 48000 + kSamples);
        const bool converter = device != "Speaker" && device != "AdLib";
        if (converter && !note) {
          // The converters rest at their mid level: nothing at all.
          for (size_t i = 0; i < heard.left.size(); ++i) {
            ASSERT_EQ(heard.left[i], 0.0) << device << " " << i;
            ASSERT_EQ(heard.right[i], 0.0) << device << " " << i;
          }
          continue;
        }
        const Heard reference = Render(dir.path(), device, rate, kReferenceRate, 2.5);
        ASSERT_GE(reference.left.size(), kScale * (48000 + kSamples));
        for (int side = 0; side < 2; ++side) {
          const audio_tests::LineSpectrum s =
              audio_tests::SpectrumOf(side == 0 ? heard.left : heard.right, 48000, kSamples, 48000);
          const audio_tests::LineSpectrum r =
              audio_tests::SpectrumOf(side == 0 ? reference.left : reference.right, kScale * 48000,
                                      kScale * kSamples, kReferenceRate);
          const Alias alias = StrongestAlias(s, r);
          std::printf("%-19s %5u Hz %-6s %s: strongest added line %7.1f dBFS at %7.1f Hz\n",
                      device.c_str(), rate, note ? "note" : "silent", side == 0 ? "L" : "R",
                      alias.dbfs, alias.hz);
          EXPECT_LT(alias.dbfs, -100) << device << " at " << rate << (note ? " note" : " silent")
                                      << " side " << side << ": " << alias.hz << " Hz";
        }
      }
    }
  }
}

}  // namespace
