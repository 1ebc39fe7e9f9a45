// play's seek: the PC replayed to the seek's time, its sound fast-forwarded, is then heard as a
// straight play of the song is from that time on; whether the replay is a fresh PC's (a seek
// back or near) or the PC in play's (a seek ahead).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/commands/song_player.h"
#include "host/sound/output_path.h"
#include "machine/constants.h"
#include "player/player.h"
#include "wiring/hook.h"

namespace {

constexpr uint64_t kStepClocks = machine::kPitClockHz / 50;

struct Heard {
  host::OutputPath path;
  std::vector<float> frames;
  host::SongPlayer player{
      path, [this](const float* f, size_t n) { frames.insert(frames.end(), f, f + 2 * n); }};
};

host::SongOptions Song(const std::string& device) {
  host::SongOptions options;
  options.file = (std::filesystem::path(HB_SHIPPED_SONGS_DIR) / "CREWCOMM.MOD").string();
  options.device = device;
  options.rate_hz = 20000;
  return options;
}

constexpr size_t kComparedFrames = 2 * machine::kHostSampleRateHz;

// The next two seconds `heard` plays equal a straight play of `song` from the emulated time its
// PC is at, sample for sample, and are not silent.
void ExpectTheStraightPlayFromHere(Heard& heard, const host::SongOptions& song) {
  // Every frame up to the PC's emulated time was finished, unheard.
  const uint64_t from_frame =
      heard.player.session().pc().Now() * machine::kHostSampleRateHz / machine::kPitClockHz;
  heard.frames.clear();
  while (heard.frames.size() < 2 * kComparedFrames)
    heard.player.Run(kStepClocks);

  host::SongStartFailure failure;
  Heard straight;
  ASSERT_TRUE(straight.player.Start(song, /*passes=*/0, &failure)) << failure.error;
  while (straight.frames.size() < 2 * (from_frame + kComparedFrames))
    straight.player.Run(kStepClocks);

  size_t differing = 0;
  size_t audible = 0;
  float largest = 0;
  for (size_t i = 0; i < 2 * kComparedFrames; ++i) {
    const float expected = straight.frames[2 * from_frame + i];
    const float difference = std::abs(heard.frames[i] - expected);
    if (difference != 0) ++differing;
    largest = std::max(largest, difference);
    if (expected != 0) ++audible;
  }
  EXPECT_EQ(differing, 0u) << "largest difference " << largest;
  EXPECT_GT(audible, kComparedFrames) << "the compared stretch is silent";
}

TEST(SongSeek, TheSoundAfterASeekIsTheStraightPlaysFromThere) {
  struct Case {
    const char* device;
    uint32_t ticks;
    // Where the PC in play is before the seek: heard up to there, or sought there first.
    uint32_t heard_ticks;
    uint32_t sought_ticks;
  };
  constexpr uint32_t kSecond = player::TickRate;
  // Ahead from the start and from a heard stretch, back, and within the replay's settling
  // second (no fast-forward at all).
  const Case cases[] = {{"AdLib", 20 * kSecond, 0, 0},
                        {"Speaker", 20 * kSecond, 0, 0},
                        {"DAC-Stereo", 20 * kSecond, 0, 25 * kSecond},
                        {"Speaker", kSecond / 2, 0, 0},
                        {"DMA-SB-Stereo", 20 * kSecond, 3 * kSecond, 0},
                        {"AdLib", 20 * kSecond, 0, 22 * kSecond}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.device) + " at tick " + std::to_string(c.ticks) + " from " +
                 std::to_string(c.heard_ticks + c.sought_ticks));
    host::SongStartFailure failure;
    Heard sought;
    ASSERT_TRUE(sought.player.Start(Song(c.device), /*passes=*/0, &failure)) << failure.error;
    while (sought.player.elapsed_ticks() < c.heard_ticks)
      sought.player.Run(kStepClocks);
    if (c.sought_ticks > 0) {
      ASSERT_TRUE(sought.player.Seek(c.sought_ticks, &failure)) << failure.error;
    }
    sought.frames.clear();
    ASSERT_TRUE(sought.player.Seek(c.ticks, &failure)) << failure.error;
    ASSERT_EQ(sought.player.elapsed_ticks(), c.ticks);
    // The replay is not heard.
    ASSERT_TRUE(sought.frames.empty());
    ExpectTheStraightPlayFromHere(sought, Song(c.device));
  }
}

// A change of device or rate keeps the PC it leaves; a change back to its settings a second or
// more later runs that PC on instead of replaying a fresh one. Either way the sound is then the
// straight play's.
TEST(SongSeek, TheSoundAfterAChangeBackIsTheStraightPlaysFromThere) {
  struct Case {
    const char* name;
    // The settings in turn, each heard for `heard_ticks` before the next change.
    std::vector<host::SongOptions> settings;
    uint32_t heard_ticks;
    bool runs_the_kept_pc_on;
  };
  constexpr uint32_t kSecond = player::TickRate;
  host::SongOptions adlib_at_16000 = Song("AdLib");
  adlib_at_16000.rate_hz = 16000;
  const Case cases[] = {
      {"back to the first device",
       {Song("AdLib"), Song("DAC-Stereo"), Song("AdLib")},
       3 * kSecond,
       true},
      {"back within a second",
       {Song("Speaker"), Song("DMA-SB-Stereo"), Song("Speaker")},
       kSecond / 2,
       false},
      {"back to the first but one",
       {Song("AdLib"), Song("DAC-Stereo"), Song("Speaker"), Song("AdLib")},
       2 * kSecond,
       false},
      {"back at another rate",
       {Song("AdLib"), Song("DAC-Stereo"), adlib_at_16000},
       2 * kSecond,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::SongStartFailure failure;
    Heard heard;
    ASSERT_TRUE(heard.player.Start(c.settings.front(), /*passes=*/0, &failure)) << failure.error;
    // Blocks the first PC's player mixes: it mixes again only if it runs on.
    size_t first_pc_blocks = 0;
    const wiring::Subscription first_pc = heard.player.session().player().BlockRendered.Subscribe(
        [&](const output::SampleBlock&) { ++first_pc_blocks; });
    uint32_t ticks = 0;
    for (size_t i = 1; i < c.settings.size(); ++i) {
      while (heard.player.elapsed_ticks() < ticks + c.heard_ticks)
        heard.player.Run(kStepClocks);
      ticks = heard.player.elapsed_ticks();
      ASSERT_TRUE(heard.player.ChangeAt(c.settings[i], ticks, &failure)) << failure.error;
      ASSERT_EQ(heard.player.elapsed_ticks(), ticks);
      EXPECT_EQ(heard.player.options(), c.settings[i]);
    }
    EXPECT_EQ(heard.player.session().device().Name(), c.settings.back().device);
    first_pc_blocks = 0;
    ExpectTheStraightPlayFromHere(heard, c.settings.back());
    EXPECT_EQ(first_pc_blocks > 0, c.runs_the_kept_pc_on);
  }
}

}  // namespace
