// The render and play commands as a user runs them: the WAV they write, how they end, and their
// errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "support/run_command.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadWholeFile;
using testing_support::RunHarpsbells;
using testing_support::TempDir;

// A 4-channel module of one pattern of empty rows at speed 1: 64 ticks, 1.28 s.
std::vector<uint8_t> ShortSilentModule() {
  std::vector<uint8_t> bytes(1084 + 1024, 0);
  bytes[950] = 1;
  bytes[1080] = 'M';
  bytes[1081] = '.';
  bytes[1082] = 'K';
  bytes[1083] = '.';
  bytes[1084 + 2] = 0x0F;  // row 0, channel 1: speed 1
  bytes[1084 + 3] = 0x01;
  return bytes;
}

// Frames of a 16-bit stereo WAV with a plain 44-byte header, as libsndfile writes it.
size_t WavFrames(const std::vector<uint8_t>& wav) {
  return wav.size() < 44 ? 0 : (wav.size() - 44) / 4;
}

TEST(RenderCommand, SameCommandGivesTheSameBytes) {
  HB_REQUIRE_CORPUS(module, "flt4/s0d.mod");
  TempDir out;
  for (const char* device : {"speaker", "AdLib", "dac-mono"}) {
    std::vector<uint8_t> first;
    for (int run = 0; run < 2; ++run) {
      const std::string wav = (out.path() / ("run" + std::to_string(run) + ".wav")).string();
      const auto result = RunHarpsbells("render '" + module.string() + "' --device " + device +
                                        " --rate 16000 --seconds 3 -o '" + wav + "'");
      ASSERT_EQ(result.exit_status, 0) << device;
      const std::vector<uint8_t> bytes = ReadWholeFile(wav);
      EXPECT_EQ(WavFrames(bytes), 3u * 48000) << device;
      if (run == 0) {
        first = bytes;
      } else {
        EXPECT_TRUE(bytes == first) << device << ": two renders differ";
      }
    }
  }
}

TEST(RenderCommand, OnceStopsWhenTheLastBlockHasPlayed) {
  TempDir dir;
  const auto module = dir.Write("short.mod", ShortSilentModule());
  const std::string wav = (dir.path() / "once.wav").string();
  const auto result =
      RunHarpsbells("render '" + module.string() + "' --device DAC-Mono --once -o '" + wav + "'");
  ASSERT_EQ(result.exit_status, 0) << result.output;
  // 64 ticks of 1/50 s after a start of a few milliseconds, and nothing of a second pass.
  const double seconds = static_cast<double>(WavFrames(ReadWholeFile(wav))) / 48000;
  EXPECT_GT(seconds, 1.28);
  EXPECT_LT(seconds, 1.40);
}

TEST(RenderCommand, ModuleFromTheEmulatedDriveAtAnOffset) {
  TempDir dir;
  // Two modules one after the other in one file, as on the disk's data file.
  std::vector<uint8_t> file(5000, 0xEE);
  const std::vector<uint8_t> module = ShortSilentModule();
  file.insert(file.end(), module.begin(), module.end());
  dir.Write("songs.h&b", file);
  const std::string wav = (dir.path() / "out.wav").string();
  const auto result =
      RunHarpsbells("render songs.h\\&b --offset 5000 --dir '" + dir.path().string() +
                    "' --device adlib --once -o '" + wav + "'");
  ASSERT_EQ(result.exit_status, 0) << result.output;
  EXPECT_NE(result.output.find("\"AdLib\""), std::string::npos) << result.output;
  const auto missing =
      RunHarpsbells("render songs.h\\&b --offset 4000 --dir '" + dir.path().string() +
                    "' --device adlib -o '" + wav + "' 2>&1");
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_NE(missing.output.find("cannot load"), std::string::npos) << missing.output;
}

