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
  // The path is quoted because RunHarpsbells takes a shell command line, and the quotes keep a
  // folder with blanks as one argument.
  const std::string dir = " --headless --dir '" + empty.path().string() + "'";
  struct Case {
    std::string options;
    std::string expected;
  };
  // With no --free-memory the default passes, so an empty folder fails at the data file. 327999
  // fails memory by 1 byte and 328000 passes it. --no-vga is reported even with 1 free byte,
  // because the VGA check comes first.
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
    // In this output the messages have no leading bell and end lines with "\n" alone. The console
    // text in start_checks_test has "\a" and "\r\n".
    EXPECT_EQ(result.output, c.expected) << c.options;
  }
}

// After the disk's own message, the host says which option or folder it came from and what to
// give instead, on standard error.
TEST(DiskCommand, StartCheckMessagesAreFollowedByWhatToChange) {
  testing_support::TempDir empty;
  const std::string dir = " --headless --dir '" + empty.path().string() + "'";
  struct Case {
    std::string options;
    std::string hint;
  };
  const Case cases[] = {
      {"", "harpsbells: no songs.h&b in " + empty.path().string() +
               " (--dir): give --dir the folder that holds the disk's data file, or make one "
               "there with harpsbells pack\n"},
      {" --free-memory 100000",
       "harpsbells: --free-memory 100000 is less than the disk needs: give at least 328000 (the "
       "default is 512000)\n"},
      {" --no-vga", "harpsbells: the emulated PC has no VGA because of --no-vga; leave it out\n"},
  };
  for (const Case& c : cases) {
    // The order of the redirections matters: standard error is pointed at the captured pipe first,
    // and only then is standard output sent to /dev/null. The output therefore holds the hints
    // alone.
    const auto result = RunHarpsbells(dir + c.options + " 2>&1 >/dev/null");
    EXPECT_EQ(result.exit_status, 1) << c.options;
    EXPECT_EQ(result.output, c.hint) << c.options;
  }
  // A disk that starts and is quit has nothing to add.
  const auto disk = testing_support::DefaultDiskFile();
  // Without the default disk the rest of the test is left out, but it does not fail.
  if (!disk) return;
  testing_support::TempDir full;
  std::filesystem::copy_file(*disk, full.path() / "SONGS.H&B");
  const auto quiet =
      RunHarpsbells("--headless --until 1 --dir '" + full.path().string() + "' 2>&1 >/dev/null");
  EXPECT_EQ(quiet.exit_status, 0);
  EXPECT_EQ(quiet.output, "");
}

TEST(DiskCommand, HeadlessSongThatDoesNotLoadEndsWithItsMessageAndExitOne) {
  const auto disk = testing_support::DefaultDiskFile();
  if (!disk) GTEST_SKIP() << "no default disk";
  testing_support::TempDir dir;
  const std::filesystem::path file = dir.path() / "SONGS.H&B";
  std::filesystem::copy_file(*disk, file);
  // The file ends inside the first song's module header.
  std::filesystem::resize_file(file, 594560 + 100);
  // Enter on the highlighted first entry starts the songs, which reaches the truncated module.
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
  // Searching again from just past the first match must find nothing, so the notice appears only
  // once.
  EXPECT_EQ(loud.output.find(notice, at + 1), std::string::npos) << loud.output;
  const auto quiet = RunHarpsbells(run + " --gain 3 2>&1 >/dev/null");
  EXPECT_EQ(quiet.exit_status, 0);
  // A gain of 3 dB is expected to give no notice at all.
  EXPECT_EQ(quiet.output.find("would clip"), std::string::npos) << quiet.output;
}

