// The one reader of inputs: regular files only, never blocking on a pipe, and a limit named in
// the refusal.
#include "files/input_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.h"

namespace {

using testing_support::TempDir;

// The {4, "its slot"} limit holds the largest byte count and the name used in refusals, and a
// 4-byte file is accepted, so the limit is inclusive.
TEST(InputFile, RegularFilesWithinTheLimitAreRead) {
  TempDir dir;
  const auto file = dir.Write("song.mod", {1, 2, 3, 4});
  const auto empty = dir.Write("empty", {});
  // The 9 already in bytes must not survive, so a successful read replaces the buffer rather than
  // appending to it.
  std::vector<uint8_t> bytes = {9};
  files::InputRead read = files::ReadInputFile(file, {4, "its slot"}, bytes);
  EXPECT_TRUE(read.ok) << read.error;
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
  // An empty regular file counts as a successful read and leaves bytes empty.
  read = files::ReadInputFile(empty, {4, "its slot"}, bytes);
  EXPECT_TRUE(read.ok) << read.error;
  EXPECT_TRUE(bytes.empty());
}

TEST(InputFile, OthersAreRefusedWithTheReason) {
  TempDir dir;
  const auto file = dir.Write("song.mod", {1, 2, 3, 4, 5});
  const std::filesystem::path pipe = dir.path() / "pipe";
  // A blocking open of this pipe would wait for a writer, so this case finishing shows the reader
  // refuses it without waiting.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    std::filesystem::path path;
    bool unfit;
    bool too_large;
    std::string error;
  };
  // Unfit marks inputs that exist but cannot be taken, and too_large marks only the oversize file.
  // A missing file is neither and reports the system error text.
  const Case cases[] = {
      {file, true, true, file.string() + " is 5 bytes, more than the 4 bytes of its slot"},
      {pipe, true, false, pipe.string() + " is a pipe, not a regular file"},
      {"/dev/zero", true, false, "/dev/zero is a device, not a regular file"},
      {dir.path(), true, false, dir.path().string() + " is a directory, not a regular file"},
      {dir.path() / "missing", false, false,
       "cannot read " + (dir.path() / "missing").string() + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = {9};
    const files::InputRead read = files::ReadInputFile(c.path, {4, "its slot"}, bytes);
    EXPECT_FALSE(read.ok) << c.path;
    EXPECT_EQ(read.unfit, c.unfit) << c.path;
    EXPECT_EQ(read.too_large, c.too_large) << c.path;
    EXPECT_EQ(read.error, c.error);
    // A refusal also clears bytes, removing the 9 placed there.
    EXPECT_TRUE(bytes.empty()) << c.path;
  }
}

}  // namespace
