// The DOS drive: names without regard to case, 8.3 paths, and nothing outside the root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "support/test_support.h"

namespace {

using testing_support::TestPc;

TEST(DosDrive, NamesMatchWithoutRegardToCase) {
  TestPc t;
  t.dir.Write("songs.h&b", {1, 2, 3, 4, 5});
  auto& p = *t.platform;
  for (const char* name :
       {"songs.h&b", "SONGS.H&B", "Songs.H&b", "C:\\SONGS.H&B", ".\\songs.h&b"}) {
    const auto file = p.OpenFile(name);
    ASSERT_TRUE(file) << name;
    p.CloseFile(*file);
  }
  // Writing "config.H&B" replaces "config.h&b": one file.
  t.dir.Write("config.h&b", {9});
  const auto created = p.CreateFile("CONFIG.H&B");
  ASSERT_TRUE(created);
  const uint8_t bytes[] = {20, 'D', 'A', 'C'};
  EXPECT_EQ(p.WriteFile(*created, bytes, 4), 4);
  p.CloseFile(*created);
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(t.dir.path())) {
    (void)entry;
    ++count;
  }
  EXPECT_EQ(count, 2);
  EXPECT_EQ(testing_support::ReadWholeFile(t.dir.path() / "config.h&b").size(), 4u);
}

TEST(DosDrive, ReadSeekTellAndSize) {
  TestPc t;
  t.dir.Write("data.bin", {10, 11, 12, 13, 14, 15});
  auto& p = *t.platform;
  const auto file = p.OpenFile("DATA.BIN");
  ASSERT_TRUE(file);
  EXPECT_EQ(p.FileSize(*file), 6u);
  ASSERT_TRUE(p.SeekFile(*file, 4));
  uint8_t buffer[8] = {};
  EXPECT_EQ(p.ReadFile(*file, buffer, 8), 2);  // fewer came than were asked for
  EXPECT_EQ(buffer[0], 14);
  EXPECT_EQ(p.FilePosition(*file), 6u);
  EXPECT_EQ(p.ReadFile(*file, buffer, 8), 0);
  p.CloseFile(*file);
}

