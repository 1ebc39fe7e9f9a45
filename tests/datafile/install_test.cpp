// The installed disk: `cmake --install` into a scratch prefix, then the installed binary with no
// --dir finds its data file and keeps the user's files in $XDG_CONFIG_HOME.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <set>
#include <string>

#include "host/datafile/data_file.h"
#include "host/datafile/disk_location.h"
#include "host/datafile/layout.h"
#include "support/run_command.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;

using Output = testing_support::CommandResult;
using testing_support::RunShell;

std::string Quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

TEST(InstalledDisk, FindsItsDataFileAndKeepsUserFilesInTheConfigDirectory) {
  TempDir prefix, config, elsewhere;
  const Output install =
      RunShell("cmake --install " + Quoted(HB_BUILD_DIR) + " --prefix " + Quoted(prefix.path()));
  ASSERT_EQ(install.exit_status, 0) << install.output;
  ASSERT_TRUE(std::filesystem::is_regular_file(prefix.path() / "share/harpsbells/songs.h&b"));

  // Started from a directory without a data file and without --dir.
  const Output run =
      RunShell("cd " + Quoted(elsewhere.path()) + " && XDG_CONFIG_HOME=" + Quoted(config.path()) +
               " " + Quoted(prefix.path() / "bin/harpsbells") + " --headless </dev/null");
  EXPECT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(run.output.find("Datafile"), std::string::npos) << run.output;
  EXPECT_TRUE(std::filesystem::is_directory(config.path() / "harpsbells"));
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));

  // --dir still maps C: to that one directory.
  const Output with_dir = RunShell(Quoted(prefix.path() / "bin/harpsbells") + " --headless --dir " +
                                   Quoted(elsewhere.path()) + " </dev/null");
  EXPECT_EQ(with_dir.exit_status, 1);
  EXPECT_NE(with_dir.output.find("Datafile (Songs.h&b) is missing..."), std::string::npos);
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST(InstalledDisk, FilesCreatedThroughTheDriveLandInTheConfigDirectory) {
  TempDir config, home;
  struct Case {
    const char* xdg;  // nullptr: unset
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {config.path().c_str(), config.path() / "harpsbells"},
      {nullptr, home.path() / ".config/harpsbells"},
      {"relative/dir", home.path() / ".config/harpsbells"},  // ignored, as the XDG rules say
  };
  for (const Case& c : cases) {
    ScopedEnvironment xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnvironment home_variable("HOME", home.path().c_str());
    machine::MachineSettings settings;
    std::string error;
    ASSERT_TRUE(datafile::UseUserOverlay(settings, &error)) << error;
    EXPECT_EQ(settings.drive_root, c.expected);
    machine::Machine pc(settings);
    platform::Platform platform(pc);
    const auto file = platform.CreateFile("config.h&b");
    ASSERT_TRUE(file);
    platform.CloseFile(*file);
    EXPECT_TRUE(std::filesystem::exists(c.expected / "CONFIG.H&B")) << c.expected;
  }
  ScopedEnvironment no_xdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnvironment no_home("HOME", nullptr);
  machine::MachineSettings settings;
  std::string error;
  EXPECT_FALSE(datafile::UseUserOverlay(settings, &error));
  EXPECT_NE(error.find("XDG_CONFIG_HOME"), std::string::npos);
}

// The default disk as the build packs it: every menu item's colours start in the normal look
// but item 5's, which the cursor starts on, and unpacking and packing it changes nothing.
TEST(DefaultDisk, MenuColoursAndRoundTrip) {
  const std::filesystem::path built =
      std::filesystem::path(HB_BUILD_DIR) / "src/share/harpsbells/songs.h&b";
  const std::vector<uint8_t> bytes = testing_support::ReadWholeFile(built);
  ASSERT_GT(bytes.size(), datafile::kHiddenSongOffset);
  std::string error;
  const uint8_t* palette = bytes.data() + datafile::kMenuPaletteOffset;
  auto colour = [palette](int index) {
    return std::vector<uint8_t>(palette + index * 3, palette + index * 3 + 3);
  };
  for (int k = 1; k <= 9; ++k) {
    EXPECT_EQ(colour(2 * k + 30), colour(k == 5 ? 22 : 30)) << "item " << k;
    EXPECT_EQ(colour(2 * k + 31), colour(k == 5 ? 20 : 31)) << "item " << k;
  }
  EXPECT_NE(colour(22), colour(30));

  // Among the songs: one of six or eight channels, and one of the Startrekker kind.
  std::set<std::string> signatures;
  for (const datafile::SongSlot& slot : datafile::kItemSlots)
    signatures.insert(
        std::string(bytes.begin() + slot.offset + 1080, bytes.begin() + slot.offset + 1084));
  EXPECT_TRUE(signatures.count("6CHN") + signatures.count("8CHN") > 0);
  EXPECT_EQ(signatures.count("FLT4"), 1u);

  TempDir out;
  ASSERT_TRUE(datafile::UnpackDataFile(bytes, out.path()).ok);
  datafile::Manifest manifest;
  ASSERT_TRUE(datafile::ReadManifest(out.path() / "manifest", manifest, &error)) << error;
  std::vector<uint8_t> again;
  const auto outcome = datafile::BuildDataFile(manifest, again);
  ASSERT_TRUE(outcome.ok) << outcome.error;
  EXPECT_TRUE(outcome.warnings.empty());
  EXPECT_EQ(again, bytes);
  for (const char* stored : {"title.stored", "menu.stored", "hidden.stored"})
    EXPECT_FALSE(std::filesystem::exists(out.path() / stored)) << stored;
}

}  // namespace
