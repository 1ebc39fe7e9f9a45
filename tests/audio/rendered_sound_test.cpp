// The sound of whole songs as the host hears it: silence stays silent on every device, a real
// module is the same music through the DAC, the speaker and the AdLib card, and their analogue
// stages take the carriers away and leave the music.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "audio/signal.h"
#include "front/program.h"
#include "host/commands/song_session.h"
#include "machine/audio_capture.h"
#include "machine/constants.h"
#include "support/test_modules.h"
#include "support/test_support.h"

namespace {

using testing_support::SilentModule;

using audio_tests::Correlation;
using audio_tests::Decibels;
using audio_tests::Envelope;
using audio_tests::LowPass;
using audio_tests::Rms;

constexpr double kHostRate = 48000.0;
constexpr double kClocksPerHostFrame = 1193180.0 / 48000.0;

struct Rendered {
  std::vector<double> left;
  std::vector<double> right;
  // The player's frames in the order rendered, as the mono mix of their eight words
  // (saturated to 16 bits like every device's sum), and the times of the DAC's writes.
  std::vector<double> stems_mono;
  std::vector<uint64_t> dac_write_clocks;
  uint64_t first_frame_clocks = 0;
  uint16_t actual_rate = 0;
  std::string device;
  double peak = 0;
};

enum class Stages { kRaw, kAnalogue };

// The highest the capture's output may go. The speaker's raw line (no cone) swings the whole 0.9
// from edge to edge, and each band-limited edge rings about 9% of its jump past it.
double PeakLimit(const std::string& device, Stages stages) {
  return device == "Speaker" && stages == Stages::kRaw ? 1.2 : 1.0;
}

Rendered RenderSong(const std::filesystem::path& dir, const std::string& dos_name,
                    const std::string& device, uint16_t rate_hz, double seconds, Stages stages,
                    bool dc_removal = true) {
  Rendered out;
  machine::MachineSettings settings;
  settings.drive_root = dir;
  settings.analog_stages = stages == Stages::kAnalogue;
  host::SongSession session(settings);
  session.pc().audio().set_dc_removal(dc_removal);
  session.pc().audio().set_sink([&](const float* frames, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      out.left.push_back(frames[2 * i]);
      out.right.push_back(frames[2 * i + 1]);
      out.peak = std::max(
          {out.peak, std::fabs(double{frames[2 * i]}), std::fabs(double{frames[2 * i + 1]})});
    }
  });
  const wiring::Subscription dac_writes =
      session.pc().port_written.Subscribe([&](uint16_t port, uint8_t, uint64_t clocks) {
        if (port == 0x378) out.dac_write_clocks.push_back(clocks);
      });
  const wiring::Subscription on_block =
      session.player().BlockRendered.Subscribe([&](const output::SampleBlock& block) {
        for (uint16_t f = 0; f < block.FrameCount; ++f) {
          int32_t sum = 0;
          for (int16_t word : block.Data[f].Words)
            sum += word;
          out.stems_mono.push_back(std::clamp(sum, -32768, 32767) / 32768.0);
        }
      });
  host::SongRequest request;
  request.dos_name = dos_name;
  request.device_name = device;
  request.rate_hz = rate_hz;
  std::string error;
  int status = 0;
  EXPECT_TRUE(session.Start(request, &error, &status)) << error;
  // The start returns once the device has played its first frame.
  out.first_frame_clocks = session.pc().Now();
  out.actual_rate = session.program().timer_service().state().ActualRate;
  out.device = session.device().Name();
  session.Run(static_cast<uint64_t>(seconds * machine::kPitClockHz));
  session.pc().FlushAudio();
  return out;
}

