// What play and render take as their list of modules: folders, playlists, the shuffled order,
// repeats, and the shards of a collection.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/player/play_list.h"
#include "host/player/play_queue.h"
#include "support/test_support.h"

namespace {

using host::PlayQueue;
using host::RepeatMode;
using testing_support::TempDir;

void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The files of a reading, relative to `root`, in order.
std::vector<std::string> Relative(const host::PlayList& list, const std::filesystem::path& root) {
  std::vector<std::string> names;
  for (const auto& file : list.files) {
    const auto normal = file.lexically_normal();
    names.push_back(
        (normal.is_absolute() ? normal.lexically_relative(root) : normal).generic_string());
  }
  return names;
}

TEST(PlayList, FoldersAndPlaylistsBecomeFilesInOrder) {
  TempDir dir;
  const auto root = dir.path();
  for (const char* name : {"music/b.mod", "music/a.mod", "music/sub/c.mod", "music/.hidden/x.mod",
                           "music/.y.mod", "music/Z.MOD", "lists/near.mod"})
    WriteText(root / name, "x");
  WriteText(root / "music/in-folder.m3u", "a.mod\n");
  WriteText(
      root / "lists/all.m3u8",
      "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:123,Some title\r\n../music/b.mod\r\n\r\n  near.mod  \r\n"
      "# a comment\nhttp://example.com/song.mod\nfile:///etc/passwd\n../music/sub\n"
      "missing.mod\n" +
          (root / "music/a.mod").string() + "\n");
  WriteText(root / "lists/loop-a.m3u", "loop-b.m3u\nnear.mod\n");
  WriteText(root / "lists/loop-b.m3u", "loop-a.m3u\n");

  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> files;
    size_t skipped;
  };
  const Case cases[] = {
      // A folder: every file under it in name order, hidden ones and playlists left out.
      {{"music"}, {"music/Z.MOD", "music/a.mod", "music/b.mod", "music/sub/c.mod"}, 0},
      // Arguments keep their order; a name that is nothing stays, for loading to refuse.
      {{"music/b.mod", "nothing.mod", "music/sub"},
       {"music/b.mod", "nothing.mod", "music/sub/c.mod"},
       0},
      // A playlist: relative to its folder, comments, #EXTINF, BOM, CR and blanks skipped,
      // folders expanded, absolute paths kept, URLs left out with a line each.
      {{"lists/all.m3u8"},
       {"music/b.mod", "lists/near.mod", "music/sub/c.mod", "lists/missing.mod", "music/a.mod"},
       2},
      // Playlists naming each other end at a depth.
      {{"lists/loop-a.m3u"}, {}, 1},
  };
  const auto previous_folder = std::filesystem::current_path();
  std::filesystem::current_path(root);
  for (const Case& c : cases) {
    const host::PlayList list = host::ReadPlayList(c.arguments);
    std::vector<std::string> files = Relative(list, root);
    // The looping playlists name near.mod once per level they pass through.
    if (c.files.empty()) {
      EXPECT_FALSE(files.empty());
      EXPECT_TRUE(std::all_of(files.begin(), files.end(),
                              [](const std::string& f) { return f == "lists/near.mod"; }));
    } else {
      EXPECT_EQ(files, c.files) << c.arguments[0];
    }
    EXPECT_EQ(list.skipped.size(), c.skipped) << c.arguments[0];
  }
  const host::PlayList urls = host::ReadPlayList({"lists/all.m3u8"});
  ASSERT_EQ(urls.skipped.size(), 2u);
  EXPECT_NE(urls.skipped[0].find("http://example.com/song.mod"), std::string::npos);
  EXPECT_NE(urls.skipped[0].find("URL"), std::string::npos);
  std::filesystem::current_path(previous_folder);
}

