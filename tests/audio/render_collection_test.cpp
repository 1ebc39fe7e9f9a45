// render of a collection: one WAV per module, several emulated PCs at once, the same bytes as
// one render each, and a collection split into shards by GNU parallel.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/run_command.h"
#include "support/test_modules.h"
#include "support/test_support.h"

namespace {

using testing_support::ReadWholeFile;
using testing_support::RunHarpsbells;
using testing_support::RunShell;
using testing_support::TempDir;
using testing_support::ToneModule;

std::string Quote(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

// The .wav files in a folder, by name.
std::set<std::string> WavNames(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

// A folder of three short modules (two of them called a.mod), and a file that is no module.
struct Collection {
  Collection() {
    dir.Write("mods/a.mod", ToneModule("A", 1, 2));
    dir.Write("mods/b.mod", ToneModule("B", 2, 1));
    dir.Write("mods/sub/a.mod", ToneModule("Sub A", 1, 1));
    dir.Write("mods/notes.txt", std::vector<uint8_t>(300, 'x'));
  }
  std::filesystem::path mods() const { return dir.path() / "mods"; }
  TempDir dir;
};

TEST(RenderCollection, AFolderWritesTheSameBytesAsOneRenderEach) {
  Collection collection;
  const auto out = collection.dir.path() / "out";
  const auto result = RunHarpsbells("render " + Quote(collection.mods()) +
                                    " --device dac-mono --jobs 2 -o " + Quote(out) + " 2>&1");
  EXPECT_EQ(result.exit_status, 2) << "a file did not load:\n" << result.output;
  EXPECT_EQ(WavNames(out), (std::set<std::string>{"a.wav", "b.wav", "a-2.wav"}));
  // The summary names every file, with its status.
  for (const char* text : {"a.mod", "b.mod", "notes.txt", "not loaded", "LUFS", "3 WAV files"})
    EXPECT_NE(result.output.find(text), std::string::npos) << text << "\n" << result.output;
  const std::pair<const char*, const char*> alone[] = {
      {"mods/a.mod", "a.wav"}, {"mods/b.mod", "b.wav"}, {"mods/sub/a.mod", "a-2.wav"}};
  for (const auto& [module, wav] : alone) {
    const auto single = collection.dir.path() / "single.wav";
    ASSERT_EQ(RunHarpsbells("render " + Quote(collection.dir.path() / module) +
                            " --device dac-mono -o " + Quote(single))
                  .exit_status,
              0);
    EXPECT_TRUE(ReadWholeFile(single) == ReadWholeFile(out / wav)) << module;
  }
}

TEST(RenderCollection, PlaylistsAndEveryDeviceNameTheirWavs) {
  Collection collection;
  const auto list = collection.dir.path() / "list.m3u";
  std::ofstream(list) << "#EXTM3U\nmods/b.mod\nhttps://example.com/x.mod\n";
  const auto out = collection.dir.path() / "all";
  const auto result =
      RunHarpsbells("render " + Quote(list) + " --device all --sb none -o " + Quote(out) + " 2>&1");
  EXPECT_EQ(result.exit_status, 0) << result.output;
  EXPECT_NE(result.output.find("https://example.com/x.mod"), std::string::npos) << result.output;
  // Without a Sound Blaster, the devices that need one are left out.
  const std::set<std::string> names = WavNames(out);
  EXPECT_EQ(names.count("b-Speaker.wav"), 1u);
  EXPECT_EQ(names.count("b-DAC-Mono.wav"), 1u);
  EXPECT_EQ(names.count("b-DMA-SB-Mono.wav"), 0u);
  EXPECT_EQ(names.size(), 6u) << "speaker, AdLib and four DAC devices";
}

TEST(RenderCollection, ShardsThroughGnuParallelMakeTheWholeCollection) {
  if (RunShell("command -v parallel").exit_status != 0)
    GTEST_SKIP() << "GNU parallel not installed";
  Collection collection;
  const auto whole = collection.dir.path() / "whole";
  const auto shards = collection.dir.path() / "shards";
  RunHarpsbells("render " + Quote(collection.mods()) + " --device speaker -o " + Quote(whole));
  const auto result =
      RunShell("parallel --will-cite --halt never " + testing_support::HarpsbellsBinary() +
               " render " + Quote(collection.mods()) +
               " --device speaker --jobs 1 --shard {}/3 -o " + Quote(shards) + " ::: 1 2 3");
  // One shard holds the file that is no module: parallel counts its failed job.
  EXPECT_EQ(result.exit_status, 1) << result.output;
  ASSERT_EQ(WavNames(shards), WavNames(whole));
  for (const std::string& name : WavNames(whole))
    EXPECT_TRUE(ReadWholeFile(whole / name) == ReadWholeFile(shards / name)) << name;
}

}  // namespace
