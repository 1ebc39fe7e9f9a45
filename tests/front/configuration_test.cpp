// The configuration's sources (this run's choice, "config.h&b", the defaults), its reading rules
// and the file the dialog saves.
#include <gtest/gtest.h>

#include <optional>

#include "front/dialog_rig.h"

namespace {

using namespace dialog_rig;

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// Every file in the drive's directory whose name is "config.h&b" in any case.
std::vector<std::filesystem::path> ConfigFiles(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    for (char& c : name)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "config.h&b") found.push_back(entry.path());
  }
  return found;
}

TEST(Configuration, Cases) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // config.h&b before the run
    std::vector<machine::Key> keys;   // the dialog, up to "Start The Muzak!"
    std::string device;               // the device selected by LoadConfiguration
    uint16_t rate_hz;                 // MaxMixRate
    std::optional<std::string> file_after;
    std::optional<std::string> configured_name = std::nullopt;  // when it differs from `device`
  };
  const std::string long_name = "AdLibAdLibAdLibAdLibAdLib";
  const Case cases[] = {
      {"no file", std::nullopt, {kEnter}, "Speaker", 10000, std::nullopt},
      {"empty file: rate code 26, empty name finds the first device",
       "",
       {kEnter},
       "AdLib",
       26000,
       "",
       ""},
      {"line feed as the rate code", "\nSpeaker", {kEnter}, "Speaker", 10000, "\nSpeaker"},
      {"carriage return ends the name",
       "\x0e"
       "AdLib\r\nSpeaker",
       {kEnter},
       "AdLib",
       14000,
       std::nullopt},
      {"end-of-file mark ends the name",
       "\x08"
       "DAC-Mono\x1aX",
       {kEnter},
       "DAC-Mono",
       8000,
       std::nullopt},
      {"name of 25 characters cut to 20: no such device",
       "\x0c" + long_name,
       {kEnter},
       "Speaker",
       12000,
       std::nullopt,
       long_name.substr(0, 20)},
      {"rate code wraps in 16 bits",
       "\x64Speaker",
       {kEnter},
       "Speaker",
       static_cast<uint16_t>(100000 % 65536),
       std::nullopt},
      {"configure and answer n: the choice applies, the file stays", "\nSpeaker",
       Join({Configure(1, 3, 'n'), {kEnter}}), "AdLib", 14000, "\nSpeaker", "Adlib"},
      {"configure and answer Y", std::nullopt, Join({Configure(2, 6, 'Y'), {kEnter}}), "DAC-Mono",
       20000,
       "\x14"
       "DAC-Mono"},
      {"configuring twice: the second wins, the menus open on their first items", "\x10Speaker",
       Join({Configure(1, 2, 'y'), Configure(0, 0, 'y'), {kEnter}}), "Speaker", 8000,
       "\x08Speaker"},
      {"longest name", std::nullopt, Join({Configure(13, 5, 'y'), {kEnter}}), "Mix2-DMA-SB-Stereo",
       18000, "\x12Mix2-DMA-SB-Stereo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiskRun run;
    if (c.file) run.t.dir.Write("CONFIG.H&B", Bytes(*c.file));
    run.Run(c.keys);
    ASSERT_TRUE(run.StartedTheScreens());
    front::Program& program = run.program;
    program.configuration().LoadConfiguration();

    output::OutputDevice* expected = program.device_registry().FindDevice(c.device);
    ASSERT_NE(expected, nullptr);
    // Devices whose hardware is absent fall back to the speaker.
    if (!expected->Detect()) expected = program.device_registry().FindDevice("Speaker");
    EXPECT_EQ(program.configuration().ConfiguredDevice, expected);
    EXPECT_EQ(program.device_registry().CurrentDevice, expected);
    EXPECT_EQ(program.player().MaxMixRate, c.rate_hz);
    EXPECT_EQ(program.configuration().ConfiguredDeviceName, c.configured_name.value_or(c.device));

    const auto files = ConfigFiles(run.t.dir.path());
    if (c.file_after) {
      ASSERT_EQ(files.size(), 1u);
      EXPECT_EQ(testing_support::ReadWholeFile(files[0]), Bytes(*c.file_after));
    } else if (!c.file) {
      EXPECT_TRUE(files.empty());
    }
  }
}

TEST(Configuration, DacSbPrefixFindsTheCombinedDeviceAndFallsBackWhenItIsAbsent) {
  DiskRun run;
  run.t.dir.Write("config.h&b", Bytes("\x10"
                                      "dac-s"));
  run.Run({kEnter});
  front::Program& program = run.program;
  program.configuration().LoadConfiguration();
  output::OutputDevice* dac_sb = program.device_registry().FindDevice("dac-s");
  ASSERT_NE(dac_sb, nullptr);
  EXPECT_EQ(dac_sb->Name(), "DAC-SB");
  const bool present = dac_sb->Detect();
  EXPECT_EQ(program.configuration().ConfiguredDevice->Name(), present ? "DAC-SB" : "Speaker");
  EXPECT_EQ(program.player().MaxMixRate, 16000);
}

TEST(Configuration, SavingOverAFileOfAnotherCaseRewritesThatFile) {
  DiskRun run;
  run.t.dir.Write("CONFIG.h&b", Bytes("\x0a"
                                      "Mix2-DMA-SB-Stereo-and-more"));
  run.Run(Join({Configure(0, 1, 'y'), {kEnter}}));
  const auto files = ConfigFiles(run.t.dir.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(testing_support::ReadWholeFile(files[0]), Bytes("\x0aSpeaker"));
}

TEST(Configuration, AFileThatCannotBeCreatedIsIgnoredAndTheChoiceStillHolds) {
  DiskRun run;
  std::filesystem::create_directory(run.t.dir.path() / "config.h&b");
  run.Run(Join({Configure(1, 0, 'y'), {kEnter}}));
  ASSERT_TRUE(run.StartedTheScreens());
  run.program.configuration().LoadConfiguration();
  EXPECT_EQ(run.program.configuration().ConfiguredDevice->Name(), "AdLib");
  EXPECT_EQ(run.program.player().MaxMixRate, 8000);
}

}  // namespace
