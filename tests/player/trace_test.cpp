// Register-level traces of real modules: one line per tick with the song position and every
// channel's sample, period, output period and volume, compared with traces kept in
// tests/data/traces. Set HB_UPDATE_TRACES=1 to write them anew after an intended change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "player/trace.h"
#include "player_rig.h"

namespace {

constexpr size_t kTraceTicks = 400;

std::string TraceOf(const std::filesystem::path& module, const std::string& dos_name) {
  player_rig::Rig rig;
  std::filesystem::copy_file(module, rig.t.dir.path() / dos_name);
  EXPECT_TRUE(rig.program->song_loader().LoadSong(dos_name, 0)) << module;
  std::string trace = "# order row tick | sample period outperiod volume | ...\n";
  // Called after the rig's own record of the tick.
  const wiring::Subscription on_tick = rig.player.TickDone.Subscribe([&] {
    if (rig.ticks.size() <= kTraceTicks) {
      trace += player::TraceLine(rig.player, rig.store.ChannelCount) + "\n";
    }
  });
  rig.Start(20000);
  rig.RunUntilTicks(kTraceTicks);
  EXPECT_EQ(rig.ticks.size(), kTraceTicks);
  return trace;
}

void CheckTrace(const std::filesystem::path& module, const std::string& dos_name,
                const std::string& golden_name) {
  const std::string trace = TraceOf(module, dos_name);
  const std::filesystem::path golden = testing_support::TestDataFile("traces/" + golden_name);
  if (std::getenv("HB_UPDATE_TRACES") != nullptr) {
    std::filesystem::create_directories(golden.parent_path());
    std::ofstream(golden) << trace;
  }
  std::ifstream in(golden);
  ASSERT_TRUE(in) << "missing " << golden;
  std::stringstream expected;
  expected << in.rdbuf();
  // Compare line by line so that a difference names its tick.
  std::istringstream got_lines(trace);
  std::istringstream want_lines(expected.str());
  std::string got;
  std::string want;
  for (int line = 1; std::getline(want_lines, want); ++line) {
    ASSERT_TRUE(std::getline(got_lines, got)) << "trace ends at line " << line;
    ASSERT_EQ(got, want) << golden_name << " line " << line;
  }
  EXPECT_FALSE(std::getline(got_lines, got)) << "trace is longer than " << golden_name;
}

TEST(Trace, ArpeggioVibratoAndPortamentoModule) {
  HB_REQUIRE_CORPUS(module, "mk_effects/flowerpower.mod");
  CheckTrace(module, "SONG.MOD", "flowerpower.trace");
}

TEST(Trace, FineVolumeSlidesAndTempoModule) {
  HB_REQUIRE_CORPUS(module, "mk_effects/condom_corruption.mod");
  CheckTrace(module, "SONG.MOD", "condom_corruption.trace");
}

TEST(Trace, EightChannelModule) {
  HB_REQUIRE_CORPUS(module, "chn68/misimprm.mod");
  CheckTrace(module, "SONG.MOD", "misimprm.trace");
}

TEST(Trace, OktalyzerModule) {
  HB_REQUIRE_CORPUS(module, "okt/black_box.okt");
  CheckTrace(module, "SONG.OKT", "black_box.trace");
}

}  // namespace