TEST(RenderCommand, SoundCardModelDecidesWhichDevicePlays) {
  TempDir dir;
  const auto module = dir.Write("short.mod", ShortSilentModule());
  const std::string wav = (dir.path() / "x.wav").string();
  struct Case {
    const char* device;
    const char* card;
    const char* played;
  };
  // Without a card, or without a mixer for the stereo devices, the disk falls back to the
  // speaker and the command says so.
  const Case cases[] = {{"DMA-SB-Stereo", "--sb none", "\"Speaker\""},
                        {"DAC-SB", "--sb none", "\"Speaker\""},
                        {"Mix2-DMA-SB-Stereo", "--sb 1.x", "\"Speaker\""},
                        {"DMA-SB-Mono", "--sb 1.x", "\"DMA-SB-Mono\""},
                        {"SBlaster-Mono", "--sb 2.x --sb-port 280", "\"SBlaster-Mono\""},
                        {"Mix-DMA-SB-Stereo", "--sb PRO --sb-port 0x210", "\"Mix-DMA-SB-Stereo\""},
                        {"mix-dac-sb", "", "\"Mix-DAC-SB\""}};
  for (const Case& c : cases) {
    const auto result = RunHarpsbells("render '" + module.string() + "' --device " + c.device +
                                      " " + c.card + " --once -o '" + wav + "' 2>&1");
    EXPECT_EQ(result.exit_status, 0) << c.device << " " << result.output;
    EXPECT_NE(result.output.find(c.played), std::string::npos) << result.output;
  }
}

TEST(RenderCommand, DevicesThatAreNotThereAreRefusedInOneLine) {
  TempDir dir;
  const auto module = dir.Write("short.mod", ShortSilentModule());
  const std::string wav = (dir.path() / "x.wav").string();
  struct Case {
    const char* arguments;
    int status;
    const char* says;
  };
  const Case cases[] = {{"--device Soundcard", 2, "no device is called"},
                        {"--device DAC-SB --sb-port 225", 2, "--sb-port"},
                        {"--device DAC-SB --sb awe32", 2, "--sb"}};
  for (const Case& c : cases) {
    const auto result =
        RunHarpsbells("render '" + module.string() + "' " + c.arguments + " -o '" + wav + "' 2>&1");
    EXPECT_EQ(result.exit_status, c.status) << c.arguments;
    EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
  }
  EXPECT_EQ(RunHarpsbells("render /nonexistent.mod --device Speaker -o x.wav 2>&1").exit_status, 2);
  EXPECT_EQ(RunHarpsbells("render '" + module.string() + "' --device Speaker --rate 500 -o '" +
                          wav + "' 2>&1")
                .exit_status,
            2);
}

// Runs the play command with SDL's audio driver chosen by the environment.
testing_support::CommandResult PlayWithDriver(const char* driver, const std::string& arguments) {
  setenv("SDL_AUDIODRIVER", driver, 1);
  auto result = RunHarpsbells("play " + arguments);
  unsetenv("SDL_AUDIODRIVER");
  return result;
}

TEST(PlayCommand, WithoutAnAudioDeviceSuggestsRender) {
  TempDir dir;
  const auto module = dir.Write("short.mod", ShortSilentModule());
  const auto result = PlayWithDriver("no-such-driver", "'" + module.string() + "' 2>&1");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.output.find("no audio device"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("harpsbells render"), std::string::npos) << result.output;
  EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
}

TEST(PlayCommand, PlaysToTheSongsEndAndSaysWhatItPlays) {
  TempDir dir;
  const auto module = dir.Write("short.mod", ShortSilentModule());
  // SDL's dummy driver takes the sound at the pace of a real card.
  const auto result =
      PlayWithDriver("dummy", "'" + module.string() + "' --device mix2-dac-st --rate 12000 2>&1");
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_NE(result.output.find("\"Mix2-DAC-Stereo\", mixing rate 11931 Hz"), std::string::npos)
      << result.output;
}

}  // namespace