// A pipe or a device in the folder is a file that cannot be opened or written, at once (a pipe
// without a writer would otherwise hold the program for ever).
TEST(DosDrive, OnlyRegularFilesOpen) {
  TestPc t;
  ASSERT_EQ(mkfifo((t.dir.path() / "config.h&b").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", t.dir.path() / "songs.h&b");
  auto& p = *t.platform;
  for (const char* name : {"CONFIG.H&B", "SONGS.H&B"}) {
    EXPECT_FALSE(p.OpenFile(name)) << name;
    EXPECT_FALSE(p.CreateFile(name)) << name;
  }
  EXPECT_TRUE(std::filesystem::is_fifo(t.dir.path() / "config.h&b"));
}

// A file written through the drive replaces the old one only when its handle is closed: until
// then the old file is whole and the new bytes sit in a hidden temporary beside it.
TEST(DosDrive, AWrittenFileIsPutInPlaceWhenClosed) {
  TestPc t;
  t.dir.Write("config.h&b", {1, 2, 3});
  auto& p = *t.platform;
  const auto file = p.CreateFile("CONFIG.H&B");
  ASSERT_TRUE(file);
  const uint8_t bytes[] = {20, 'D', 'A', 'C', '!'};
  EXPECT_EQ(p.WriteFile(*file, bytes, 5), 5);
  EXPECT_TRUE(p.SeekFile(*file, 4));
  EXPECT_EQ(p.WriteFile(*file, bytes, 1), 1);
  EXPECT_EQ(p.FileSize(*file), 5u);
  EXPECT_EQ(testing_support::ReadWholeFile(t.dir.path() / "config.h&b"),
            (std::vector<uint8_t>{1, 2, 3}));
  p.CloseFile(*file);
  EXPECT_EQ(testing_support::ReadWholeFile(t.dir.path() / "config.h&b"),
            (std::vector<uint8_t>{20, 'D', 'A', 'C', 20}));
  int entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(t.dir.path())) {
    EXPECT_EQ(entry.path().filename(), "config.h&b");
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(DosDrive, ExpandPathGivesUpperCase83Paths) {
  TestPc t;
  auto& p = *t.platform;
  EXPECT_EQ(p.ExpandPath("songs.h&b"), "C:\\SONGS.H&B");
  EXPECT_EQ(p.ExpandPath("verylongname.module"), "C:\\VERYLONG.MOD");
  EXPECT_EQ(p.ExpandPath("music\\..\\..\\tune"), "C:\\TUNE");
  EXPECT_EQ(p.ExpandPath("c:/dir/song.wow"), "C:\\DIR\\SONG.WOW");
}

TEST(DosDrive, NoNameReachesOutsideTheMappedDirectory) {
  testing_support::TempDir outside;
  outside.Write("secret.txt", {'x'});
  TestPc t;
  std::filesystem::create_directory(t.dir.path() / "sub");
  std::filesystem::create_symlink(outside.path(), t.dir.path() / "sub" / "link");
  std::filesystem::create_symlink(outside.path() / "secret.txt", t.dir.path() / "alias.txt");
  auto& p = *t.platform;
  const std::string escape = "..\\..\\..\\..\\..\\..\\" + outside.path().filename().string();
  for (const std::string& name :
       {escape + "\\secret.txt", std::string("sub\\link\\secret.txt"), std::string("alias.txt"),
        outside.path().string() + "/secret.txt", std::string("/etc/passwd")}) {
    EXPECT_FALSE(p.OpenFile(name)) << name;
    EXPECT_FALSE(p.CreateFile(name)) << name;
  }
  // ".." stops at the root, as on DOS: the file is made inside the drive.
  const auto created = p.CreateFile("..\\..\\secret.txt");
  ASSERT_TRUE(created);
  p.CloseFile(*created);
  EXPECT_TRUE(std::filesystem::exists(t.dir.path() / "SECRET.TXT"));
  EXPECT_EQ(testing_support::ReadWholeFile(outside.path() / "secret.txt").size(), 1u);
  EXPECT_FALSE(p.OpenFile("missing.mod"));
  EXPECT_FALSE(p.OpenFile("sub"));  // a directory is no file
}

TEST(DosDrive, OverlayReadsTheUserDirectoryFirstAndWritesOnlyThere) {
  testing_support::TempDir user, installed;
  installed.Write("songs.h&b", {1, 2, 3});
  installed.Write("config.h&b", {10, 'S'});
  user.Write("only.txt", {7});
  machine::MachineSettings settings;
  settings.drive_root = user.path();
  settings.drive_lower_root = installed.path();
  machine::Machine pc(settings);
  platform::Platform p(pc);
  uint8_t buffer[4] = {};

  // Names the user directory lacks come from below; its own names from itself.
  for (const auto& [name, size] :
       {std::pair<const char*, uint32_t>{"SONGS.H&B", 3}, {"config.h&b", 2}, {"only.txt", 1}}) {
    const auto file = p.OpenFile(name);
    ASSERT_TRUE(file) << name;
    EXPECT_EQ(p.FileSize(*file), size) << name;
    p.CloseFile(*file);
  }
  // A write lands on top and hides the installed file; the installed one stays as it was.
  const auto created = p.CreateFile("CONFIG.H&B");
  ASSERT_TRUE(created);
  const uint8_t saved[] = {20, 'D', 'A', 'C'};
  EXPECT_EQ(p.WriteFile(*created, saved, 4), 4);
  p.CloseFile(*created);
  EXPECT_EQ(testing_support::ReadWholeFile(user.path() / "CONFIG.H&B").size(), 4u);
  EXPECT_EQ(testing_support::ReadWholeFile(installed.path() / "config.h&b").size(), 2u);
  const auto reread = p.OpenFile("config.h&b");
  ASSERT_TRUE(reread);
  EXPECT_EQ(p.ReadFile(*reread, buffer, 4), 4);
  EXPECT_EQ(buffer[0], 20);
  p.CloseFile(*reread);
  // Nothing below is ever written, not even a file that exists only there.
  const auto replaced = p.CreateFile("songs.h&b");
  ASSERT_TRUE(replaced);
  p.CloseFile(*replaced);
  EXPECT_EQ(testing_support::ReadWholeFile(installed.path() / "songs.h&b").size(), 3u);
  EXPECT_TRUE(std::filesystem::exists(user.path() / "SONGS.H&B"));
}

}  // namespace
