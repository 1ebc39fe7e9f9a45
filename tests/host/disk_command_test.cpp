// The harpsbells command as a user runs it: the start checks headless, and bad command lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/run_command.h"
#include "support/test_support.h"

namespace {

using testing_support::RunHarpsbells;

TEST(DiskCommand, HeadlessStartChecksPrintTheirMessageAndExitOne) {
  testing_support::TempDir empty;
  const std::string dir = " --headless --dir '" + empty.path().string() + "'";
  struct Case {
    std::string options;
    std::string expected;
  };
  const Case cases[] = {
      {"", "Datafile (Songs.h&b) is missing...\n"},
      {" --free-memory 327999",
       "Sorry. More free memory is needed to run \"Harps & Bells\"...\nYou need 1 Bytes of "
       "extra memory.\n"},
      {" --free-memory 328000", "Datafile (Songs.h&b) is missing...\n"},
      {" --no-vga --free-memory 1", "Sorry. You need a VGA to run \"Harps & Bells\"....\n"},
  };
  for (const Case& c : cases) {
    const auto result = RunHarpsbells(dir + c.options);
    EXPECT_EQ(result.exit_status, 1) << c.options;
    EXPECT_EQ(result.output, c.expected) << c.options;
  }
}

TEST(DiskCommand, HeadlessSongThatDoesNotLoadEndsWithItsMessageAndExitOne) {
  const auto disk = testing_support::DefaultDiskFile();
  if (!disk) GTEST_SKIP() << "no default disk";
  testing_support::TempDir dir;
  const std::filesystem::path file = dir.path() / "SONGS.H&B";
  std::filesystem::copy_file(*disk, file);
  // The file ends inside the first song's module header.
  std::filesystem::resize_file(file, 594560 + 100);
  std::ofstream(dir.path() / "keys.txt") << "1 Enter\n";
  const std::string d = "'" + dir.path().string() + "'";
  const auto result = RunHarpsbells("--headless --dir " + d + " --keys " + d + "/keys.txt");
  EXPECT_EQ(result.exit_status, 1);
  // After the dialog's text, on a line of its own.
  EXPECT_NE(result.output.find("\nError accesing file!...\n"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("Quit To Dos"), std::string::npos) << result.output;
  // The intro's line characters (code page 437's 196) in UTF-8.
  EXPECT_NE(result.output.find("\u2500\u2500\u2500\u2500"), std::string::npos) << result.output;
}

TEST(DiskCommand, AGainThatWouldClipIsHeldAndSaidOncePerDevice) {
  const auto disk = testing_support::DefaultDiskFile();
  if (!disk) GTEST_SKIP() << "no default disk";
  testing_support::TempDir dir;
  std::filesystem::copy_file(*disk, dir.path() / "SONGS.H&B");
  // Two songs through the configured device (the speaker): one notice.
  std::ofstream(dir.path() / "keys.txt") << "1 Enter\n4 Enter\n8 Esc\n10 Down Enter\n";
  const std::string d = "'" + dir.path().string() + "'";
  const std::string run = "--headless --dir " + d + " --keys " + d + "/keys.txt --until 13";
  const std::string notice = "harpsbells: --gain +12.0 dB would clip \"Speaker\"";
  const auto loud = RunHarpsbells(run + " --gain 12 2>&1 >/dev/null");
  EXPECT_EQ(loud.exit_status, 0);
  const size_t at = loud.output.find(notice);
  ASSERT_NE(at, std::string::npos) << loud.output;
  EXPECT_EQ(loud.output.find(notice, at + 1), std::string::npos) << loud.output;
  const auto quiet = RunHarpsbells(run + " --gain 3 2>&1 >/dev/null");
  EXPECT_EQ(quiet.exit_status, 0);
  EXPECT_EQ(quiet.output.find("would clip"), std::string::npos) << quiet.output;
}

TEST(DiskCommand, TheDisksOptionsBeforeACommandAreRefusedNotIgnored) {
  const auto disk = testing_support::DefaultDiskFile();
  if (!disk) GTEST_SKIP() << "no default disk";
  testing_support::TempDir dir;
  const std::filesystem::path out = dir.path() / "out";
  for (const std::string option : {"--filter off", "--gain 3", "--headless"}) {
    const auto result =
        RunHarpsbells(option + " unpack '" + disk->string() + "' '" + out.string() + "' 2>&1");
    EXPECT_EQ(result.exit_status, 2) << option;
    const std::string name = option.substr(0, option.find(' '));
    EXPECT_NE(result.output.find(name + " before \"unpack\" is an option of the disk"),
              std::string::npos)
        << result.output;
    EXPECT_FALSE(std::filesystem::exists(out)) << option;
  }
}

TEST(DiskCommand, BadCommandLinesExitWithTwo) {
  for (const char* arguments : {"--bogus", "--free-memory abc", "--free-memory -5",
                                "--free-memory 99999999", "--dir /no/such/dir"}) {
    const auto result = RunHarpsbells(std::string(arguments) + " 2>/dev/null");
    EXPECT_EQ(result.exit_status, 2) << arguments;
    EXPECT_EQ(result.output, "") << arguments;
  }
}

TEST(DiskCommand, WithoutADisplayTheWindowSaysSoInOneLineAndPointsToHeadless) {
  testing_support::TempDir dir;
  dir.Write("SONGS.H&B", {0});
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  const auto result = RunHarpsbells("--dir '" + dir.path().string() + "' 2>&1");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << result.output;
  EXPECT_NE(result.output.find("--headless"), std::string::npos) << result.output;
}

TEST(DiskCommand, HelpAndVersion) {
  const auto help = RunHarpsbells("--help");
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.output.find("--free-memory"), std::string::npos);
  const auto version = RunHarpsbells("--version");
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.output.rfind("harpsbells ", 0), 0u);
}

}  // namespace
