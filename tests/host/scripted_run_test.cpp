// Headless scripted runs of the disk: the dialog's pictures against golden PNGs (set
// HB_UPDATE_SHOTS=1 to write them anew after an intended change), the configure run to the title
// screen, the same bytes every run, and scripts refused before the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "support/png_reader.h"
#include "support/run_command.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadWholeFile;
using testing_support::RunHarpsbells;
using testing_support::TempDir;

// Intro, "Configure", the device menu down to item 7, the rate menu, "y", then start.
const char kConfigureScript[] =
    "0.5 shot intro\n"
    "1 Down Enter\n"
    "1.5 Down Down Down Down Down Down Down\n"
    "2 shot devices\n"
    "2.5 Enter\n"
    "3 shot rates\n"
    "3.5 Down Down Enter\n"
    "4 shot prompt\n"
    "4.5 y\n"
    "5 Enter\n"
    "6 shot title\n";

struct ScriptedRun {
  // `extra` options name files in the run's directory as "DIR/name".
  // `config` becomes CONFIG.H&B when given.
  explicit ScriptedRun(const std::string& script, std::string extra = "",
                       const std::vector<uint8_t>& config = {}) {
    if (const auto disk = testing_support::DefaultDiskFile())
      std::filesystem::copy_file(*disk, dir.path() / "SONGS.H&B");
    else
      dir.Write("SONGS.H&B", {0});
    if (!config.empty()) dir.Write("CONFIG.H&B", config);
    std::ofstream(dir.path() / "script.txt") << script;
    const std::string d = "'" + dir.path().string() + "'";
    for (size_t at = extra.find("DIR/"); at != std::string::npos; at = extra.find("DIR/"))
      extra.replace(at, 3, d);
    result = RunHarpsbells("--headless --dir " + d + " --keys " + d + "/script.txt --shots " + d +
                           " " + extra + " 2>" + d + "/stderr.txt");
    const auto errors = ReadWholeFile(dir.path() / "stderr.txt");
    stderr_text.assign(errors.begin(), errors.end());
  }
  std::filesystem::path File(const std::string& name) const { return dir.path() / name; }

  TempDir dir;
  testing_support::CommandResult result;
  std::string stderr_text;
};

// Writes the shot as the golden picture when HB_UPDATE_SHOTS is set, then compares the two.
void ExpectGoldenShot(const ScriptedRun& run, const std::string& name, int width_px,
                      int height_px) {
  const std::filesystem::path golden = testing_support::TestDataFile("shots/" + name);
  if (std::getenv("HB_UPDATE_SHOTS") != nullptr) {
    std::filesystem::create_directories(golden.parent_path());
    std::filesystem::copy_file(run.File(name), golden,
                               std::filesystem::copy_options::overwrite_existing);
  }
  const auto shot = testing_support::ReadPng(run.File(name));
  const auto expected = testing_support::ReadPng(golden);
  ASSERT_TRUE(shot) << name;
  ASSERT_TRUE(expected) << "no golden picture " << golden;
  EXPECT_EQ(shot->width_px, width_px) << name;
  EXPECT_EQ(shot->height_px, height_px) << name;
  EXPECT_TRUE(*shot == *expected) << name << " differs from " << golden;
}

TEST(ScriptedRun, ConfigureRunEndsAtTheTitleScreenWithTheFileSaved) {
  if (!testing_support::DefaultDiskFile()) GTEST_SKIP() << "no default disk";
  ScriptedRun run(kConfigureScript, "--until 7");
  EXPECT_EQ(run.result.exit_status, 0) << run.stderr_text;
  const std::string expected =
      "\x0C"
      "Mix2-DAC-Stereo";
  EXPECT_EQ(ReadWholeFile(run.File("CONFIG.H&B")),
            std::vector<uint8_t>(expected.begin(), expected.end()));
  const auto title = testing_support::ReadPng(run.File("title.png"));
  ASSERT_TRUE(title);
  EXPECT_EQ(title->width_px, 320);
  EXPECT_EQ(title->height_px, 240);
  EXPECT_NE(title->rgb, std::vector<uint8_t>(title->rgb.size(), 0));
}

TEST(ScriptedRun, DialogPicturesMatchTheGoldenOnes) {
  ScriptedRun run(kConfigureScript, "--until 7");
  ASSERT_EQ(run.result.exit_status, 0) << run.stderr_text;
  for (const char* name : {"intro.png", "devices.png", "rates.png", "prompt.png"})
    ExpectGoldenShot(run, name, 720, 400);
}

