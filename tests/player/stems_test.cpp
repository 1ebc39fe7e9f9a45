// The stems command: every block the player renders, in order, as an 8-channel WAV at the
// mixing rate, bit for bit what the player produces on the machine.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "player_rig.h"
#include "support/run_command.h"

namespace {

// One decoded file: samples holds the frames interleaved, with channels words per frame.
struct Wav {
  int channels = 0;
  int rate_hz = 0;
  std::vector<int16_t> samples;
};

Wav ReadWav(const std::filesystem::path& path) {
  Wav wav;
  SF_INFO info{};
  // If the open fails, the Wav stays empty with 0 channels and rate 0, so the tests' equality
  // checks fail instead of reading a null file.
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return wav;
  wav.channels = info.channels;
  wav.rate_hz = info.samplerate;
  wav.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  // sf_readf_short counts frames, not words, and delivers each value as 16 bits.
  sf_readf_short(file, wav.samples.data(), info.frames);
  sf_close(file);
  return wav;
}

// Single quotes make the shell pass a path that contains spaces as one argument.
std::string Quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

// The words of the first `ticks` blocks the player renders on the machine as the disk starts
// the song at `configured_hz`.
std::vector<int16_t> RenderedWords(const std::filesystem::path& module, size_t ticks,
                                   uint16_t configured_hz, bool loop) {
  player_rig::Rig rig;
  // The module is loaded from the rig's own directory under the name SONG.MOD, at offset 0.
  std::filesystem::copy_file(module, rig.t.dir.path() / "SONG.MOD");
  EXPECT_TRUE(rig.program->song_loader().LoadSong("SONG.MOD", 0));
  rig.player.LoopIfRestartValid = loop;
  rig.player.AlwaysLoop = loop;
  std::vector<int16_t> words;
  size_t blocks = 0;
  const wiring::Subscription on_block =
      rig.player.BlockRendered.Subscribe([&](const output::SampleBlock& block) {
        // Every block is counted, but only the first ticks blocks contribute words.
        if (blocks++ >= ticks) return;
        const int16_t* first = &block.Data->Words[0];
        // Each frame carries 8 interleaved words, one per channel slot, in the same layout as the
        // stems WAV.
        words.insert(words.end(), first, first + block.FrameCount * 8);
      });
  rig.Start(configured_hz);
  // Runs the machine until enough blocks are rendered or the song stops by itself.
  while (blocks < ticks && rig.player.Playing != 0)
    rig.platform().Idle();
  return words;
}

TEST(Stems, BitIdenticalToThePlayersBlocks) {
  HB_REQUIRE_CORPUS(module, "chn68/misimprm.mod");
  testing_support::TempDir out;
  const auto wav_path = out.path() / "stems.wav";
  const auto result = testing_support::RunHarpsbells(
      "stems " + Quoted(module) + " --rate 16000 --max-ticks 500 -o " + Quoted(wav_path));
  ASSERT_EQ(result.exit_status, 0) << result.output;
  const Wav wav = ReadWav(wav_path);
  EXPECT_EQ(wav.channels, 8);
  // The WAV declares 15909 Hz for the requested 16000 and holds 500 blocks of 318 frames with 8
  // words each, 1,272,000 words in all.
  EXPECT_EQ(wav.rate_hz, 15909);
  EXPECT_EQ(wav.samples.size(), 500u * 318 * 8);
  // The reference loops, as the stems command does without --once, and is cut at the same 500
  // blocks.
  const std::vector<int16_t> expected = RenderedWords(module, 500, 16000, true);
  ASSERT_EQ(wav.samples.size(), expected.size());
  EXPECT_TRUE(wav.samples == expected);
}

TEST(Stems, OnceStopsAtTheSongsEnd) {
  HB_REQUIRE_CORPUS(module, "mk_openmpt_tests/PortaTarget.mod");
  testing_support::TempDir out;
  const auto wav_path = out.path() / "once.wav";
  const auto result =
      testing_support::RunHarpsbells("stems " + Quoted(module) + " --once -o " + Quoted(wav_path));
  ASSERT_EQ(result.exit_status, 0) << result.output;
  const Wav wav = ReadWav(wav_path);
  // With no looping and a cap of 15000 blocks, the reference ends where the song does.
  const std::vector<int16_t> expected = RenderedWords(module, 15000, 20000, false);
  EXPECT_LT(expected.size(), 15000u * 397 * 8) << "the song ends on its own";
  EXPECT_TRUE(wav.samples == expected);
  // The four channel words above the song's channels stay 0.
  for (size_t i = 0; i < wav.samples.size(); i += 8) {
    for (int k = 4; k < 8; ++k)
      ASSERT_EQ(wav.samples[i + k], 0);
  }
}

TEST(Stems, LevelsScaleEachChannel) {
  HB_REQUIRE_CORPUS(module, "chn68/misimprm.mod");
  testing_support::TempDir out;
  const auto full = out.path() / "full.wav";
  const auto some = out.path() / "some.wav";
  ASSERT_EQ(testing_support::RunHarpsbells("stems " + Quoted(module) + " --max-ticks 300 -o " +
                                           Quoted(full))
                .exit_status,
            0);
  // Level 255 keeps a channel and 0 silences it; here words 1, 3 and 5 are silenced.
  ASSERT_EQ(testing_support::RunHarpsbells(
                "stems " + Quoted(module) +
                " --max-ticks 300 --levels 255,0,255,0,255,0,255,255 -o " + Quoted(some))
                .exit_status,
            0);
  const Wav a = ReadWav(full);
  const Wav b = ReadWav(some);
  ASSERT_EQ(a.samples.size(), b.samples.size());
  const bool kept[8] = {true, false, true, false, true, false, true, true};
  std::array<bool, 8> sounding{};
  for (size_t i = 0; i < a.samples.size(); ++i) {
    const int k = static_cast<int>(i % 8);
    // Each word of the levelled file equals the full file's word, or 0 for a silenced slot.
    ASSERT_EQ(b.samples[i], kept[k] ? a.samples[i] : 0) << "frame " << i / 8 << " word " << k;
    sounding[k] = sounding[k] || a.samples[i] != 0;
  }
  // The silenced channels do sound at full level.
  for (int k : {1, 3, 5})
    EXPECT_TRUE(sounding[k]) << "word " << k;
}

TEST(Stems, BadArgumentsAreRefused) {
  HB_REQUIRE_CORPUS(module, "chn68/misimprm.mod");
  testing_support::TempDir out;
  const std::string wav = " -o " + Quoted(out.path() / "x.wav");
  for (const std::string& arguments : {"stems " + Quoted(module) + " --levels 256" + wav,
                                       "stems " + Quoted(module) + " --levels 1,2,3" + wav,
                                       "stems " + Quoted(module) + " --max-ticks 0" + wav,
                                       "stems " + Quoted(module) + " --rate 500" + wav,
                                       "stems " + Quoted(out.path() / "missing.mod") + wav}) {
    // Each refusal must exit with 2; stderr is discarded because only the status is checked.
    EXPECT_EQ(testing_support::RunHarpsbells(arguments + " 2>/dev/null").exit_status, 2)
        << arguments;
  }
}

}  // namespace
