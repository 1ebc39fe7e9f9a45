// The installed program's place on a desktop: `cmake --install` into a scratch prefix, then the
// desktop entry and the AppStream metainfo through their validators, the icons at their sizes,
// and the man page naming every device and key that --help names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/png_reader.h"
#include "support/run_command.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;

using Output = testing_support::CommandResult;
using testing_support::RunShell;

// Asks the shell's `command -v` whether the program is on PATH; exit status 0 means it was found.
// Both output streams go to /dev/null so the test log stays quiet. The name is passed unquoted, so
// callers give plain tool names.
bool Installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// Wraps a path in single quotes so spaces in the build or prefix path survive the shell. The path
// must hold no single quote, since none is escaped.
std::string Quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

// Each test gets a fresh TempDir prefix and a complete `cmake --install` into it. Every test
// therefore reads the files exactly as the install lays them out, under prefix/share.
class InstalledDesktopFiles : public testing::Test {
 protected:
  // The ASSERT inside SetUp ends the test before its body runs, so no test looks for files after a
  // failed install.
  void SetUp() override {
    const Output install =
        RunShell("cmake --install " + Quoted(HB_BUILD_DIR) + " --prefix " + Quoted(prefix_.path()));
    ASSERT_EQ(install.exit_status, 0) << install.output;
  }
  // Maps a path relative to the installed share directory. For example, "man/man1/harpsbells.1"
  // becomes <prefix>/share/man/man1/harpsbells.1.
  std::filesystem::path Share(const std::string& relative) const {
    return prefix_.path() / "share" / relative;
  }
  TempDir prefix_;
};

// Both files must exist even on machines without the validators. Only the validation itself is
// skipped when either tool is missing.
TEST_F(InstalledDesktopFiles, DesktopEntryAndMetainfoPassTheirValidators) {
  const auto entry = Share("applications/org.harpsbells.HarpsBells.desktop");
  const auto metainfo = Share("metainfo/org.harpsbells.HarpsBells.metainfo.xml");
  ASSERT_TRUE(std::filesystem::is_regular_file(entry));
  ASSERT_TRUE(std::filesystem::is_regular_file(metainfo));
  if (!Installed("desktop-file-validate") || !Installed("appstreamcli"))
    GTEST_SKIP() << "desktop-file-validate or appstreamcli missing";
  const Output desktop = RunShell("desktop-file-validate " + Quoted(entry));
  EXPECT_EQ(desktop.exit_status, 0) << desktop.output;
  // desktop-file-validate can exit 0 and still print warnings, so the output must also be empty.
  EXPECT_EQ(desktop.output, "") << "warnings count too";
  // --no-net: the screenshot's address is not fetched.
  const Output appstream = RunShell("appstreamcli validate --no-net " + Quoted(metainfo));
  EXPECT_EQ(appstream.exit_status, 0) << appstream.output;
  const auto text = testing_support::ReadWholeFile(metainfo);
  // Beyond passing validation, the metainfo text must carry a default screenshot element.
  EXPECT_NE(std::string(text.begin(), text.end()).find("<screenshot type=\"default\">"),
            std::string::npos);
}

TEST_F(InstalledDesktopFiles, IconsAtTheirSizes) {
  // For each size the folder name is built as, for example, "128x128". The PNG found there must
  // report that width and height.
  for (int size : {48, 128, 256}) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    const auto icon = testing_support::ReadPng(
        Share("icons/hicolor/" + folder + "/apps/org.harpsbells.HarpsBells.png"));
    ASSERT_TRUE(icon) << size;
    EXPECT_EQ(icon->width_px, size);
    EXPECT_EQ(icon->height_px, size);
  }
}

TEST_F(InstalledDesktopFiles, ManPageNamesWhatHelpNames) {
  const auto page = Share("man/man1/harpsbells.1");
  ASSERT_TRUE(std::filesystem::is_regular_file(page));
  // man's own rendering, without hyphenation or justification, joined into one line of words.
  const Output rendered = RunShell("MANWIDTH=200 man --nh --nj -l " + Quoted(page) +
                                   " | col -b | tr -s ' \\t\\n' '   '");
  // A system where man or col fails to render the page skips the test instead of failing it.
  if (rendered.exit_status != 0) GTEST_SKIP() << "man cannot render: " << rendered.output;
  // The devices and rates are in the help of the commands that take them, the keys in the disk's.
  const auto help = testing_support::RunHarpsbells("--help | tr -s ' \\n' '  '; '" +
                                                   testing_support::HarpsbellsBinary() +
                                                   "' render --help | tr -s ' \\n' '  '");
  // Each device name is followed by its description, then come the rate list, the key names and
  // two options. Every phrase must appear in both the squeezed help and the rendered man page.
  for (const char* expected : {"Speaker Internal Speaker",
                               "AdLib AdLib FM Sound Card",
                               "DAC-Mono DAC in LPT1",
                               "SBlaster-Mono Non DMA SoundBlaster",
                               "DMA-SB-Mono DMA SoundBlaster",
                               "DAC-Stereo DAC in LPT1 & LPT2 (stereo)",
                               "Mix-DAC-Stereo DAC in LPT1 & LPT2 (stereo, mild mix)",
                               "Mix2-DAC-Stereo DAC in LPT1 & LPT2 (stereo, tough mix)",
                               "DAC-SB DAC & SoundBlaster (stereo)",
                               "Mix-DAC-SB DAC & SoundBlaster (stereo, mild mix)",
                               "Mix2-DAC-SB DAC & SoundBlaster (stereo, tough mix)",
                               "DMA-SB-Stereo SoundBlaster Pro (stereo)",
                               "Mix-DMA-SB-Stereo SoundBlaster Pro (stereo, mild mix)",
                               "Mix2-DMA-SB-Stereo SoundBlaster Pro (stereo, tough mix)",
                               "8000, 10000, 12000, 14000, 16000, 18000, 20000 Hz",
                               "F11, Alt+Enter",
                               "F12",
                               "Pause, F9",
                               "F7, F8",
                               "F10",
                               "--headless",
                               "--shots"}) {
    EXPECT_NE(help.output.find(expected), std::string::npos) << "--help lacks " << expected;
    EXPECT_NE(rendered.output.find(expected), std::string::npos)
        << "the man page lacks " << expected;
  }
}