// The stems' mono mix as a level held from each frame's time, sampled at the host's frames.
std::vector<double> HeldStems(const Rendered& r, const std::vector<uint64_t>& frame_clocks,
                              size_t frames) {
  std::vector<double> out(frames, 0.0);
  size_t k = 0;
  for (size_t n = 0; n < frames; ++n) {
    // Frame n is heard kCaptureDelayFrames after its sample instant.
    const double t = (static_cast<double>(n) - static_cast<double>(machine::kCaptureDelayFrames)) *
                     kClocksPerHostFrame;
    while (k + 1 < frame_clocks.size() && static_cast<double>(frame_clocks[k + 1]) <= t)
      ++k;
    if (!frame_clocks.empty() && static_cast<double>(frame_clocks[0]) <= t &&
        k < r.stems_mono.size()) {
      out[n] = r.stems_mono[k];
    }
  }
  return out;
}

// Frame times from the start at the device's tick rate.
std::vector<uint64_t> TickClocks(const Rendered& r) {
  std::vector<uint64_t> clocks;
  const double period = 1193180.0 / r.actual_rate;
  for (size_t k = 0; k < r.stems_mono.size(); ++k) {
    clocks.push_back(r.first_frame_clocks + static_cast<uint64_t>(static_cast<double>(k) * period));
  }
  return clocks;
}

// The silent module with one looped square wave of 32 bytes held on Amiga channel `channel`
// (0 and 3 are heard on the left, 1 and 2 on the right) from its first row at period 428.
std::vector<uint8_t> HeldNoteModule(int channel) {
  std::vector<uint8_t> bytes = SilentModule();
  bytes[20 + 23] = 16;  // length in words
  bytes[20 + 25] = 64;  // volume
  bytes[20 + 29] = 16;  // loop length in words, from 0
  const size_t cell = 1084 + static_cast<size_t>(channel) * 4;
  bytes[cell] = 428 >> 8;
  bytes[cell + 1] = 428 & 0xFF;
  bytes[cell + 2] = 0x10;  // sample 1
  for (int i = 0; i < 32; ++i)
    bytes.push_back(i < 16 ? 100 : static_cast<uint8_t>(-100));
  return bytes;
}

TEST(RenderedSound, SilentSongIsSilentOnEveryDevice) {
  testing_support::TempDir dir;
  dir.Write("SILENT.MOD", SilentModule());
  // Every device, taken from the registry.
  std::vector<std::string> names;
  {
    testing_support::TestPc t;
    front::Program program(*t.platform);
    program.StartUnits();
    for (auto* d = program.device_registry().DeviceList; d != nullptr; d = d->Next()) {
      names.push_back(d->Name());
    }
  }
  ASSERT_EQ(names.size(), 14u);
  for (const std::string& name : names) {
    for (uint16_t rate : {8000, 20000}) {
      const Rendered r = RenderSong(dir.path(), "SILENT.MOD", name, rate, 2.0, Stages::kAnalogue);
      ASSERT_GE(r.left.size(), 48000u * 2);
      EXPECT_LT(r.peak, 1.0) << name;
      if (name.find("DAC") != std::string::npos) {
        // The converter holds 80h, its resting level: nothing at all.
        for (size_t i = 0; i < r.left.size(); ++i)
          ASSERT_EQ(r.left[i], 0.0) << name << " " << i;
        continue;
      }
      // Once the start has settled, what remains lies at the carriers: the speaker's pulse
      // rate, and the FM chip's own idle tone. No music gets through.
      const std::vector<double> audible = LowPass(r.left, kHostRate, 4000);
      const double level = Rms(audible, 24000, audible.size() - 200);
      EXPECT_LT(Decibels(level), -40) << name << " at " << rate;
    }
  }
}

TEST(RenderedSound, DacMonoIsTheStemsMonoMix) {
  HB_REQUIRE_CORPUS(module, "mk_effects/mod.sad-song");
  testing_support::TempDir dir;
  dir.Write("SONG.MOD", testing_support::ReadWholeFile(module));
  for (uint16_t rate : {10000, 20000}) {
    // The plain band-limited levels: the DC removal's slow drift is no part of the comparison.
    const Rendered r = RenderSong(dir.path(), "SONG.MOD", "DAC-Mono", rate, 20.0, Stages::kRaw,
                                  /*dc_removal=*/false);
    ASSERT_GT(r.dac_write_clocks.size(), 100000u);
    const std::vector<double> expected = HeldStems(r, r.dac_write_clocks, r.left.size());
    std::vector<double> got(r.left.begin() + 24000, r.left.end());
    std::vector<double> want(expected.begin() + 24000, expected.end());
    EXPECT_GT(Correlation(got, want), 0.99) << rate;

    EXPECT_LT(r.peak, 1.0);
  }
}

