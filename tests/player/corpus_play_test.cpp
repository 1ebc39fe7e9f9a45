// Every module of the corpus that loads plays a few hundred ticks: no read outside its data
// (run under the sanitizers), every word a sample byte times a multiplier, and the song moves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "player_rig.h"

namespace {

constexpr size_t kTicks = 300;

TEST(CorpusPlay, EveryLoadableModulePlaysWithinBounds) {
  HB_REQUIRE_CORPUS(readme, "README.md");
  int played = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(readme.parent_path())) {
    if (!entry.is_regular_file() || entry.path().filename() == "README.md") continue;
    player_rig::Rig rig;
    std::filesystem::copy_file(entry.path(), rig.t.dir.path() / "SONG.MOD");
    if (!rig.program->song_loader().LoadSong("SONG.MOD", 0)) continue;
    int16_t lowest = 0;
    int16_t highest = 0;
    const wiring::Subscription on_block =
        rig.player.BlockRendered.Subscribe([&](const output::SampleBlock& block) {
          for (uint16_t f = 0; f < block.FrameCount; ++f) {
            for (int16_t word : block.Data[f].Words) {
              lowest = std::min(lowest, word);
              highest = std::max(highest, word);
            }
          }
        });
    rig.Start(20000);
    rig.RunUntilTicks(kTicks);
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(rig.ticks.size() == kTicks || rig.player.Playing == 0) << name;
    EXPECT_GE(lowest, -128 * 127) << name;
    EXPECT_LE(highest, 127 * 127) << name;
    ++played;
  }
  EXPECT_GE(played, 30);
}

}  // namespace