// The option names of a --help text: "  -o,--output TEXT ..." gives "--output", "  FILE TEXT"
// under Positionals gives "FILE".
std::vector<std::string> HelpOptionNames(const std::string& help) {
  std::vector<std::string> names;
  std::istringstream in(help);
  // listing is true only inside a block headed "Positionals:" or "Options:". An empty line or a
  // line not starting with a space ends the block.
  bool listing = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "Positionals:" || line == "Options:") {
      listing = true;
      continue;
    }
    if (line.empty() || line[0] != ' ') listing = false;
    // Lines with a space in column 2 are indented description continuations, so only entries whose
    // text starts at column 2 are taken.
    if (!listing || line.size() < 3 || line[2] == ' ') continue;
    // The name runs from column 2 to the next space, or to the end of the line when find returns
    // npos. For example, "  -o,--output TEXT" gives "-o,--output".
    std::string name = line.substr(2, line.find(' ', 2) - 2);
    // Everything through the first comma is dropped, so "-o,--output" becomes "--output". A name
    // without a comma stays whole.
    if (const size_t comma = name.find(','); comma != std::string::npos) name.erase(0, comma + 1);
    names.push_back(name);
  }
  return names;
}

// The roff of the man page between `from` and the next heading, section or subsection.
std::string ManSection(const std::string& page, const std::string& from) {
  const size_t start = page.find(from);
  // An absent heading yields an empty string, which the caller reports as a missing section.
  if (start == std::string::npos) return "";
  const size_t body = start + from.size();
  // npos is the largest size_t, so min picks whichever of the next .SH or .SS comes first. If
  // neither exists, the section runs to the end of the page.
  const size_t end = std::min(page.find("\n.SH ", body), page.find("\n.SS ", body));
  return page.substr(body, end == std::string::npos ? std::string::npos : end - body);
}

// Each option of the disk and of every command, as its --help lists it, has its entry in that
// command's part of the man page.
TEST_F(InstalledDesktopFiles, ManPageShowsEveryOptionOfEveryCommand) {
  // The raw roff source is read, not man's rendering, so option names keep their \fB and \fR font
  // escapes.
  const auto bytes = testing_support::ReadWholeFile(Share("man/man1/harpsbells.1"));
  const std::string page(bytes.begin(), bytes.end());
  // Each pair holds the command name and the heading that opens its part. The empty name runs the
  // bare " --help" of the top level, under OPTIONS.
  const std::pair<std::string, std::string> commands[] = {
      {"", ".SH OPTIONS\n"},     {"render", ".SS render\n"}, {"play", ".SS play\n"},
      {"info", ".SS info\n"},    {"stems", ".SS stems\n"},   {"pack", ".SS pack\n"},
      {"unpack", ".SS unpack\n"}};
  for (const auto& [command, heading] : commands) {
    const auto help = testing_support::RunHarpsbells(command + " --help");
    ASSERT_EQ(help.exit_status, 0) << command;
    const std::vector<std::string> names = HelpOptionNames(help.output);
    // At least two names are required. Otherwise a help layout the parser no longer recognises
    // would yield no names and pass with nothing checked.
    EXPECT_GE(names.size(), 2u) << command << " --help lists no options:\n" << help.output;
    const std::string section = ManSection(page, heading);
    ASSERT_FALSE(section.empty()) << "no " << heading << " in the man page";
    for (std::string name : names) {
      std::string roff;
      // In the roff each hyphen is written as backslash-hyphen, so "--shots" is searched for as
      // "\-\-shots" set in bold between \fB and \fR.
      for (const char c : name)
        roff += c == '-' ? std::string("\\-") : std::string(1, c);
      EXPECT_NE(section.find("\\fB" + roff + "\\fR"), std::string::npos)
          << "the man page's " << (command.empty() ? "disk" : command) << " lacks " << name;
    }
  }
}

}  // namespace