TEST(RenderedSound, SpeakerAndAdlibPlayTheSameMusicWithoutClipping) {
  HB_REQUIRE_CORPUS(module, "mk_effects/mod.sad-song");
  testing_support::TempDir dir;
  dir.Write("SONG.MOD", testing_support::ReadWholeFile(module));
  for (const char* device : {"Speaker", "AdLib"}) {
    for (uint16_t rate : {10000, 20000}) {
      // The chips' raw signals: the music is there before any analogue stage.
      const Rendered r = RenderSong(dir.path(), "SONG.MOD", device, rate, 20.0, Stages::kRaw);
      const std::vector<double> expected = HeldStems(r, TickClocks(r), r.left.size());
      // Loudness every 20 ms, of what lies below the carriers.
      const std::vector<double> got = Envelope(LowPass(r.left, kHostRate, 4000), 960);
      const std::vector<double> want = Envelope(LowPass(expected, kHostRate, 4000), 960);
      const std::vector<double> got_tail(got.begin() + 25, got.end());
      const std::vector<double> want_tail(want.begin() + 25, want.end());
      EXPECT_GT(Correlation(got_tail, want_tail), 0.9) << device << " at " << rate;
      EXPECT_LT(r.peak, PeakLimit(device, Stages::kRaw)) << device << " at " << rate;
    }
  }
}

