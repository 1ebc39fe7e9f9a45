// The emulated sound chips as the host hears them: levels driven through the ports, captured as
// host frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "machine/analog_stage.h"
#include "machine/audio_capture.h"
#include "machine/constants.h"
#include "support/test_support.h"

namespace {

using testing_support::TestPc;

constexpr double kClocksPerFrame = 1193180.0 / 48000.0;
constexpr double kSpeakerFullScale = 0.9;
constexpr double kDacStep = 0.9 / 128.0;

// Every captured frame, left and right, in order.
struct Recording {
  std::vector<float> left;
  std::vector<float> right;

  void Attach(machine::Machine& pc, bool dc_removal) {
    // The chips' own signals, without the analogue stages after them.
    pc.audio().set_analog_stages(false);
    pc.audio().set_dc_removal(dc_removal);
    pc.audio().set_sink([this](const float* frames, size_t count) {
      for (size_t i = 0; i < count; ++i) {
        left.push_back(frames[2 * i]);
        right.push_back(frames[2 * i + 1]);
      }
    });
  }
  double Sum(size_t from, size_t to) const {
    return std::accumulate(left.begin() + static_cast<std::ptrdiff_t>(from),
                           left.begin() + static_cast<std::ptrdiff_t>(to), 0.0);
  }
};

// Runs the machine to an absolute clock (every wait flushes the capture on its way).
void RunTo(machine::Machine& pc, uint64_t clocks) {
  if (clocks > pc.Now()) pc.AdvanceClocks(clocks - pc.Now());
  pc.FlushAudio();
}

TEST(TimerOutput, NextChangeAgreesWithTheLevelClockByClock) {
  // Each case programs channel 2 (gate on), then optionally writes a second count partway.
  struct Case {
    uint8_t control;
    uint16_t count;
    uint16_t second_count;  // 0: none
    uint64_t second_at;
  };
  const Case cases[] = {
      {0xB0, 37, 0, 0},  {0xB4, 9, 0, 0},    {0xB6, 10, 0, 0}, {0xB6, 11, 0, 0},
      {0xB6, 1, 0, 0},   {0xB4, 1, 0, 0},    {0xB6, 9, 4, 30}, {0xB6, 12, 7, 41},
      {0xB4, 13, 5, 20}, {0xB0, 50, 20, 30}, {0xB6, 3, 8, 7},  {0xB4, 2, 0, 0},
  };
  for (const Case& c : cases) {
    TestPc t;
    machine::Pit8254& pit = t.pc->pit();
    pit.SetGate(2, true, 0);
    pit.WriteControl(c.control, 0);
    pit.WriteCount(2, static_cast<uint8_t>(c.count), 0);
    pit.WriteCount(2, static_cast<uint8_t>(c.count >> 8), 0);
    const uint64_t end = 300;
    uint64_t t_now = 0;
    bool second_done = c.second_count == 0;
    while (t_now < end) {
      if (!second_done && t_now >= c.second_at) {
        pit.WriteCount(2, static_cast<uint8_t>(c.second_count), t_now);
        pit.WriteCount(2, static_cast<uint8_t>(c.second_count >> 8), t_now);
        second_done = true;
      }
      const uint64_t limit = second_done ? end : c.second_at;
      const uint64_t next = pit.NextOutputChangeAfter(2, t_now);
      // Brute force: the first clock after t_now whose level differs from its predecessor.
      uint64_t expected = machine::kNever;
      for (uint64_t k = t_now + 1; k < limit + 1; ++k) {
        if (pit.OutputAt(2, k) != pit.OutputAt(2, k - 1)) {
          expected = k;
          break;
        }
      }
      if (expected != machine::kNever || next <= limit) {
        ASSERT_EQ(next, expected) << "control " << int(c.control) << " count " << c.count
                                  << " after " << t_now;
      }
      t_now = (next < limit) ? next : limit;
    }
  }
}

// A DAC write is a band-limited step heard kCaptureDelayFrames after its instant: nothing before
// the step's reach, the new level exactly after it, and in between the step's area where the
// write's instant puts it, to a small part of a clock.
TEST(Capture, DacStepIsBandLimitedAroundItsInstant) {
  constexpr size_t kDelay = machine::kCaptureDelayFrames;
  const double full = (0xFF - 0x80) * kDacStep;
  for (const double write_frame : {100.33, 100.0, 100.999}) {
    TestPc t;
    Recording rec;
    rec.Attach(*t.pc, /*dc_removal=*/false);
    const uint64_t write_at = static_cast<uint64_t>(std::ceil(write_frame * kClocksPerFrame));
    RunTo(*t.pc, write_at);
    t.platform->PortOut(0x378, 0xFF);
    RunTo(*t.pc, static_cast<uint64_t>(300 * kClocksPerFrame));
    ASSERT_GE(rec.left.size(), 299u);
    constexpr size_t kFrames = 299;
    // The step reaches from the sample instant after the write (less half the taps) to as far
    // after it; the plain level is exact on either side.
    const size_t first =
        static_cast<size_t>(std::ceil(static_cast<double>(write_at) / kClocksPerFrame));
    for (size_t m = 0; m < first; ++m)
      ASSERT_EQ(rec.left[m], 0.0f) << m;
    for (size_t m = first + machine::kStepTaps; m < kFrames; ++m)
      ASSERT_NEAR(rec.left[m], full, 1e-7) << m;
    // Over the frames the sum is the level times the time since the write, less the delay: the
    // samples of a band-limited step add up as its area does.
    const double frames_after = kFrames - 0.5 - static_cast<double>(kDelay) -
                                static_cast<double>(write_at) / kClocksPerFrame;
    EXPECT_NEAR(rec.Sum(0, kFrames), full * frames_after, full * 1e-4) << write_frame;
    // Halfway up at its instant, rising through it.
    const double heard_at = static_cast<double>(write_at) / kClocksPerFrame + kDelay;
    const size_t before = static_cast<size_t>(std::floor(heard_at));
    EXPECT_LT(rec.left[before - 1], full / 2);
    EXPECT_GT(rec.left[before + 2], full / 2);
    EXPECT_EQ(rec.left, rec.right);
  }
  TestPc t;
  t.platform->PortOut(0x378, 0xFF);
  EXPECT_EQ(t.platform->PortIn(0x378), 0xFF);
}

TEST(Capture, SpeakerPulseTrainAveragesToItsDuty) {
  struct Case {
    uint8_t control;
    uint16_t count;
    double duty;  // share of each period the line is high
  };
  // Mode 2 is low for one clock per period; mode 3 is high for the rounded-up half.
  for (const Case c : {Case{0xB4, 10, 0.9}, Case{0xB6, 100, 0.5}, Case{0xB6, 7, 4.0 / 7.0},
                       Case{0xB4, 1193, 1192.0 / 1193.0}}) {
    TestPc t;
    Recording rec;
    rec.Attach(*t.pc, false);
    t.platform->PortOut(0x43, c.control);
    t.platform->PortOut(0x42, static_cast<uint8_t>(c.count));
    t.platform->PortOut(0x42, static_cast<uint8_t>(c.count >> 8));
    t.platform->PortOut(0x61, 0x03);
    RunTo(*t.pc, 3 * machine::kPitClockHz);
    ASSERT_GE(rec.left.size(), 3u * 48000);
    // A whole second holds a whole number of periods of every count here... nearly: one second
    // is 1193180 clocks, so the error is at most one period's share.
    const double mean = rec.Sum(48000, 2 * 48000) / 48000.0;
    EXPECT_NEAR(mean, c.duty * kSpeakerFullScale, kSpeakerFullScale * c.count / 1193180.0)
        << "count " << c.count;
  }
}

TEST(Capture, SpeakerOneShotPulsesAreExactToTheClock) {
  // The speaker device's way: channel 2 in mode 0, one byte count, rewritten every so often.
  TestPc t;
  Recording rec;
  rec.Attach(*t.pc, false);
  t.platform->PortOut(0x61, 0x03);
  t.platform->PortOut(0x43, 0x90);
  const uint64_t start = t.pc->Now();
  const uint64_t period = 75;
  const uint8_t counts[] = {1, 21, 41, 74, 5, 60, 33, 2};
  uint64_t expected_low = 0;
  for (int n = 0; n < 400; ++n) {
    RunTo(*t.pc, start + n * period);
    const uint8_t count = counts[n % 8];
    t.platform->PortOut(0x42, count);
    expected_low += count;
  }
  const uint64_t end = start + 400 * period;
  RunTo(*t.pc, end + 1000);
  const uint64_t frames = static_cast<uint64_t>((end + 1000) / kClocksPerFrame);
  const double window = static_cast<double>(frames) * kClocksPerFrame;
  const double high_clocks = rec.Sum(0, frames) / kSpeakerFullScale * kClocksPerFrame;
  // Port 61h opened at start - 2 with channel 2 idle (high); the mode 0 control word at
  // start - 1 took it low until the first count; then each count is a low pulse of that length.
  // The frames are heard kCaptureDelayFrames after their instants and the sum of a band-limited
  // level's samples is its area up to half a frame past the last one, so the line's last
  // kCaptureDelayFrames + 1/2 frames of the window (high by then) are not in it yet.
  const double unheard = (machine::kCaptureDelayFrames + 0.5) * kClocksPerFrame;
  const double expected_high =
      window - static_cast<double>(start - 2) - 1.0 - static_cast<double>(expected_low) - unheard;
  EXPECT_NEAR(high_clocks, expected_high, 0.01);
}

TEST(Capture, CountsThatWaitForTheTimerAreHeardWhenTheyApply) {
  // A square wave whose count changes while it runs (each new count waits for the next
  // half-cycle). The reference run hands the sound over before every access to the timer; the
  // other lets several changes pile up between hand-overs and reads the counter in between,
  // which settles a waiting count early in the timer's books.
  std::vector<float> heard[2];
  for (int run = 0; run < 2; ++run) {
    const bool reference = run == 0;
    TestPc t;
    Recording rec;
    rec.Attach(*t.pc, false);
    platform::Platform& p = *t.platform;
    auto timer_access = [&] {
      if (reference) t.pc->FlushAudio();
    };
    p.PortOut(0x61, 0x03);
    p.PortOut(0x43, 0xB6);
    p.PortOut(0x42, 100);
    p.PortOut(0x42, 0);
    for (int step = 1; step <= 50; ++step) {
      t.pc->AdvanceClocks(step * 437 - t.pc->Now());
      timer_access();
      p.PortOut(0x42, static_cast<uint8_t>(20 + step * 3));
      timer_access();
      p.PortOut(0x42, 0);
      t.pc->AdvanceClocks(step * 437 + 200 - t.pc->Now());
      timer_access();
      if (!reference) {
        p.PortOut(0x43, 0x80);  // latch channel 2
        p.PortIn(0x42);
        p.PortIn(0x42);
      }
    }
    RunTo(*t.pc, 30000);
    heard[run] = rec.left;
  }
  ASSERT_EQ(heard[0].size(), heard[1].size());
  for (size_t i = 0; i < heard[0].size(); ++i)
    ASSERT_EQ(heard[0][i], heard[1][i]) << i;
}

TEST(Capture, SpeakerIsSilentWhileDisconnected) {
  TestPc t;
  Recording rec;
  rec.Attach(*t.pc, false);
  t.platform->PortOut(0x43, 0xB6);
  t.platform->PortOut(0x42, 0x00);
  t.platform->PortOut(0x42, 0x10);
  t.platform->PortOut(0x61, 0x01);  // gate on, speaker not connected
  RunTo(*t.pc, 48000 * 25);
  for (float v : rec.left)
    ASSERT_EQ(v, 0.0f);
}

TEST(Capture, DcRemovalSettlesAStepAndAttachingLateMakesNoStep) {
  TestPc t;
  t.pc->audio().set_analog_stages(false);
  t.platform->PortOut(0x378, 0xC0);
  RunTo(*t.pc, machine::kPitClockHz);  // nobody listens for the first second
  Recording rec;
  rec.Attach(*t.pc, true);
  RunTo(*t.pc, 2 * machine::kPitClockHz);
  ASSERT_FALSE(rec.left.empty());
  // A second after the step the output is back near zero, and stays continuous.
  EXPECT_LT(std::abs(rec.left.front()), 0.02);
  EXPECT_LT(std::abs(rec.left.back()), 0.001);
}

// Levels held as a run in one call sound exactly as the same levels held one call at a time:
// silent stretches (the analogue stages only start once a source is heard, and a stereo source
// silent through a whole flush skips its stages), instants that repeat or go back, holds over
// many frames, and fast-forwarded stretches (a seek's replay) heard again after them.
TEST(Capture, ARunOfHoldsIsTheSameAsHoldsOneAtATime) {
  struct Rig {
    machine::AudioCapture capture;
    machine::AudioCapture::SourceId stereo = 0;
    machine::AudioCapture::SourceId mono = 0;
    std::vector<float> frames;
    Rig() {
      stereo = capture.AddSource(
          {"stereo", 0.004, true, &machine::analog_presets::kSoundBlasterProFiltered}, nullptr);
      mono = capture.AddSource({"mono", 0.004, false, &machine::analog_presets::kParallelDac},
                               nullptr);
      capture.set_sink(
          [this](const float* f, size_t count) { frames.insert(frames.end(), f, f + 2 * count); });
    }
  };
  std::vector<uint64_t> instants;
  std::vector<int32_t> lefts;
  std::vector<int32_t> rights;
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  uint64_t clocks = 0;
  for (size_t i = 0; i < 20000; ++i) {
    // Stretches of 500 steps: silent, then both sides, then the left alone.
    const size_t stretch = i / 500 % 3;
    const uint32_t kind = next(10);
    if (kind == 0) clocks -= std::min<uint64_t>(clocks, next(40));
    if (kind >= 2) clocks += kind == 9 ? 1000 + next(20000) : next(70);
    instants.push_back(clocks);
    lefts.push_back(stretch == 0 ? 0 : static_cast<int32_t>(next(256)) - 128);
    rights.push_back(stretch == 1 ? static_cast<int32_t>(next(256)) - 128 : 0);
  }
  Rig one;
  Rig run;
  for (size_t start = 0, size = 1; start < instants.size(); start += size, size = size * 3 % 701) {
    const size_t count = std::min(size, instants.size() - start);
    // First heard while fast-forwarded, and heard before.
    const bool fast_forwarded = (start >= 300 && start < 1200) || (start >= 7000 && start < 13000);
    one.capture.set_fast_forward(fast_forwarded);
    run.capture.set_fast_forward(fast_forwarded);
    for (size_t i = start; i < start + count; ++i) {
      one.capture.Hold(one.stereo, instants[i], lefts[i], rights[i]);
      one.capture.Hold(one.mono, instants[i], rights[i], lefts[i]);
    }
    run.capture.Hold(run.stereo, &instants[start], &lefts[start], &rights[start], count);
    run.capture.Hold(run.mono, &instants[start], &rights[start], &lefts[start], count);
    const uint64_t flush = instants[start + count - 1];
    one.capture.Flush(flush);
    run.capture.Flush(flush);
  }
  ASSERT_GT(one.frames.size(), 100000u);
  EXPECT_GT(*std::max_element(one.frames.begin(), one.frames.end()), 0.1f);
  EXPECT_EQ(run.frames, one.frames);
}

// A stereo source is heard exactly as two mono sources cabled one to each side: while its sides
// hold the same levels (the capture carries them as one), when they first differ in the middle
// of a flush, and after. Cabled to one side, its equal sides sound as one mono source there.
TEST(Capture, AStereoSourceSoundsAsItsTwoSidesApart) {
  struct Rig {
    machine::AudioCapture capture;
    std::vector<float> frames;
    Rig() {
      capture.set_sink(
          [this](const float* f, size_t count) { frames.insert(frames.end(), f, f + 2 * count); });
    }
    machine::AudioCapture::SourceId Add(bool stereo, machine::AudioSide side) {
      return capture.AddSource(
          {"source", 0.004, stereo, &machine::analog_presets::kSoundBlasterProFiltered, side},
          nullptr);
    }
  };
  using machine::AudioSide;
  for (const AudioSide side : {AudioSide::kBoth, AudioSide::kLeft}) {
    Rig stereo;
    Rig apart;
    const auto source = stereo.Add(true, side);
    const auto left = apart.Add(false, side == AudioSide::kBoth ? AudioSide::kLeft : side);
    const auto right = apart.Add(false, side == AudioSide::kBoth ? AudioSide::kRight : side);
    uint64_t clocks = 0;
    for (int i = 0; i < 30000; ++i) {
      clocks += 17 + i % 41;
      const int32_t level = (i * 37) % 200 - 100;
      // One-sided, the sides stay equal; both sides cabled, they part at step 12001.
      const int32_t other = side == AudioSide::kBoth && i > 12000 ? (i * 53) % 180 - 90 : level;
      stereo.capture.Hold(source, clocks, level, other);
      if (side == AudioSide::kBoth) {
        apart.capture.Hold(left, clocks, level);
        apart.capture.Hold(right, clocks, other);
      } else {
        // Both halves of the source meet on that side: as one source at the level itself.
        apart.capture.Hold(left, clocks, level);
      }
      if (i % 977 == 0) {
        stereo.capture.Flush(clocks);
        apart.capture.Flush(clocks);
      }
    }
    stereo.capture.Flush(clocks);
    apart.capture.Flush(clocks);
    ASSERT_GT(stereo.frames.size(), 40000u);
    EXPECT_GT(*std::max_element(stereo.frames.begin(), stereo.frames.end()), 0.05f);
    EXPECT_EQ(stereo.frames, apart.frames);
  }
}

// After a one-sided source has set the two sides' DC removal apart, a stereo source with equal
// halves on both sides still sounds as two mono sources, one on each side.
TEST(Capture, EqualStereoHalvesAfterTheSidesWereApartSoundAsTwoSources) {
  struct Rig {
    machine::AudioCapture capture;
    std::vector<float> frames;
    machine::AudioCapture::SourceId first_left;
    Rig() {
      capture.set_sink(
          [this](const float* f, size_t count) { frames.insert(frames.end(), f, f + 2 * count); });
      first_left = Add(false, machine::AudioSide::kLeft);
    }
    machine::AudioCapture::SourceId Add(bool stereo, machine::AudioSide side) {
      return capture.AddSource({"source", 0.004, stereo, nullptr, side}, nullptr);
    }
  };
  using machine::AudioSide;
  Rig stereo;
  Rig apart;
  const auto source = stereo.Add(true, AudioSide::kBoth);
  const auto left = apart.Add(false, AudioSide::kLeft);
  const auto right = apart.Add(false, AudioSide::kRight);
  uint64_t clocks = 0;
  for (int i = 0; i < 20000; ++i) {
    clocks += 17 + i % 41;
    const int32_t level = (i * 37) % 200 - 100;
    // The left-only source plays first, then the stereo one.
    const bool second_half = i >= 8000;
    for (Rig* rig : {&stereo, &apart})
      rig->capture.Hold(rig->first_left, clocks, second_half ? 0 : level + 60);
    stereo.capture.Hold(source, clocks, second_half ? level : 0, second_half ? level : 0);
    apart.capture.Hold(left, clocks, second_half ? level : 0);
    apart.capture.Hold(right, clocks, second_half ? level : 0);
    if (i % 977 == 0) {
      stereo.capture.Flush(clocks);
      apart.capture.Flush(clocks);
    }
  }
  stereo.capture.Flush(clocks);
  apart.capture.Flush(clocks);
  ASSERT_GT(stereo.frames.size(), 20000u);
  EXPECT_EQ(stereo.frames, apart.frames);
}

// Writes an OPL2 register the way the AdLib device does, with its delay reads.
void AdlibWrite(platform::Platform& p, uint8_t reg, uint8_t value) {
  p.PortOut(0x388, reg);
  for (int i = 0; i < 6; ++i)
    p.PortIn(0x388);
  p.PortOut(0x389, value);
  for (int i = 0; i < 35; ++i)
    p.PortIn(0x389);
}

TEST(Opl2, TimerFlagsAnswerTheDetectionSequence) {
  TestPc t;
  platform::Platform& p = *t.platform;
  AdlibWrite(p, 0x04, 0x60);
  AdlibWrite(p, 0x04, 0x80);
  EXPECT_EQ(p.PortIn(0x388), 0x06);
  AdlibWrite(p, 0x02, 0xFF);
  AdlibWrite(p, 0x04, 0x21);
  // Timer 1 at FFh overflows on its next 80-microsecond step.
  EXPECT_EQ(p.PortIn(0x388) & 0xE0, 0x00);
  p.Delay(2 * machine::kOplTimer1TickClocks);
  EXPECT_EQ(p.PortIn(0x388), 0xC6);
  AdlibWrite(p, 0x04, 0x60);
  AdlibWrite(p, 0x04, 0x80);
  EXPECT_EQ(p.PortIn(0x388), 0x06);
  // Timer 2, unmasked, with 256 - F0h = 16 steps of 320 microseconds.
  AdlibWrite(p, 0x03, 0xF0);
  AdlibWrite(p, 0x04, 0x42);
  p.Delay(15 * machine::kOplTimer2TickClocks);
  EXPECT_EQ(p.PortIn(0x388) & 0xE0, 0x00);
  p.Delay(2 * machine::kOplTimer2TickClocks);
  EXPECT_EQ(p.PortIn(0x388) & 0xE0, 0xA0);
  // The data port does not drive the bus, and every access costs one clock.
  const uint64_t before = t.pc->Now();
  EXPECT_EQ(p.PortIn(0x389), 0xFF);
  EXPECT_EQ(t.pc->Now() - before, 1u);
}

// Sets up channel 0's carrier as a steady tone; returns the captured frames.
std::vector<float> OplTone(uint8_t waveform_enable, uint8_t waveform, uint64_t key_on_at,
                           uint64_t end_clocks) {
  TestPc t;
  Recording rec;
  rec.Attach(*t.pc, false);
  platform::Platform& p = *t.platform;
  AdlibWrite(p, 0x01, waveform_enable);
  AdlibWrite(p, 0x20, 0x01);
  AdlibWrite(p, 0x23, 0x21);
  AdlibWrite(p, 0x43, 0x00);
  AdlibWrite(p, 0x63, 0xF0);
  AdlibWrite(p, 0x83, 0x00);
  AdlibWrite(p, 0xE3, waveform);
  AdlibWrite(p, 0xA0, 0x44);
  AdlibWrite(p, 0xC0, 0x01);
  RunTo(*t.pc, key_on_at);
  AdlibWrite(p, 0xB0, 0x32);  // key on, block 4
  RunTo(*t.pc, end_clocks);
  return rec.left;
}

TEST(Opl2, WritesTakeEffectAtTheirTimeAndWaveformsNeedTheEnableBit) {
  const uint64_t key_on = 100000;
  const std::vector<float> sine = OplTone(0x00, 0x02, key_on, 200000);
  const std::vector<float> rectified = OplTone(0x20, 0x02, key_on, 200000);
  const size_t key_frame = static_cast<size_t>(key_on / kClocksPerFrame);
  ASSERT_GT(sine.size(), key_frame + 1000);
  for (size_t i = 0; i + 1 < key_frame; ++i) {
    ASSERT_EQ(sine[i], 0.0f) << "frame " << i;
  }
  const auto [sine_min, sine_max] = std::minmax_element(sine.begin() + key_frame, sine.end());
  const auto rect_min = *std::min_element(rectified.begin() + key_frame, rectified.end());
  // Without the enable bit the chip plays a plain sine; with it the absolute sine, which dips
  // below zero only by the band-limited ringing at its cusps.
  EXPECT_GT(*sine_max, 0.3f);
  EXPECT_LT(*sine_min, -0.3f);
  EXPECT_GE(rect_min, -0.01f);
}

}  // namespace
