// A real module through each of the eight Sound Blaster devices on each card model it runs on,
// for a minute, as the host hears it: the same music as the player's stems, each half of the
// channels on its side for the stereo devices, no underrun, and a DSP that plays without gaps
// between DMA blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/signal.h"
#include "host/commands/song_session.h"
#include "machine/constants.h"
#include "support/test_support.h"

namespace {

using audio_tests::Correlation;
using machine::SbModel;

constexpr double kHostRate = 48000.0;
constexpr size_t kWindow = 960;  // 20 ms: the 50 Hz loudness envelope
constexpr double kSeconds = 60.0;

// What goes to each host side, as sums of the player's words.
enum class Split {
  kMono,       // everything on both sides
  kQFirst,     // words 1, 2, 5, 7 left; 0, 3, 4, 6 right (plain and mild DMA stereo)
  kPFirst,     // words 0, 3, 4, 6 left (the tough DMA mix)
  kTickSides,  // words 0, 3, 4, 7 left; 1, 2, 5, 6 right (the DAC and Sound Blaster pairs)
};

struct Case {
  const char* device;
  Split split;
  bool dma;
  std::vector<SbModel> models;
  // Each side's share of its own half and of the other (plain 2 and 0, mild 1.5 and 0.5,
  // tough 1.25 and 0.75).
  double own = 2;
  double other = 0;
};

struct Result {
  std::vector<double> left;
  std::vector<double> right;
  // Expected signals per played frame: each side's mix of the two halves of the channels, the
  // same with the halves swapped, and all channels.
  std::vector<double> side_a;
  std::vector<double> side_b;
  std::vector<double> swapped_a;
  std::vector<double> swapped_b;
  std::vector<double> all;
  double first_frame_seconds = 0;
  double frame_rate = 0;
  uint16_t mix_rate_at_start = 0;
  uint16_t mix_rate_at_end = 0;
  uint64_t dsp_bytes = 0;
  double dsp_seconds = 0;
  std::string played;
};

double Clamp(double sum) {
  return std::clamp(sum, -32768.0, 32767.0) / 32768.0;
}

Result Render(const std::filesystem::path& dir, const Case& c, SbModel model) {
  Result r;
  machine::MachineSettings settings;
  settings.drive_root = dir;
  settings.sb_model = model;
  host::SongSession session(settings);
  session.pc().audio().set_dc_removal(false);
  session.pc().audio().set_sink([&](const float* frames, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      r.left.push_back(frames[2 * i]);
      r.right.push_back(frames[2 * i + 1]);
    }
  });
  const wiring::Subscription on_block =
      session.player().BlockRendered.Subscribe([&](const output::SampleBlock& block) {
        // A DMA device plays each block less its last frame (the trim).
        const uint16_t played =
            c.dma ? static_cast<uint16_t>(block.FrameCount - 1) : block.FrameCount;
        for (uint16_t f = 0; f < played; ++f) {
          const int16_t* w = block.Data[f].Words;
          const int32_t p = w[0] + w[3] + w[4] + w[6];
          const int32_t q = w[1] + w[2] + w[5] + w[7];
          const int32_t l = w[0] + w[3] + w[4] + w[7];
          const int32_t rr = w[1] + w[2] + w[5] + w[6];
          const bool tick_sides = c.split == Split::kTickSides;
          const double a = tick_sides ? l : (c.split == Split::kPFirst ? p : q);
          const double b = tick_sides ? rr : (c.split == Split::kPFirst ? q : p);
          r.side_a.push_back(Clamp(c.own * a + c.other * b));
          r.side_b.push_back(Clamp(c.own * b + c.other * a));
          r.swapped_a.push_back(Clamp(c.own * b + c.other * a));
          r.swapped_b.push_back(Clamp(c.own * a + c.other * b));
          r.all.push_back(Clamp(p + q));
        }
      });
  host::SongRequest request;
  request.dos_name = "SONG.MOD";
  request.device_name = c.device;
  request.rate_hz = 16000;
  std::string error;
  int status = 0;
  EXPECT_TRUE(session.Start(request, &error, &status)) << error;
  r.played = session.device().Name();
  r.first_frame_seconds = static_cast<double>(session.pc().Now()) / machine::kPitClockHz;
  r.mix_rate_at_start = session.player().MixRate;
  r.frame_rate =
      c.dma ? session.player().MixRate : session.program().timer_service().state().ActualRate;
  const uint64_t bytes_before = session.pc().sound_blaster().bytes_played();
  session.Run(static_cast<uint64_t>(kSeconds * machine::kPitClockHz));
  session.pc().FlushAudio();
  r.dsp_bytes = session.pc().sound_blaster().bytes_played() - bytes_before;
  r.dsp_seconds = kSeconds;
  r.mix_rate_at_end = session.player().MixRate;
  return r;
}