// Power of what lies in [low, high] Hz, from the tail after the start.
double BandPower(const std::vector<double>& x, double low_hz, double high_hz) {
  const std::vector<double> below_high = LowPass(x, kHostRate, high_hz);
  const std::vector<double> below_low = LowPass(x, kHostRate, low_hz);
  std::vector<double> band(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    band[i] = below_high[i] - below_low[i];
  const double rms = Rms(band, 24000, band.size() - 200);
  return rms * rms;
}

double MusicPower(const std::vector<double>& x) {
  const std::vector<double> music = LowPass(x, kHostRate, 4000);
  const double rms = Rms(music, 24000, music.size() - 200);
  return rms * rms;
}

// The 20 ms loudness envelope of the whole band against the stems' own.
double EnvelopeCorrelation(const Rendered& r, const std::vector<uint64_t>& frame_clocks) {
  const std::vector<double> expected = HeldStems(r, frame_clocks, r.left.size());
  const std::vector<double> got = Envelope(r.left, 960);
  const std::vector<double> want = Envelope(expected, 960);
  return Correlation(std::vector<double>(got.begin() + 25, got.end()),
                     std::vector<double>(want.begin() + 25, want.end()));
}

// The speaker's pulse carrier (the device's tick rate, with the sidebands the music puts around
// it) against the music below 4 kHz, raw and through the cone. The cone's treble roll-off (3rd
// order from 4 kHz) leaves the 10 kHz carrier about 7 dB and the 16 kHz one about 20 dB below
// the music; raw, either is louder than the music.
TEST(AnalogStages, SpeakerConeTakesTheCarrierAwayFromTheMusic) {
  HB_REQUIRE_CORPUS(module, "mk_effects/mod.sad-song");
  testing_support::TempDir dir;
  dir.Write("SONG.MOD", testing_support::ReadWholeFile(module));
  struct Case {
    uint16_t rate;
    double least_db;  // the carrier at least this far below the music, through the cone
  };
  for (const Case c : {Case{10000, 6.0}, Case{16000, 18.0}}) {
    double music_over_carrier_db[2] = {0, 0};
    for (const Stages stages : {Stages::kRaw, Stages::kAnalogue}) {
      const Rendered r = RenderSong(dir.path(), "SONG.MOD", "Speaker", c.rate, 20.0, stages);
      const double carrier = BandPower(r.left, r.actual_rate - 1500.0, r.actual_rate + 1500.0);
      music_over_carrier_db[static_cast<int>(stages)] =
          10 * std::log10(MusicPower(r.left) / carrier);
    }
    std::printf("Speaker at %u Hz: music over carrier %.1f dB raw, %.1f dB through the cone\n",
                c.rate, music_over_carrier_db[0], music_over_carrier_db[1]);
    EXPECT_LT(music_over_carrier_db[0], 0) << c.rate;
    EXPECT_GE(music_over_carrier_db[1], c.least_db) << c.rate;
  }
}

TEST(AnalogStages, MusicKeepsItsLoudnessThroughEveryStage) {
  HB_REQUIRE_CORPUS(module, "mk_effects/mod.sad-song");
  testing_support::TempDir dir;
  dir.Write("SONG.MOD", testing_support::ReadWholeFile(module));
  struct Case {
    const char* device;
    // The analogue stage's envelope at least this close to the stems; below zero: at least as
    // close as the raw signal.
    double least;
  };
  // The speaker's cone keeps little below its resonance, where much of this song's loudness
  // lies: it is held only to be closer than its raw pulses.
  const Case cases[] = {{"DAC-Mono", 0.97}, {"AdLib", -1}, {"Speaker", -1}};
  for (const Case& c : cases) {
    double correlation[2] = {0, 0};
    for (const Stages stages : {Stages::kRaw, Stages::kAnalogue}) {
      const Rendered r = RenderSong(dir.path(), "SONG.MOD", c.device, 16000, 20.0, stages);
      const bool dac = std::string(c.device).find("DAC") != std::string::npos;
      correlation[static_cast<int>(stages)] =
          EnvelopeCorrelation(r, dac ? r.dac_write_clocks : TickClocks(r));
      EXPECT_LT(r.peak, PeakLimit(c.device, stages)) << c.device;
    }
    std::printf("%s at 16000 Hz: envelope correlation %.3f raw, %.3f through its stage\n", c.device,
                correlation[0], correlation[1]);
    if (c.least < 0) {
      EXPECT_GE(correlation[1], correlation[0] - 0.005) << c.device;
    } else {
      EXPECT_GE(correlation[1], c.least) << c.device;
    }
  }
}

}  // namespace

namespace {

// The parallel-port stereo devices cable LPT1 to the left speaker and LPT2 to the right: a note
// on a left channel is heard on the left, and the mixes share it out in their own ratios.
TEST(ParallelPortStereo, LeftChannelNoteIsHeardWhereTheMixPutsIt) {
  testing_support::TempDir dir;
  dir.Write("NOTE.MOD", HeldNoteModule(0));
  struct Case {
    const char* device;
    double least_db, most_db;  // left over right
  };
  // Plain stereo gives the right side nothing; the mild mix puts 1.5 and 0.5 of the channel on
  // the sides (9.5 dB), the tough mix 1.25 and 0.75 (4.4 dB).
  const Case cases[] = {
      {"DAC-Stereo", 20.0, 1000.0}, {"Mix-DAC-Stereo", 9.0, 10.0}, {"Mix2-DAC-Stereo", 4.0, 4.9}};
  for (const Case& c : cases) {
    const Rendered r = RenderSong(dir.path(), "NOTE.MOD", c.device, 16000, 3.0, Stages::kAnalogue);
    const double left = Rms(r.left, 24000, r.left.size());
    const double right = Rms(r.right, 24000, r.right.size());
    ASSERT_GT(Decibels(left), -30) << c.device;
    const double db = Decibels(left) - Decibels(right);
    EXPECT_GE(db, c.least_db) << c.device;
    EXPECT_LE(db, c.most_db) << c.device;
  }
}

}  // namespace