// The tour on the default disk: start, item 5 on the menu, Up Up Enter (item 3), Right Enter
// (item 8), the hidden screen and back, Enter (item 8 again), Down to the quit item, Enter.
const char kTourScript[] =
    "0.5 Enter\n"
    "4 shot title\n"
    "10 Up Up\n"
    "11 shot menu-item3\n"
    "11.5 Enter\n"
    "15 Right Enter\n"
    "19 W I Z\n"
    "25 shot hidden\n"
    "26 Esc\n"
    "31 shot menu-back\n"
    "32 Enter\n"
    "36 Down\n"
    "37 Enter\n"
    "39.5 shot quit\n";

TEST(ScriptedRun, TourOfTheDefaultDiskQuitsWithExitZeroAndMatchesTheGoldenPictures) {
  if (!testing_support::DefaultDiskFile()) GTEST_SKIP() << "no default disk";
  ScriptedRun run(kTourScript, "--wav DIR/out.wav");
  ASSERT_EQ(run.result.exit_status, 0) << run.stderr_text;
  ExpectGoldenShot(run, "title.png", 320, 240);
  for (const char* name : {"menu-item3.png", "hidden.png", "menu-back.png"})
    ExpectGoldenShot(run, name, 320, 200);
  // The program ends by itself after the 120-retrace quit fade that begins at 37 s, before the
  // script's last shot: a program still waiting for keys would run on to take it.
  EXPECT_FALSE(std::filesystem::exists(run.File("quit.png")));
  const double seconds =
      static_cast<double>(ReadWholeFile(run.File("out.wav")).size() - 44) / (48000 * 4);
  EXPECT_GT(seconds, 38.5);
  EXPECT_LT(seconds, 39.0);
}

// Level in dBFS of the mono mix of a 16-bit stereo WAV between two times; with `right_sign` -1,
// of half the difference of the sides (-200 when they are the same).
double LevelDb(const std::vector<uint8_t>& wav, double from_s, double to_s, int right_sign = 1) {
  const size_t frames = wav.size() < 44 ? 0 : (wav.size() - 44) / 4;
  const size_t first = std::min(frames, static_cast<size_t>(from_s * 48000));
  const size_t last = std::min(frames, static_cast<size_t>(to_s * 48000));
  double power = 0;
  for (size_t frame = first; frame < last; ++frame) {
    const uint8_t* at = wav.data() + 44 + frame * 4;
    const auto left = static_cast<int16_t>(at[0] | at[1] << 8);
    const auto right = static_cast<int16_t>(at[2] | at[3] << 8);
    const double mono = (left + right_sign * right) / 65536.0;
    power += mono * mono;
  }
  if (last <= first || power == 0) return -200;
  return 10 * std::log10(power / static_cast<double>(last - first));
}

// The tour's sound through "DAC-Mono" at 20000 Hz (silence is exactly zero there): nothing until
// the title has faded in, the first song from then on while the title shows, a fade of 120
// retraces (1.71 s at 70 Hz) after each Enter with the next song right after it, and the end of
// the sound with the quit fade.
TEST(ScriptedRun, TourSoundFollowsTheScreens) {
  if (!testing_support::DefaultDiskFile()) GTEST_SKIP() << "no default disk";
  const std::string config =
      "\x14"
      "DAC-Mono";
  ScriptedRun run(kTourScript, "--wav DIR/out.wav", {config.begin(), config.end()});
  ASSERT_EQ(run.result.exit_status, 0) << run.stderr_text;
  const auto wav = ReadWholeFile(run.File("out.wav"));

  // Enter at 0.5 s, then 64 fade steps at the planar mode's 60 Hz before PrepareAudio.
  const double title_faded_in_s = 0.5 + 64.0 / 60;
  EXPECT_EQ(LevelDb(wav, 0, title_faded_in_s - 0.1), -200);
  EXPECT_GT(LevelDb(wav, title_faded_in_s + 0.1, title_faded_in_s + 1.0), -30);

  const double fade_s = 120.0 / 70;
  for (const double enter_s : {11.5, 15.0, 32.0, 37.0}) {
    const double before = LevelDb(wav, enter_s, enter_s + 0.4);
    const double end_of_fade = LevelDb(wav, enter_s + fade_s - 0.4, enter_s + fade_s);
    EXPECT_GT(before - end_of_fade, 8) << "fade after Enter at " << enter_s << " s";
    if (enter_s == 37.0) continue;  // the quit item: no song follows
    const double next_song = LevelDb(wav, enter_s + fade_s + 0.05, enter_s + fade_s + 0.25);
    EXPECT_GT(next_song - end_of_fade, 6) << "song after Enter at " << enter_s << " s";
  }
  // The run ends with the quit fade: nothing plays on after it.
  const double seconds = static_cast<double>(wav.size() - 44) / (48000 * 4);
  EXPECT_NEAR(seconds, 37.0 + fade_s, 0.1);
}

