// The FM chip's generator against the reference OPL core (adplug's OPL3 core in its OPL2 mode,
// which the machine used before): a table of register sequences sample for sample, and the
// card's output at the capture for its timers and waveform enable and for whole songs through
// the "AdLib" device.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/commands/song_session.h"
#include "machine/analog_stage.h"
#include "machine/audio_capture.h"
#include "machine/constants.h"
#include "machine/opl2.h"
#include "machine/ym3812.h"
#include "support/test_support.h"

extern "C" {
#include <adplug/nukedopl.h>
}

namespace {

constexpr uint32_t kReferenceRateHz = 49716;

// A register write before the chip sample of that index.
struct ChipWrite {
  uint32_t sample = 0;
  uint8_t reg = 0;
  uint8_t value = 0;
};

struct ChipCase {
  std::string name;
  std::vector<ChipWrite> writes;
  uint32_t samples = 0;
};

// Runs both generators over the writes; the index of the first sample that differs, or -1.
int64_t FirstDifference(const ChipCase& c, int16_t* reference_out, int16_t* own_out,
                        uint64_t* audible) {
  auto reference = std::make_unique<opl3_chip>();
  OPL3_Reset(reference.get(), kReferenceRateHz);
  machine::Ym3812 own;
  size_t next = 0;
  *audible = 0;
  for (uint32_t i = 0; i < c.samples; ++i) {
    for (; next < c.writes.size() && c.writes[next].sample <= i; ++next) {
      OPL3_WriteReg(reference.get(), c.writes[next].reg, c.writes[next].value);
      own.Write(c.writes[next].reg, c.writes[next].value);
    }
    Bit16s frame[2] = {0, 0};
    OPL3_Generate(reference.get(), frame);
    const int16_t sample = own.Generate();
    if (frame[0] > 1 || frame[0] < -9) ++*audible;
    if (sample != frame[0]) {
      *reference_out = frame[0];
      *own_out = sample;
      return i;
    }
  }
  return -1;
}

// Builds a case's writes in time order.
class Sequence {
 public:
  Sequence& At(uint32_t sample) {
    sample_ = sample;
    return *this;
  }
  Sequence& Write(uint8_t reg, uint8_t value) {
    writes_.push_back({sample_, reg, value});
    return *this;
  }
  // A two-operator voice on `ch`: the same 20h/40h/60h/80h/E0h bytes for both operators except
  // the total levels, connection and feedback in C0h.
  Sequence& Voice(int ch, uint8_t characteristic, uint8_t modulator_level, uint8_t carrier_level,
                  uint8_t rates, uint8_t sustain_release, uint8_t waveform, uint8_t c0) {
    static constexpr uint8_t kModulatorOffset[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
    const uint8_t m = kModulatorOffset[ch];
    const uint8_t c = static_cast<uint8_t>(m + 3);
    for (uint8_t op : {m, c}) {
      Write(0x20 + op, characteristic);
      Write(0x60 + op, rates);
      Write(0x80 + op, sustain_release);
      Write(0xE0 + op, waveform);
    }
    Write(0x40 + m, modulator_level);
    Write(0x40 + c, carrier_level);
    Write(static_cast<uint8_t>(0xC0 + ch), c0);
    return *this;
  }
  Sequence& Note(int ch, uint16_t fnum, uint8_t block, bool key) {
    Write(static_cast<uint8_t>(0xA0 + ch), fnum & 0xFF);
    return Write(static_cast<uint8_t>(0xB0 + ch),
                 static_cast<uint8_t>((key ? 0x20 : 0) | (block << 2) | (fnum >> 8)));
  }
  std::vector<ChipWrite> writes() const { return writes_; }

 private:
  uint32_t sample_ = 0;
  std::vector<ChipWrite> writes_;
};

std::vector<ChipCase> ChipCases() {
  std::vector<ChipCase> cases;
  {
    Sequence s;
    for (int ch = 0; ch < 9; ++ch) {
      s.At(0).Voice(ch, 0x21, 0x18, 0x08, 0xA4, 0x35, 0, ch % 2 == 0 ? 0x04 : 0x01);
      s.At(ch * 900).Note(ch, static_cast<uint16_t>(0x150 + 37 * ch), ch % 8, true);
      s.At(ch * 900 + 6000).Note(ch, static_cast<uint16_t>(0x150 + 37 * ch), ch % 8, false);
    }
    cases.push_back({"key on and off on every channel", s.writes(), 24000});
  }
  {
    Sequence s;
    // Every waveform on both operators, in both connections, with feedback.
    for (int wf = 0; wf < 4; ++wf) {
      const int ch = wf * 2;
      s.At(0).Voice(ch, 0x21, 0x10, 0x00, 0xF2, 0x24, static_cast<uint8_t>(wf), 0x0A);
      s.Voice(ch + 1, 0x22, 0x08, 0x04, 0xF2, 0x24, static_cast<uint8_t>(3 - wf), 0x07);
      s.At(wf * 100).Note(ch, 0x2AE, 4, true).Note(ch + 1, 0x181, 3, true);
    }
    s.At(9000).Write(0xE3, 1).Write(0xE0, 2).At(12000).Write(0xE3, 3);
    cases.push_back({"every waveform", s.writes(), 16000});
  }
  {
    Sequence s;
    for (int fb = 0; fb < 8; ++fb) {
      s.At(0).Voice(fb, 0x20, 0x00, 0x3F, 0xF0, 0x0F, 0, static_cast<uint8_t>(fb << 1 | 1));
      s.Note(fb, static_cast<uint16_t>(0x100 + fb * 51), 5, true);
    }
    cases.push_back({"feedback 0 to 7", s.writes(), 8000});
  }
  {
    Sequence s;
    // Feedback switched on and off under a sounding modulator: its next phase takes the two
    // outputs before the switch.
    s.At(0).Voice(0, 0x21, 0x00, 0x00, 0xF0, 0x0F, 0, 0x00).Note(0, 0x1C3, 4, true);
    s.Voice(1, 0x23, 0x04, 0x3F, 0xF0, 0x0F, 1, 0x01).Note(1, 0x2A1, 5, true);
    // Switched on at sample 16000 too, where a skipped third ends.
    for (uint32_t i = 1; i < 24; ++i) {
      s.At(i * 1000).Write(0xC0, static_cast<uint8_t>(i % 2 == 0 ? (i % 7 + 1) << 1 : 0));
      s.Write(0xC1, static_cast<uint8_t>(i % 2 == 0 ? 0x0F : 0x01));
    }
    cases.push_back({"feedback switched under a sounding modulator", s.writes(), 24000});
  }
  {
    Sequence s;
    s.At(0).Voice(0, 0xE1, 0x20, 0x00, 0xF0, 0x00, 0, 0x00).Note(0, 0x3FF, 3, true);
    s.Voice(1, 0xC1, 0x3F, 0x00, 0xF0, 0x00, 0, 0x01).Note(1, 0x281, 6, true);
    s.Voice(2, 0x61, 0x10, 0x00, 0xF0, 0x00, 0, 0x00).Note(2, 0x0C0, 1, true);
    // Shallow tremolo and vibrato, then both deep, over whole oscillator periods.
    s.At(30000).Write(0xBD, 0xC0).At(60000).Write(0xBD, 0x40).At(70000).Write(0xBD, 0x80);
    cases.push_back({"tremolo and vibrato at both depths", s.writes(), 90000});
  }
  {
    Sequence s;
    s.At(0).Voice(6, 0x01, 0x0A, 0x00, 0xF6, 0x54, 0, 0x08).Note(6, 0x156, 2, false);
    s.Voice(7, 0x01, 0x00, 0x00, 0xF6, 0x75, 0, 0x00).Note(7, 0x201, 4, false);
    s.Voice(8, 0x05, 0x00, 0x00, 0xF7, 0x75, 0, 0x00).Note(8, 0x0D8, 5, false);
    // Each drum alone, the noise-driven ones with other waveforms, then all, then melodic
    // key-ons while in rhythm mode, and rhythm mode left with drums sounding.
    uint32_t at = 100;
    for (uint8_t bit : {0x10, 0x08, 0x04, 0x02, 0x01}) {
      s.At(at).Write(0xBD, static_cast<uint8_t>(0x20 | bit));
      s.At(at + 2500).Write(0xBD, 0x20);
      at += 4000;
    }
    s.At(at).Write(0xF1, 2).Write(0xF4, 1).Write(0xF2, 3).Write(0xBD, 0x3F);
    s.At(at + 3000).Note(7, 0x201, 4, true).Note(8, 0x0D8, 5, true);
    s.At(at + 5000).Write(0xBD, 0x3F ^ 0x10).At(at + 5001).Write(0xBD, 0x3F);
    s.At(at + 7000).Write(0xBD, 0x00).At(at + 9000).Note(7, 0x201, 4, false);
    s.At(at + 9500).Write(0xC6, 0x01).Write(0xBD, 0xF3);
    cases.push_back({"rhythm mode with every drum", s.writes(), at + 14000});
  }
  {
    Sequence s;
    // Note select moves the rate scaling's split; CSM is only stored.
    s.At(0).Voice(0, 0x11, 0x3F, 0x00, 0x77, 0x07, 0, 0x01);
    for (int i = 0; i < 8; ++i) {
      s.At(i * 2000).Write(0x08, i % 2 == 0 ? 0x40 : 0x80).Note(0, 0x1FF + (i % 2), 3, true);
      s.At(i * 2000 + 1200).Note(0, 0x1FF, 3, false);
    }
    cases.push_back({"note select and CSM", s.writes(), 16000});
  }
  {
    Sequence s;
    // Attack rate 15 (immediate), 14 pushed to 15 by KSR at block 7, and the slowest rates.
    s.At(0).Voice(0, 0x01, 0x3F, 0x00, 0xF0, 0x0F, 0, 0x00).Note(0, 0x200, 4, true);
    s.Voice(1, 0x11, 0x3F, 0x00, 0xE0, 0x0F, 0, 0x00).Note(1, 0x3FF, 7, true);
    s.Voice(2, 0x01, 0x3F, 0x00, 0x1F, 0xF1, 0, 0x00).Note(2, 0x100, 2, true);
    s.Voice(3, 0x21, 0x3F, 0x00, 0x41, 0x5F, 0, 0x00).Note(3, 0x180, 3, true);
    s.Voice(4, 0x01, 0x3F, 0x00, 0xFF, 0xFF, 0, 0x00).Note(4, 0x180, 6, true);
    s.At(700).Note(4, 0x180, 6, false).At(703).Note(4, 0x180, 6, true);
    // Key off mid-attack, key on again mid-release.
    s.At(3000).Note(3, 0x180, 3, false).At(3400).Note(3, 0x180, 3, true);
    s.At(20000).Note(0, 0x200, 4, false).Note(1, 0x3FF, 7, false).Note(2, 0x100, 2, false);
    cases.push_back({"envelope rates at their extremes", s.writes(), 60000});
  }
  {
    Sequence s;
    // KSL 0-3 and KSR on and off across the octaves, fnum's top bits stepping.
    for (int ch = 0; ch < 8; ++ch) {
      const uint8_t ksl = static_cast<uint8_t>((ch & 3) << 6);
      s.At(0).Voice(ch, ch < 4 ? 0x01 : 0x11, ksl | 0x20, ksl, 0xC5, 0x26, 0, 0x00);
    }
    for (int step = 0; step < 16; ++step) {
      for (int ch = 0; ch < 8; ++ch) {
        s.At(step * 1500).Note(ch, static_cast<uint16_t>(step << 6 | 0x15), (step + ch) % 8, true);
        s.At(step * 1500 + 1000).Note(ch, static_cast<uint16_t>(step << 6), (step + ch) % 8, false);
      }
    }
    cases.push_back({"key scaling across the octaves", s.writes(), 24000});
  }
  {
    Sequence s;
    // Writes every sample and several within one: the total level as the AdLib device writes
    // it, the pitch, and key flips on consecutive samples. Register 01h-04h writes change nothing.
    s.At(0).Voice(0, 0x27, 0x00, 0x00, 0xFF, 0x0F, 2, 0x01).Note(0, 0x30C, 7, true);
    for (uint32_t i = 0; i < 3000; ++i) {
      s.At(i).Write(0x43, static_cast<uint8_t>((i * 7) & 0x3F));
      if (i % 3 == 0) s.Write(0xA0, static_cast<uint8_t>(i)).Write(0x01, 0x20).Write(0x04, 0x80);
      if (i % 97 < 2) s.Note(1, 0x200, 5, i % 97 == 0);
    }
    s.At(100).Write(0x02, 0xFF).Write(0x03, 0x80).Write(0x04, 0x03);
    cases.push_back({"writes between samples", s.writes(), 4000});
  }
  {
    Sequence s;
    // Channels silent for long stretches, one with vibrato, some with feedback on a sine, high
    // enough that their phases land anywhere; keyed again low where the skipped third ends with
    // their feedback switched on, so their first samples take the silence's last outputs.
    // The deep vibrato is switched on and the drums entered while they are silent: the hi-hat's
    // phase, never reset, carries the silence into the snare and the cymbal.
    const auto fnum = [](int ch) { return static_cast<uint16_t>(0x3FF - 13 * ch); };
    const auto block = [](int ch) { return static_cast<uint8_t>(7 - ch % 3); };
    for (int ch = 0; ch < 9; ++ch) {
      // Tremolo on channel 0 and vibrato on 1 (keyed again high) and 7 show where the oscillators
      // are afterwards.
      const uint8_t characteristic = ch == 0 ? 0xAF : ch == 1 || ch == 7 ? 0x6F : 0x2F;
      s.At(0).Voice(ch, characteristic, 0x10, 0x00, 0xF2, 0x0F, 0, ch == 8 ? 0x0E : 0x00);
      s.Note(ch, fnum(ch), block(ch), true).At(1500).Note(ch, fnum(ch), block(ch), false);
    }
    s.At(12000).Write(0xBD, 0x40);
    s.At(16000);
    for (int ch = 0; ch < 6; ++ch)
      s.Write(static_cast<uint8_t>(0xC0 + ch), 0x0E).Note(ch, ch == 1 ? 0x3C1 : 0x010, 7, true);
    s.At(18000).Write(0xBD, 0x6A);
    cases.push_back({"channels silent for long stretches", s.writes(), 24000});
  }
  {
    Sequence s;
    // Notes held at their sustain level across the skipped third, heard as they are held: with
    // feedback on a sine and on a half-sine, without (its modulator sounding), and with deep
    // tremolo moving the level.
    s.At(0).Write(0xBD, 0x80);
    s.Voice(0, 0xA1, 0x08, 0x00, 0xF0, 0x0F, 0, 0x0E).Note(0, 0x2B1, 4, true);
    s.Voice(1, 0x21, 0x00, 0x00, 0xF0, 0x0F, 0, 0x0C).Note(1, 0x1F3, 5, true);
    s.Voice(2, 0x23, 0x04, 0x00, 0xF0, 0x0F, 1, 0x00).Note(2, 0x3A7, 6, true);
    s.Voice(3, 0x22, 0x00, 0x00, 0xF0, 0x0F, 1, 0x0A).Note(3, 0x16D, 5, true);
    cases.push_back({"notes held across a long stretch", s.writes(), 24000});
  }
  {
    Sequence s;
    // Held notes whose levels are written every few samples, as the AdLib device writes its
    // carrier: carriers under a sounding modulator, under feedback and added to it, a channel
    // 6-8 carrier heard a sample late, and a modulator's level under feedback.
    s.At(0).Voice(0, 0x21, 0x10, 0x00, 0xF0, 0x0F, 0, 0x00).Note(0, 0x2B1, 4, true);
    s.Voice(1, 0x21, 0x08, 0x00, 0xF0, 0x0F, 0, 0x0A).Note(1, 0x1F3, 5, true);
    s.Voice(2, 0x23, 0x00, 0x00, 0xF0, 0x0F, 2, 0x01).Note(2, 0x3A7, 3, true);
    s.Voice(7, 0x21, 0x04, 0x00, 0xF0, 0x0F, 1, 0x00).Note(7, 0x2A0, 6, true);
    // Every sample around where the skipped third ends, so the last levels before it is heard
    // are new; every few samples elsewhere, so the channels are left behind over longer stretches.
    const auto next = [](uint32_t i) { return i >= 7900 && i < 8100 ? i + 1 : i + 1 + i % 7; };
    for (uint32_t i = 0; i < 9000; i = next(i)) {
      const auto level = static_cast<uint8_t>((i * 7) & 0xFF);
      s.At(i).Write(0x43, level).Write(0x44, level ^ 0x15).Write(0x45, level);
      if (i % 2 == 0) s.Write(0x54, static_cast<uint8_t>(level >> 2));
      if (i % 5 == 0) s.Write(0x41, static_cast<uint8_t>(i & 0x3F));
    }
    cases.push_back({"levels written under held notes", s.writes(), 12000});
  }
  {
    // Any register with any value, melodic and rhythm: what the table above does not think of.
    std::mt19937 random(20260101);
    Sequence s;
    uint32_t at = 0;
    static constexpr uint8_t kOperatorGroups[] = {0x20, 0x40, 0x60, 0x80, 0xE0};
    for (int i = 0; i < 6000; ++i) {
      at += random() % 80;
      s.At(at);
      const uint32_t kind = random() % 10;
      const auto value = static_cast<uint8_t>(random());
      if (kind < 5) {
        s.Write(static_cast<uint8_t>(kOperatorGroups[random() % 5] + random() % 0x16), value);
      } else if (kind < 8) {
        s.Write(static_cast<uint8_t>(0xA0 + 0x10 * (random() % 3) + random() % 9), value);
      } else {
        s.Write(kind == 8 ? 0x08 : 0xBD, value);
      }
    }
    cases.push_back({"random writes", s.writes(), at + 2000});
  }
  return cases;
}

TEST(FmChip, EveryRegisterSequenceMakesTheReferenceSamples) {
  for (const ChipCase& c : ChipCases()) {
    int16_t reference = 0;
    int16_t own = 0;
    uint64_t audible = 0;
    const int64_t at = FirstDifference(c, &reference, &own, &audible);
    EXPECT_EQ(at, -1) << c.name << ": reference " << reference << ", ours " << own;
    // A case that stays silent would prove nothing.
    EXPECT_GT(audible, c.samples / 10) << c.name;
  }
}

// Samples skipped (a replay's, fast-forwarded) leave the chip where generated ones do: the
// samples after them are the unbroken run's. The middle third is skipped between the writes, in
// stretches of every length from 1 up.
TEST(FmChip, SkippedSamplesLeaveTheChipAsGeneratedOnesDo) {
  for (const ChipCase& c : ChipCases()) {
    machine::Ym3812 unbroken;
    machine::Ym3812 skipping;
    const uint32_t skip_from = c.samples / 3;
    const uint32_t heard_again = 2 * c.samples / 3;
    size_t next = 0;
    uint32_t stretch = 1;
    uint64_t audible = 0;
    for (uint32_t i = 0; i < c.samples;) {
      for (; next < c.writes.size() && c.writes[next].sample <= i; ++next) {
        unbroken.Write(c.writes[next].reg, c.writes[next].value);
        skipping.Write(c.writes[next].reg, c.writes[next].value);
      }
      if (i >= skip_from && i < heard_again) {
        // Up to the next write, the end of the skipped third, or the stretch's length.
        uint32_t until = std::min(heard_again, i + stretch++);
        if (next < c.writes.size()) until = std::min(until, std::max(c.writes[next].sample, i + 1));
        skipping.Skip(until - i);
        for (; i < until; ++i)
          unbroken.Generate();
        continue;
      }
      const int16_t expected = unbroken.Generate();
      ASSERT_EQ(skipping.Generate(), expected) << c.name << ": sample " << i;
      if (i >= heard_again && expected != 0) ++audible;
      ++i;
    }
    // Silence after the skipped stretch would prove nothing.
    EXPECT_GT(audible, 0u) << c.name;
  }
}

// The reference core behind the card's ports as the machine wires a chip: writes at their
// clocks, samples every 24 clocks from the first write, held into a capture of its own.
class ReferenceCard {
 public:
  ReferenceCard() : chip_(std::make_unique<opl3_chip>()) {
    OPL3_Reset(chip_.get(), kReferenceRateHz);
    Configure(capture_);
    source_ = capture_.AddSource({"OPL2", 0.9 / 4096.0, false, &machine::analog_presets::kFmCard},
                                 [this](uint64_t to) { RenderTo(to); });
    capture_.set_sink(
        [this](const float* f, size_t n) { frames_.insert(frames_.end(), f, f + 2 * n); });
  }