TEST(PlayList, EveryFileIsInExactlyOneShard) {
  std::vector<std::filesystem::path> files;
  for (int i = 0; i < 23; ++i)
    files.push_back("song" + std::to_string(i) + ".mod");
  for (const size_t count : {size_t{0}, size_t{1}, size_t{5}, size_t{23}}) {
    const std::vector<std::filesystem::path> list(files.begin(),
                                                  files.begin() + static_cast<long>(count));
    for (const uint32_t parts : {1u, 2u, 3u, 7u, 30u}) {
      std::multiset<std::filesystem::path> seen;
      for (uint32_t k = 1; k <= parts; ++k) {
        const auto shard = host::ParseShard(std::to_string(k) + "/" + std::to_string(parts));
        ASSERT_TRUE(shard);
        const auto part = host::FilesOfShard(list, *shard);
        // Parts differ in size by one at most.
        EXPECT_LE(part.size(), (count + parts - 1) / parts);
        seen.insert(part.begin(), part.end());
      }
      EXPECT_EQ(seen, std::multiset<std::filesystem::path>(list.begin(), list.end()))
          << count << " files in " << parts << " parts";
    }
  }
  for (const char* bad : {"0/3", "4/3", "1/0", "a/b", "3", "/3", "1/", "-1/3", "1/3x", ""})
    EXPECT_FALSE(host::ParseShard(bad)) << bad;
}

TEST(PlayQueue, ShuffleIsARepeatablePermutation) {
  const std::vector<size_t> first = host::ShuffledOrder(50, 7);
  EXPECT_EQ(first, host::ShuffledOrder(50, 7));
  EXPECT_NE(first, host::ShuffledOrder(50, 8));
  std::vector<size_t> sorted = first;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < sorted.size(); ++i)
    EXPECT_EQ(sorted[i], i);
  PlayQueue queue(50, RepeatMode::kNone, 7);
  for (size_t i = 0; i < 50; ++i) {
    EXPECT_EQ(queue.current(), first[i]);
    EXPECT_EQ(queue.Next(), i + 1 < 50);
  }
}

TEST(PlayQueue, RepeatModesDecideWhatFollows) {
  struct Case {
    RepeatMode repeat;
    // The songs played after song 0 ends each time, until the queue is done (or 5 songs).
    std::vector<size_t> after_ends;
  };
  const Case cases[] = {
      {RepeatMode::kNone, {1, 2}},
      {RepeatMode::kOne, {0, 0, 0, 0, 0}},
      {RepeatMode::kAll, {1, 2, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    PlayQueue queue(3, c.repeat, std::nullopt);
    std::vector<size_t> played;
    while (played.size() < 5 && queue.AfterSongEnd())
      played.push_back(queue.current());
    EXPECT_EQ(played, c.after_ends) << static_cast<int>(c.repeat);
  }
  // "one" does not hold the user's next and previous; "none" stops at either end.
  PlayQueue one(3, RepeatMode::kOne, std::nullopt);
  EXPECT_TRUE(one.Next());
  EXPECT_EQ(one.current(), 1u);
  PlayQueue none(2, RepeatMode::kNone, std::nullopt);
  EXPECT_FALSE(none.Previous());
  EXPECT_TRUE(none.Next());
  EXPECT_FALSE(none.Next());
}

TEST(PlayQueue, SongsThatDoNotLoadAreDropped) {
  PlayQueue queue(3, RepeatMode::kAll, std::nullopt);
  ASSERT_TRUE(queue.Next());  // song 1
  EXPECT_TRUE(queue.DropCurrent());
  EXPECT_EQ(queue.current(), 2u);
  EXPECT_EQ(queue.size(), 2u);
  // The last one dropped: "all" goes round to the first.
  EXPECT_TRUE(queue.DropCurrent());
  EXPECT_EQ(queue.current(), 0u);
  EXPECT_FALSE(queue.DropCurrent());
  EXPECT_TRUE(queue.empty());
  PlayQueue none(2, RepeatMode::kNone, std::nullopt);
  ASSERT_TRUE(none.Next());
  EXPECT_FALSE(none.DropCurrent());
}

}  // namespace