// Seconds from the WAV's start to its first frame that is not silent, or -1.
double FirstSoundS(const std::vector<uint8_t>& wav) {
  for (size_t at = 44; at + 4 <= wav.size(); at += 4) {
    if (wav[at] | wav[at + 1] | wav[at + 2] | wav[at + 3])
      return static_cast<double>(at - 44) / (48000 * 4);
  }
  return -1;
}

// A "DAC-SB" pair chosen in the disk is heard as its user cabled it: the printer-port DAC on the
// left, the card on the right, so the sides differ from the first sound on; a mono device sounds
// the same on both, but for the dither.
TEST(ScriptedRun, DacSbPairsAreHeardLeftAndRight) {
  if (!testing_support::DefaultDiskFile()) GTEST_SKIP() << "no default disk";
  const struct {
    std::string device;
    bool pair;
  } cases[] = {{"DAC-SB", true}, {"Mix2-DAC-SB", true}, {"DAC-Mono", false}};
  for (const auto& c : cases) {
    const std::string config = "\x10" + c.device;
    ScriptedRun run("0.5 Enter\n", "--until 8 --wav DIR/out.wav", {config.begin(), config.end()});
    ASSERT_EQ(run.result.exit_status, 0) << c.device << ": " << run.stderr_text;
    const auto wav = ReadWholeFile(run.File("out.wav"));
    const double music = LevelDb(wav, 4, 8);
    const double sides = LevelDb(wav, 4, 8, -1);
    EXPECT_GT(music, -30) << c.device;
    if (c.pair) {
      EXPECT_GT(sides, music - 20) << c.device << ": the two converters are not on their own sides";
      const double first_sound_s = FirstSoundS(wav);
      ASSERT_GT(first_sound_s, 0) << c.device;
      EXPECT_GT(LevelDb(wav, first_sound_s, first_sound_s + 0.005, -1), -200)
          << c.device << ": the song's first sound is heard on both sides";
    } else {
      // Only each side's own dither tells them apart.
      EXPECT_LT(sides, -90) << c.device;
    }
  }
}

TEST(ScriptedRun, SameScriptSameBytes) {
  if (!testing_support::DefaultDiskFile()) GTEST_SKIP() << "no default disk";
  ScriptedRun first(kConfigureScript, "--until 6.5 --wav DIR/out.wav");
  ScriptedRun second(kConfigureScript, "--until 6.5 --wav DIR/out.wav");
  ASSERT_EQ(first.result.exit_status, 0) << first.stderr_text;
  ASSERT_EQ(second.result.exit_status, 0) << second.stderr_text;
  for (const char* name : {"out.wav", "intro.png", "prompt.png", "title.png"}) {
    const auto bytes = ReadWholeFile(first.File(name));
    EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(bytes, ReadWholeFile(second.File(name))) << name;
  }
  // 6.5 emulated seconds of 48 kHz stereo 16-bit sound after the 44-byte header.
  EXPECT_NEAR(static_cast<double>(ReadWholeFile(first.File("out.wav")).size() - 44),
              6.5 * 48000 * 4, 48 * 4);
}

TEST(ScriptedRun, WithoutAnEndTimeTheRunEndsWhenTheScriptIsUsedUp) {
  ScriptedRun quit("1 Down Down Enter\n");
  EXPECT_EQ(quit.result.exit_status, 0);
  ScriptedRun waiting("1 Down\n");
  EXPECT_EQ(waiting.result.exit_status, 0);
  EXPECT_NE(waiting.result.output.find("Quit To Dos"), std::string::npos);
}

TEST(ScriptedRun, BadScriptIsRefusedWithItsLineNumberBeforeTheRun) {
  ScriptedRun run("0.5 shot intro\n1 Down\n2 Jump\n", "--wav DIR/out.wav");
  EXPECT_EQ(run.result.exit_status, 2);
  EXPECT_NE(run.stderr_text.find("line 3: \"Jump\" is not a key"), std::string::npos)
      << run.stderr_text;
  EXPECT_FALSE(std::filesystem::exists(run.File("intro.png")));
  EXPECT_FALSE(std::filesystem::exists(run.File("out.wav")));
  EXPECT_EQ(run.result.output, "");
}

TEST(ScriptedRun, ScriptOptionsNeedHeadless) {
  TempDir dir;
  for (const std::string options : {"--until 5", "--keys x.keys", "--until abc --headless"}) {
    const auto result =
        RunHarpsbells("--dir '" + dir.path().string() + "' " + options + " 2>/dev/null");
    EXPECT_EQ(result.exit_status, 2) << options;
  }
}

}  // namespace