  static void Configure(machine::AudioCapture& capture) {
    capture.set_dc_removal(false);
    capture.set_analog_stages(false);
  }

  void Write(uint8_t reg, uint8_t value, uint64_t clocks) {
    RenderTo(clocks);
    active_ = true;
    const uint8_t old = registers_[reg];
    registers_[reg] = value;
    if (reg >= 0x02 && reg <= 0x04) return;  // the timers make no sound
    if (reg >= 0xE0 && reg <= 0xF5 && (reg & 7) <= 5) {
      SendWaveform(reg);
      return;
    }
    OPL3_WriteReg(chip_.get(), reg, value);
    if (reg == 0x01 && ((old ^ value) & 0x20) != 0) {
      for (int r = 0xE0; r <= 0xF5; ++r)
        if ((r & 7) <= 5) SendWaveform(static_cast<uint8_t>(r));
    }
  }

  std::vector<float> Finish(uint64_t clocks) {
    capture_.Flush(clocks);
    return frames_;
  }

 private:
  void SendWaveform(uint8_t reg) {
    const bool enabled = (registers_[0x01] & 0x20) != 0;
    OPL3_WriteReg(chip_.get(), reg, enabled ? registers_[reg] & 0x03 : 0);
  }

  void RenderTo(uint64_t clocks) {
    if (!active_) {
      capture_.Hold(source_, clocks, 0);
      next_sample_ = (clocks + 23) / 24 * 24;
      return;
    }
    for (uint64_t at = capture_.RenderedClocks(source_); at < clocks;) {
      if (at == next_sample_) {
        Bit16s frame[2] = {0, 0};
        OPL3_Generate(chip_.get(), frame);
        level_ = frame[0];
        next_sample_ += 24;
      }
      at = std::min(next_sample_, clocks);
      capture_.Hold(source_, at, level_);
    }
  }

