// Headless scripted runs of the disk: the dialog's pictures against golden PNGs (set
// HB_UPDATE_SHOTS=1 to write them anew after an intended change), the configure run to the title
// screen, the same bytes every run, and scripts refused before the run.
#include <gtest/gtest.h>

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
  explicit ScriptedRun(const std::string& script, std::string extra = "") {
    dir.Write("SONGS.H&B", {0});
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

TEST(ScriptedRun, ConfigureRunEndsAtTheTitleScreenWithTheFileSaved) {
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
  EXPECT_EQ(title->height_px, 200);
  EXPECT_EQ(title->rgb, std::vector<uint8_t>(title->rgb.size(), 0));
}

TEST(ScriptedRun, DialogPicturesMatchTheGoldenOnes) {
  ScriptedRun run(kConfigureScript, "--until 7");
  ASSERT_EQ(run.result.exit_status, 0) << run.stderr_text;
  const bool update = std::getenv("HB_UPDATE_SHOTS") != nullptr;
  for (const char* name : {"intro.png", "devices.png", "rates.png", "prompt.png"}) {
    const std::filesystem::path golden =
        testing_support::TestDataFile(std::string("shots/") + name);
    if (update) {
      std::filesystem::create_directories(golden.parent_path());
      std::filesystem::copy_file(run.File(name), golden,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    const auto shot = testing_support::ReadPng(run.File(name));
    const auto expected = testing_support::ReadPng(golden);
    ASSERT_TRUE(shot) << name;
    ASSERT_TRUE(expected) << "no golden picture " << golden;
    EXPECT_EQ(shot->width_px, 720) << name;
    EXPECT_EQ(shot->height_px, 400) << name;
    EXPECT_TRUE(*shot == *expected) << name << " differs from " << golden;
  }
}

TEST(ScriptedRun, SameScriptSameBytes) {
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
  for (const std::string options : {"--until 5", "--wav x.wav", "--until abc --headless"}) {
    const auto result =
        RunHarpsbells("--dir '" + dir.path().string() + "' " + options + " 2>/dev/null");
    EXPECT_EQ(result.exit_status, 2) << options;
  }
}

}  // namespace