// Loudness every 20 ms of a signal given per frame at its play times.
std::vector<double> FrameEnvelope(const std::vector<double>& frames, double first_seconds,
                                  double rate, size_t windows) {
  std::vector<double> sum(windows, 0.0);
  std::vector<double> count(windows, 0.0);
  for (size_t k = 0; k < frames.size(); ++k) {
    const double t = first_seconds + static_cast<double>(k) / rate;
    const size_t w = static_cast<size_t>(t * kHostRate / kWindow);
    if (w >= windows) break;
    sum[w] += frames[k] * frames[k];
    count[w] += 1;
  }
  for (size_t w = 0; w < windows; ++w)
    sum[w] = count[w] > 0 ? std::sqrt(sum[w] / count[w]) : 0.0;
  return sum;
}

std::vector<double> Tail(std::vector<double> v) {
  // The start's first half second is left out.
  return std::vector<double>(v.begin() + 25, v.end());
}

TEST(SbSound, EachDeviceOnEachCardPlaysTheSongsMusicForAMinute) {
  HB_REQUIRE_CORPUS(module, "mk_effects/mod.sad-song");
  testing_support::TempDir dir;
  dir.Write("SONG.MOD", testing_support::ReadWholeFile(module));
  const std::vector<SbModel> all_cards = {SbModel::kSb1, SbModel::kSb2, SbModel::kSbPro,
                                          SbModel::kSb16};
  const std::vector<SbModel> stereo_cards = {SbModel::kSbPro, SbModel::kSb16};
  const Case cases[] = {
      {"SBlaster-Mono", Split::kMono, false, all_cards},
      {"DMA-SB-Mono", Split::kMono, true, all_cards},
      {"DMA-SB-Stereo", Split::kQFirst, true, stereo_cards},
      {"Mix-DMA-SB-Stereo", Split::kQFirst, true, stereo_cards, 1.5, 0.5},
      {"Mix2-DMA-SB-Stereo", Split::kPFirst, true, stereo_cards, 1.25, 0.75},
      {"DAC-SB", Split::kTickSides, false, all_cards},
      {"Mix-DAC-SB", Split::kTickSides, false, all_cards, 1.5, 0.5},
      {"Mix2-DAC-SB", Split::kTickSides, false, all_cards, 1.25, 0.75},
  };
  for (const Case& c : cases) {
    for (const SbModel model : c.models) {
      SCOPED_TRACE(std::string(c.device) + " on card model " +
                   std::to_string(static_cast<int>(model)));
      const Result r = Render(dir.path(), c, model);
      ASSERT_EQ(r.played, c.device);
      // An underrun would have lowered the mixing rate.
      EXPECT_EQ(r.mix_rate_at_end, r.mix_rate_at_start);
      const size_t windows = r.left.size() / kWindow;
      ASSERT_GE(windows, static_cast<size_t>(kSeconds * 50) - 2);
      const std::vector<double> left = Tail(audio_tests::Envelope(r.left, kWindow));
      const std::vector<double> right = Tail(audio_tests::Envelope(r.right, kWindow));
      const auto expected = [&](const std::vector<double>& frames) {
        return Tail(FrameEnvelope(frames, r.first_frame_seconds, r.frame_rate, windows));
      };
      if (c.split == Split::kMono) {
        EXPECT_GT(Correlation(left, expected(r.all)), 0.9);
        EXPECT_GT(Correlation(right, expected(r.all)), 0.9);
      } else {
        // Each side is its mix, and the sides are not the other way round.
        const std::vector<double> a = expected(r.side_a);
        const std::vector<double> b = expected(r.side_b);
        EXPECT_GT(Correlation(left, a), 0.9);
        EXPECT_GT(Correlation(right, b), 0.9);
        EXPECT_GT(Correlation(left, a), Correlation(left, expected(r.swapped_a)) + 0.01);
        EXPECT_GT(Correlation(right, b), Correlation(right, expected(r.swapped_b)) + 0.01);
      }
      if (c.dma) {
        // The DSP played its bytes continuously: a gap between blocks would leave it behind.
        const double bytes_per_second = r.frame_rate * (c.split == Split::kMono ? 1 : 2);
        EXPECT_NEAR(static_cast<double>(r.dsp_bytes) / (bytes_per_second * r.dsp_seconds), 1.0,
                    0.005);
      }
    }
  }
}

}  // namespace
