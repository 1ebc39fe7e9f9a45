// Inputs that fuzzing found, replayed under the same contract as the fuzz target that found them:
// the load ends with a status, the store offers the player only blocks that hold what it may
// read, and freeing the song gives every byte of the heap back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "songdata_rig.h"
#include "support/test_support.h"

namespace {

using songdata_test::LoaderRig;

// The load target's reading of its input: the first byte picks the file's name (bit 0: the
// 8-channel ".WOW") and the module's offset (bit 1: 1).
struct LoadTargetInput {
  std::string name;
  uint32_t offset = 0;
};

LoadTargetInput ReadChoice(const std::vector<uint8_t>& bytes) {
  const uint8_t choice = bytes.empty() ? 0 : bytes[0];
  return {(choice & 1) ? "SONG.WOW" : "SONGS.H&B", (choice & 2) ? 1u : 0u};
}

TEST(FuzzRegressions, FoundInputsKeepTheLoadContract) {
  const struct {
    const char* file;
    bool loads;
  } cases[] = {
      {"okt-sample-lengths-changed-after-bodies", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto bytes =
        testing_support::ReadWholeFile(testing_support::TestDataFile("fuzz-regressions") / c.file);
    ASSERT_FALSE(bytes.empty());
    const LoadTargetInput input = ReadChoice(bytes);
    LoaderRig rig;  // checks on destruction that the freed song gives every byte back
    const bool loaded = rig.Load(bytes, input.name, input.offset);
    EXPECT_EQ(loaded, c.loads);
    const songdata::SongStore& store = rig.store;
    EXPECT_EQ(store.SongLoaded, loaded);
    if (!loaded) continue;
    EXPECT_LE(store.ChannelCount, 8);
    for (int p = 0; p < store.PatternCount; ++p)
      EXPECT_TRUE(store.Patterns[p]) << "pattern " << p;
    for (int q = 1; q <= songdata::kMaxSamples; ++q) {
      const songdata::SampleRecord& sample = store.Samples[q];
      EXPECT_GE(sample.Length, 0) << "sample " << q;
      if (sample.Length <= 0) continue;
      EXPECT_TRUE(sample.Data) << "sample " << q;
      EXPECT_GE(sample.DataBytes, std::min<int32_t>(sample.Length, 65520)) << "sample " << q;
    }
  }
}

}  // namespace