TEST(DiskCommand, TheDisksOptionsBeforeACommandAreRefusedNotIgnored) {
  const auto disk = testing_support::DefaultDiskFile();
  if (!disk) GTEST_SKIP() << "no default disk";
  testing_support::TempDir dir;
  const std::filesystem::path out = dir.path() / "out";
  // Each of the disk's own options is tried before "unpack". The run must stop with status 2 and
  // create no output folder.
  for (const std::string option : {"--filter off", "--gain 3", "--headless"}) {
    const auto result =
        RunHarpsbells(option + " unpack '" + disk->string() + "' '" + out.string() + "' 2>&1");
    EXPECT_EQ(result.exit_status, 2) << option;
    // The option's name runs up to its first blank, so "--filter off" gives "--filter".
    // "--headless" has no blank, find returns npos and substr keeps the whole string.
    const std::string name = option.substr(0, option.find(' '));
    EXPECT_NE(result.output.find(name + " before \"unpack\" is an option of the disk"),
              std::string::npos)
        << result.output;
    EXPECT_FALSE(std::filesystem::exists(out)) << option;
  }
}

TEST(DiskCommand, BadCommandLinesExitWithTwoAndSaySoInWords) {
  struct Case {
    const char* arguments;
    const char* says;
  };
  const Case cases[] = {
      {"--bogus", "harpsbells: unknown option \"--bogus\" (see harpsbells --help)"},
      {"frobnicate",
       "harpsbells: \"frobnicate\" is not a command; the commands are render, play, info, "
       "stems, pack, unpack, or none for the disk itself (see harpsbells --help)"},
      {"help", "\"help\" is not a command; the commands are render,"},
      {"render --bogus x.mod",
       "harpsbells: unknown option \"--bogus\" of \"render\" (see harpsbells render --help)"},
      {"info x.mod y.mod", "unexpected argument \"y.mod\" of \"info\""},
      {"--free-memory abc", "--free-memory must be a whole number from 0 to"},
      {"--free-memory -5", "--free-memory must be a whole number"},
      {"--free-memory 99999999", "--free-memory must be a whole number"},
      {"--dir /no/such/dir", "--dir"},
      {"--gain nan", "--gain must be a number from -30 to 12 dB"},
      {"--gain inf", "--gain must be a number from -30 to 12 dB"},
      {"--gain -inf", "--gain must be a number from -30 to 12 dB"},
      {"--gain 1e999", "--gain must be a number from -30 to 12 dB"},
      {"--gain 20", "--gain must be a number from -30 to 12 dB"},
      {"render x.mod --device speaker --seconds inf -o x.wav",
       "--seconds must be a number above 0"},
      {"render x.mod --device speaker --seconds nan -o x.wav",
       "--seconds must be a number above 0"},
      {"render x.mod --device speaker -o ''", "--output must not be empty"},
      {"--headless --wav ''", "--wav must not be empty"},
  };
  for (const Case& c : cases) {
    const auto result = RunHarpsbells(std::string(c.arguments) + " 2>&1 >/dev/null");
    EXPECT_EQ(result.exit_status, 2) << c.arguments;
    EXPECT_NE(result.output.find(c.says), std::string::npos)
        << c.arguments << ": " << result.output;
    // The only newline is the last character, so each complaint is one line.
    EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << result.output;
  }
}

// Without --dir, --help says what the disk uses instead of showing a folder that is not used.
TEST(DiskCommand, HelpSaysWhatHoldsWithoutDir) {
  const auto help = RunHarpsbells("--help");
  // The help must not show "DIR=." as if the current folder were used.
  EXPECT_EQ(help.output.find("DIR=."), std::string::npos) << help.output;
  EXPECT_NE(help.output.find("default: your folder $XDG_CONFIG_HOME/harpsbells"), std::string::npos)
      << help.output;
}

TEST(DiskCommand, WithoutADisplayTheWindowSaysSoInOneLineAndPointsToHeadless) {
  testing_support::TempDir dir;
  dir.Write("SONGS.H&B", {0});
  // Both variables are removed from this process, and its children inherit that, so no window can
  // open. The run exits 1 with a one-line message that points to --headless.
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
  // rfind with position 0 tests that the output begins with "harpsbells ".
  EXPECT_EQ(version.output.rfind("harpsbells ", 0), 0u);
}

}  // namespace