  std::unique_ptr<opl3_chip> chip_;
  machine::AudioCapture capture_;
  machine::AudioCapture::SourceId source_ = 0;
  std::array<uint8_t, 256> registers_{};
  bool active_ = false;
  uint64_t next_sample_ = 0;
  int32_t level_ = 0;
  std::vector<float> frames_;
};

struct PortWrite {
  uint8_t reg = 0;
  uint8_t value = 0;
  uint64_t clocks = 0;
};

// The machine's card over the same writes, alone in a capture.
std::vector<float> OwnCardFrames(const std::vector<PortWrite>& writes, uint64_t end_clocks) {
  machine::AudioCapture capture;
  ReferenceCard::Configure(capture);
  std::vector<float> frames;
  capture.set_sink([&](const float* f, size_t n) { frames.insert(frames.end(), f, f + 2 * n); });
  machine::Opl2 card(capture);
  for (const PortWrite& w : writes) {
    card.WriteAddress(w.reg);
    card.WriteData(w.value, w.clocks);
    if (w.clocks % 7 == 0) capture.Flush(w.clocks);  // partial renders on the way
  }
  capture.Flush(end_clocks);
  return frames;
}

std::vector<float> ReferenceCardFrames(const std::vector<PortWrite>& writes, uint64_t end_clocks) {
  ReferenceCard card;
  for (const PortWrite& w : writes)
    card.Write(w.reg, w.value, w.clocks);
  return card.Finish(end_clocks);
}

void ExpectSameFrames(const std::vector<float>& own, const std::vector<float>& reference,
                      const std::string& what) {
  ASSERT_EQ(own.size(), reference.size()) << what;
  size_t audible = 0;
  for (size_t i = 0; i < own.size(); ++i) {
    ASSERT_EQ(own[i], reference[i]) << what << ": frame " << i / 2;
    if (own[i] != 0.0f) ++audible;
  }
  EXPECT_GT(audible, own.size() / 10) << what;
}

TEST(FmChip, TheCardMatchesTheReferenceAcrossTimersAndTheWaveformEnable) {
  std::vector<PortWrite> writes;
  uint64_t clocks = 1000;
  const auto write = [&](uint8_t reg, uint8_t value, uint64_t gap) {
    writes.push_back({reg, value, clocks});
    clocks += gap;
  };
  write(0x01, 0x00, 43);
  write(0x20, 0x01, 43);
  write(0x23, 0x21, 43);
  write(0x63, 0xF4, 43);
  write(0x83, 0x05, 43);
  write(0xE3, 0x03, 43);  // held back until the enable bit
  write(0xE0, 0x01, 43);
  write(0xC0, 0x06, 43);
  write(0xA0, 0x44, 5);
  write(0xB0, 0x32, 20000);
  write(0x01, 0x20, 7);  // the stored waveforms take effect
  write(0x02, 0xC0, 7);
  write(0x04, 0x01, 30000);
  write(0x01, 0x00, 25000);  // and fall back to the sine
  write(0x04, 0x80, 11);
  write(0xE3, 0x02, 30000);
  write(0x01, 0x20, 40000);
  ExpectSameFrames(OwnCardFrames(writes, clocks), ReferenceCardFrames(writes, clocks),
                   "timers and waveform enable");
}

// The card's register writes of a song through the "AdLib" device, with their clocks.
std::vector<PortWrite> AdlibSongWrites(const std::filesystem::path& module, double seconds,
                                       uint64_t* end_clocks) {
  testing_support::TempDir dir;
  dir.Write("SONG.MOD", testing_support::ReadWholeFile(module));
  machine::MachineSettings settings;
  settings.drive_root = dir.path();
  host::SongSession session(settings);
  std::vector<PortWrite> writes;
  uint8_t selected = 0;
  const wiring::Subscription on_write =
      session.pc().port_written.Subscribe([&](uint16_t port, uint8_t value, uint64_t clocks) {
        if (port == machine::kOplAddressPort) selected = value;
        if (port == machine::kOplDataPort) writes.push_back({selected, value, clocks});
      });
  host::SongRequest request;
  request.dos_name = "SONG.MOD";
  request.device_name = "AdLib";
  request.rate_hz = 20000;
  std::string error;
  int status = 0;
  EXPECT_TRUE(session.Start(request, &error, &status)) << error;
  session.Run(static_cast<uint64_t>(seconds * machine::kPitClockHz));
  *end_clocks = session.pc().Now();
  return writes;
}

TEST(FmChip, WholeSongsThroughTheAdlibDeviceMatchTheReference) {
  for (const char* song : {"mk_effects/mod.sad-song", "chn68/CREWCOMM.MOD"}) {
    HB_REQUIRE_CORPUS(module, song);
    uint64_t end_clocks = 0;
    const std::vector<PortWrite> writes = AdlibSongWrites(module, 30.0, &end_clocks);
    ASSERT_GT(writes.size(), 100000u) << song;
    ExpectSameFrames(OwnCardFrames(writes, end_clocks), ReferenceCardFrames(writes, end_clocks),
                     song);
  }
}

}  // namespace
