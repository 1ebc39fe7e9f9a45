// Songs that end: the duration info prints, and where render and stems stop a song played once,
// including songs that jump back to a part they have played.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadWholeFile;
using testing_support::RunHarpsbells;
using testing_support::TempDir;

std::string Quote(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

// Seconds of a 16-bit stereo WAV at 48 kHz with a plain 44-byte header.
double WavSeconds(const std::filesystem::path& wav) {
  const size_t bytes = ReadWholeFile(wav).size();
  return bytes < 44 ? 0 : static_cast<double>(bytes - 44) / 4 / 48000;
}

// The "duration: M:SS.s" line of info, in seconds; -1 when there is none.
double InfoSeconds(const std::string& info) {
  const size_t at = info.find("\nduration: ");
  unsigned minutes = 0;
  double seconds = 0;
  if (at == std::string::npos ||
      std::sscanf(info.c_str() + at, "\nduration: %u:%lf", &minutes, &seconds) != 2)
    return -1;
  return minutes * 60 + seconds;
}

// Ticks of the "N ticks" that stems prints.
long StemsTicks(const std::string& output) {
  const size_t at = output.find(": ");
  return at == std::string::npos ? -1 : std::atol(output.c_str() + at + 2);
}

// A 4-channel module at speed 1 (a row is a tick) with two patterns in order; the second ends
// with a jump back to itself: one pass is 128 ticks, the repeating part 64.
std::vector<uint8_t> JumpBackModule() {
  std::vector<uint8_t> bytes(1084 + 2 * 1024, 0);
  bytes[950] = 2;
  bytes[952] = 0;
  bytes[953] = 1;
  std::copy_n("M.K.", 4, bytes.begin() + 1080);
  auto cell = [&](int pattern, int row, int channel) {
    return bytes.begin() + 1084 + pattern * 1024 + row * 16 + channel * 4;
  };
  cell(0, 0, 0)[2] = 0x0F;  // speed 1
  cell(0, 0, 0)[3] = 0x01;
  cell(1, 63, 1)[2] = 0x0B;  // jump to order 1
  cell(1, 63, 1)[3] = 0x01;
  return bytes;
}

void WriteModule(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

TEST(SongEnd, InfoPrintsTheDurationAndWhereTheSongLoopsBack) {
  TempDir dir;
  const auto module = dir.path() / "jump.mod";
  WriteModule(module, JumpBackModule());
  const auto result = RunHarpsbells("info " + Quote(module));
  ASSERT_EQ(result.exit_status, 0);
  EXPECT_NE(result.output.find("\nduration: 0:02.6\nloops to: order 1 row 0\n"), std::string::npos)
      << result.output;
}

// Without --seconds render plays the song once, as --once does; --repeat N adds the repeating
// part N times.
TEST(SongEnd, RenderPlaysOnceByDefaultAndRepeatsOnRequest) {
  TempDir dir;
  const auto module = dir.path() / "jump.mod";
  WriteModule(module, JumpBackModule());
  const std::string song = "render " + Quote(module) + " --device dac-mono ";
  struct Case {
    const char* options;
    double seconds;
  };
  const Case cases[] = {{"", 2.56}, {"--once", 2.56}, {"--repeat 2", 2.56 + 2 * 1.28}};
  std::vector<std::vector<uint8_t>> wavs;
  for (const Case& c : cases) {
    const auto wav = dir.path() / "out.wav";
    ASSERT_EQ(RunHarpsbells(song + c.options + " -o " + Quote(wav)).exit_status, 0) << c.options;
    // A tick is 1/50 s of song, a little less of the device's time at its mixing rate.
    EXPECT_NEAR(WavSeconds(wav), c.seconds, 0.03) << c.options;
    wavs.push_back(ReadWholeFile(wav));
  }
  EXPECT_TRUE(wavs[0] == wavs[1]) << "the default is one pass";
  const auto refused =
      RunHarpsbells(song + "--repeat 1 --seconds 3 -o " + Quote(dir.path() / "x.wav") + " 2>&1");
  EXPECT_EQ(refused.exit_status, 2);
}

// The progress bar goes to a terminal's standard error only.
TEST(SongEnd, RenderShowsProgressOnATerminalOnly) {
  TempDir dir;
  const auto module = dir.path() / "jump.mod";
  WriteModule(module, JumpBackModule());
  const std::string arguments =
      "render " + module.string() + " --device dac-mono -o " + (dir.path() / "out.wav").string();
  const auto piped = RunHarpsbells(arguments + " 2>&1");
  ASSERT_EQ(piped.exit_status, 0);
  EXPECT_EQ(piped.output.find('\r'), std::string::npos) << piped.output;
  // `script` runs the command on a terminal and copies what it shows there.
  const auto shown =
      testing_support::RunHarpsbellsAfter("script -qec \"", arguments + "\" /dev/null");
  EXPECT_EQ(shown.exit_status, 0);
  EXPECT_NE(shown.output.find("\r[###############               ]    1.3 / 2.6 s"),
            std::string::npos)
      << shown.output;
}

// Every shipped song played once through render ends at the walk's end, looping songs
// included.
TEST(SongEnd, OnceEndsEveryShippedSongAtItsWalkedEnd) {
  std::vector<std::filesystem::path> songs;
  for (const auto& entry : std::filesystem::directory_iterator(HB_SHIPPED_SONGS_DIR))
    songs.push_back(entry.path());
  std::sort(songs.begin(), songs.end());
  ASSERT_GE(songs.size(), 9u);
  TempDir out;
  int looping = 0;
  for (const auto& song : songs) {
    const auto info = RunHarpsbells("info " + Quote(song));
    const double walked = InfoSeconds(info.output);
    ASSERT_GT(walked, 0) << song << "\n" << info.output;
    looping += info.output.find("\nloops to: ") != std::string::npos;
    const auto wav = out.path() / "once.wav";
    const auto render =
        RunHarpsbells("render " + Quote(song) + " --device dac-mono --once -o " + Quote(wav));
    ASSERT_EQ(render.exit_status, 0) << song;
    EXPECT_NEAR(WavSeconds(wav), walked, walked * 0.01) << song;
  }
  EXPECT_GE(looping, 1) << "a shipped song that jumps back";
}

// Real modules that jump back to a part they have played: stems --once stops on the walk's
// tick, and render --once within 1% of it.
TEST(SongEnd, CorpusSongsThatLoopBackEndAfterOnePass) {
  const char* files[] = {"flt4/Tinytune.mod", "flt4/s0d.mod", "mk_openmpt_tests/PatternJump.mod",
                         "mk_openmpt_tests/VibratoReset.mod", "mk_effects/nebulos.mod"};
  TempDir out;
  for (const char* file : files) {
    HB_REQUIRE_CORPUS(module, file);
    const auto info = RunHarpsbells("info " + Quote(module));
    ASSERT_NE(info.output.find("\nloops to: "), std::string::npos) << file << "\n" << info.output;
    const double walked = InfoSeconds(info.output);
    const auto stems = RunHarpsbells("stems " + Quote(module) + " --rate 8000 --once -o " +
                                     Quote(out.path() / "stems.wav"));
    ASSERT_EQ(stems.exit_status, 0) << file;
    // info rounds to a tenth of a second: 5 ticks.
    EXPECT_NEAR(static_cast<double>(StemsTicks(stems.output)), walked * 50, 2.5) << file;
    if (walked > 60) continue;  // the long one is checked by stems alone
    const auto wav = out.path() / "once.wav";
    ASSERT_EQ(
        RunHarpsbells("render " + Quote(module) + " --device dac-mono --once -o " + Quote(wav))
            .exit_status,
        0)
        << file;
    EXPECT_NEAR(WavSeconds(wav), walked, std::max(walked * 0.01, 0.06)) << file;
  }
}

}  // namespace
