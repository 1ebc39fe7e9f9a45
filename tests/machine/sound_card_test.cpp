// The 8237 pair and the Sound Blaster family card, driven through their ports as a program
// would: DMA programming and counting, the DSP's reset, status and commands, block timing and
// interrupts, the mixer, and the levels the card's DAC puts out.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "support/test_support.h"

namespace {

using machine::SbModel;
using testing_support::TestPc;

constexpr uint32_t kBufferAddress = 0x23000;  // page 2, offset 3000h
constexpr double kDacStep = 0.9 / 128.0;

machine::MachineSettings CardSettings(SbModel model, uint16_t port = 0x220, uint32_t drop = 0) {
  machine::MachineSettings settings;
  settings.sb_model = model;
  settings.sb_base_port = port;
  settings.sb_dropped_interrupt = drop;
  // The card's own levels, without its output stage.
  settings.analog_stages = false;
  return settings;
}

// A PC with a card, a handler on the card's interrupt that acknowledges it and notes the time,
// and every captured frame.
struct CardRig {
  explicit CardRig(SbModel model, uint16_t port = 0x220, uint32_t drop = 0)
      : t(CardSettings(model, port, drop)), base(port) {
    t.platform->SetVector(0x0F, platform::MakeHandler<&CardRig::OnIrq>(this));
    Out(0x21, static_cast<uint8_t>(In(0x21) & ~0x80));
    t.pc->audio().set_dc_removal(false);
    t.pc->audio().set_sink([this](const float* frames, size_t count) {
      for (size_t i = 0; i < count; ++i) {
        left.push_back(frames[2 * i]);
        right.push_back(frames[2 * i + 1]);
      }
    });
  }

  void Out(uint16_t port, uint8_t value) { t.platform->PortOut(port, value); }
  uint8_t In(uint16_t port) { return t.platform->PortIn(port); }
  uint64_t Now() const { return t.pc->Now(); }
  void RunTo(uint64_t clocks) {
    if (clocks > Now()) t.pc->AdvanceClocks(clocks - Now());
  }

  bool Reset() {
    Out(base + 6, 1);
    t.platform->Delay(10);
    Out(base + 6, 0);
    for (int i = 0; i < 100; ++i) {
      In(base + 0x0E);
      if (In(base + 0x0A) == 0xAA) return true;
    }
    return false;
  }
  void Dsp(std::initializer_list<uint8_t> bytes) {
    for (const uint8_t byte : bytes) {
      for (int i = 0; i < 100 && (In(base + 0x0C) & 0x80) != 0; ++i) {
      }
      Out(base + 0x0C, byte);
    }
  }
  uint8_t Reply() {
    for (int i = 0; i < 1000 && (In(base + 0x0E) & 0x80) == 0; ++i) {
    }
    return In(base + 0x0A);
  }
  // Channel 1 over `length` bytes at kBufferAddress, as the disk programs it.
  void ProgramDma(uint16_t length, uint8_t mode = 0x58) {
    const uint16_t count = static_cast<uint16_t>(length - 1);
    Out(0x0A, 5);
    Out(0x0C, 0);
    Out(0x0B, static_cast<uint8_t>(mode + 1));
    Out(0x02, static_cast<uint8_t>(kBufferAddress));
    Out(0x02, static_cast<uint8_t>(kBufferAddress >> 8));
    Out(0x83, static_cast<uint8_t>(kBufferAddress >> 16));
    Out(0x03, static_cast<uint8_t>(count));
    Out(0x03, static_cast<uint8_t>(count >> 8));
    Out(0x0A, 1);
  }
  uint16_t DmaCount() {
    Out(0x0C, 0);
    const uint8_t low = In(0x03);
    return static_cast<uint16_t>(low | (In(0x03) << 8));
  }
  void Fill(const std::vector<uint8_t>& pattern, size_t length) {
    uint8_t* memory = t.pc->Memory(kBufferAddress);
    for (size_t i = 0; i < length; ++i)
      memory[i] = pattern[i % pattern.size()];
  }
  // Mean level of the captured frames between two instants, left or right.
  // The mean level between two instants. Frames are heard kCaptureDelayFrames after their
  // instants, and a step's band-limited ringing reaches half its taps either side: the frames
  // within that reach of the window's ends are left out.
  double Mean(const std::vector<float>& side, uint64_t from_clocks, uint64_t to_clocks) {
    t.pc->FlushAudio();
    const size_t reach = machine::kStepTaps / 2;
    const size_t from = static_cast<size_t>(std::ceil(from_clocks / (1193180.0 / 48000))) +
                        machine::kCaptureDelayFrames + reach;
    const size_t to =
        static_cast<size_t>(to_clocks / (1193180.0 / 48000)) + machine::kCaptureDelayFrames - reach;
    double sum = 0;
    for (size_t i = from; i < to && i < side.size(); ++i)
      sum += side[i];
    return to > from ? sum / static_cast<double>(to - from) : 0;
  }

  void OnIrq() {
    irq_clocks.push_back(Now());
    if (acknowledge) In(base + 0x0E);
    Out(0x20, 0x20);
    if (on_irq) on_irq();
  }

  TestPc t;
  uint16_t base;
  bool acknowledge = true;
  std::function<void()> on_irq;
  std::vector<uint64_t> irq_clocks;
  std::vector<float> left;
  std::vector<float> right;
};

TEST(DmaControllers, ProgrammedChannelsTransferCountAndReload) {
  TestPc t;
  machine::DmaControllers& dma = t.pc->dma();
  uint8_t* memory = t.pc->Memory(0);
  for (uint32_t i = 0; i < 16; ++i) {
    memory[0x12340 + i] = static_cast<uint8_t>(0xA0 + i);
    memory[0x34680 + i] = static_cast<uint8_t>(0x50 + i);  // word channel: page 3, word 1A340h
  }
  // Channel 1, 8 bytes at page 1 offset 2340h, auto-initialised: 16 transfers go round twice.
  t.platform->PortOut(0x0A, 5);
  t.platform->PortOut(0x0C, 0);
  t.platform->PortOut(0x0B, 0x59);
  t.platform->PortOut(0x02, 0x40);
  t.platform->PortOut(0x02, 0x23);
  t.platform->PortOut(0x83, 0x01);
  t.platform->PortOut(0x03, 7);
  t.platform->PortOut(0x03, 0);
  t.platform->PortOut(0x0A, 1);
  uint8_t out[16] = {};
  ASSERT_EQ(dma.Transfer(1, out, 3), 3u);
  EXPECT_EQ(out[0], 0xA0);
  EXPECT_EQ(out[2], 0xA2);
  t.platform->PortOut(0x0C, 0);
  EXPECT_EQ(t.platform->PortIn(0x03), 4);  // counts down from length - 1
  EXPECT_EQ(t.platform->PortIn(0x03), 0);
  EXPECT_EQ(t.platform->PortIn(0x02), 0x43);
  EXPECT_EQ(t.platform->PortIn(0x02), 0x23);
  ASSERT_EQ(dma.Transfer(1, out, 13), 13u);
  EXPECT_EQ(out[4], 0xA7);  // the last byte, then the start again
  EXPECT_EQ(out[5], 0xA0);
  EXPECT_EQ(dma.channel(1).current_count, 7);
  EXPECT_EQ(t.platform->PortIn(0x08) & 0x02, 0x02);  // terminal count seen, cleared on reading
  EXPECT_EQ(t.platform->PortIn(0x08) & 0x02, 0x00);

  // Single cycle: the channel masks itself at terminal count.
  t.platform->PortOut(0x0B, 0x49);
  t.platform->PortOut(0x0C, 0);
  t.platform->PortOut(0x03, 3);
  t.platform->PortOut(0x03, 0);
  EXPECT_EQ(dma.Transfer(1, out, 10), 4u);
  EXPECT_TRUE(dma.channel(1).masked);

  // Channel 5 moves words: page 3 and word address A340h are bytes 3_4680h on.
  t.platform->PortOut(0xD4, 5);
  t.platform->PortOut(0xD8, 0);
  t.platform->PortOut(0xD6, 0x59);
  t.platform->PortOut(0xC4, 0x40);
  t.platform->PortOut(0xC4, 0xA3);
  t.platform->PortOut(0x8B, 0x03);
  t.platform->PortOut(0xC6, 1);
  t.platform->PortOut(0xC6, 0);
  t.platform->PortOut(0xD4, 1);
  ASSERT_EQ(dma.Transfer(5, out, 3), 3u);
  EXPECT_EQ(out[0], 0x50);
  EXPECT_EQ(out[1], 0x51);
  EXPECT_EQ(out[4], 0x50);  // two words, then round again
  // A masked channel moves nothing.
  t.platform->PortOut(0x0A, 5);
  EXPECT_EQ(dma.Transfer(1, out, 1), 0u);
}

TEST(SoundBlaster, ResetVersionStatusAndMixerPerModel) {
  struct Case {
    SbModel model;
    uint16_t version;
    bool mixer;
  };
  const Case cases[] = {{SbModel::kSb1, 0x0105, false},
                        {SbModel::kSb2, 0x0201, false},
                        {SbModel::kSbPro, 0x0302, true},
                        {SbModel::kSb16, 0x0405, true}};
  for (const Case& c : cases) {
    for (const uint16_t port : {0x220, 0x280}) {
      CardRig rig(c.model, port);
      const uint16_t b = port;
      // The answer comes about 100 us after the reset line falls, not at once.
      rig.Out(b + 6, 1);
      rig.Out(b + 6, 0);
      const uint64_t fell = rig.Now();
      EXPECT_EQ(rig.In(b + 0x0E), 0x7F);
      rig.RunTo(fell + machine::kDspResetClocks);
      EXPECT_EQ(rig.In(b + 0x0E), 0xFF);
      EXPECT_EQ(rig.In(b + 0x0A), 0xAA);
      EXPECT_EQ(rig.In(b + 0x0E), 0x7F);
      // Each byte written leaves the DSP busy for a moment.
      rig.Out(b + 0x0C, 0xE1);
      EXPECT_EQ(rig.In(b + 0x0C), 0xFF);
      rig.RunTo(rig.Now() + machine::kDspBusyClocks);
      EXPECT_EQ(rig.In(b + 0x0C), 0x7F);
      EXPECT_EQ(rig.Reply() << 8 | rig.Reply(), c.version);
      // The mixer test of the disk: 22h holds F3h only where there is a mixer.
      rig.Out(b + 4, 0x22);
      rig.Out(b + 5, 0xF3);
      rig.Out(b + 4, 0x22);
      EXPECT_EQ(rig.In(b + 5) == 0xF3, c.mixer);
      // Nothing answers beside the card.
      for (uint16_t p = 0x210; p < 0x290; ++p) {
        if (p >= b && p < b + 0x10) continue;
        if (p == 0x278) continue;  // the second printer port, whose latch reads back
        ASSERT_EQ(rig.In(p), 0xFF) << std::hex << p;
      }
    }
  }
  CardRig none(SbModel::kNone);
  for (uint16_t p = 0x210; p < 0x290; ++p) {
    if (p == 0x278) continue;
    none.Out(p, 1);
    ASSERT_EQ(none.In(p), 0xFF) << std::hex << p;
  }
  EXPECT_FALSE(none.Reset());
  EXPECT_THROW(TestPc(CardSettings(SbModel::kSb16, 0x225)), std::invalid_argument);
}

TEST(SoundBlaster, IdentificationTextOnTheSixteen) {
  CardRig rig(SbModel::kSb16);
  ASSERT_TRUE(rig.Reset());
  rig.Dsp({0xE3});
  std::string text;
  for (uint8_t c = rig.Reply(); c != 0 && text.size() < 80; c = rig.Reply())
    text += static_cast<char>(c);
  EXPECT_EQ(text, "HARPS & BELLS EMULATED SOUND BLASTER 16");
}

TEST(SoundBlaster, SingleCycleBlockPlaysAtTheTimeConstantAndInterruptsAtItsEnd) {
  // 20 kHz (time constant 206, 50 us a byte), and 8 kHz (131, 125 us).
  for (const uint8_t tc : {206, 131}) {
    CardRig rig(SbModel::kSbPro);
    ASSERT_TRUE(rig.Reset());
    rig.Fill({0xC0}, 1000);
    rig.ProgramDma(1000);
    rig.Dsp({0xD1, 0x40, tc});
    const double byte_clocks = (256 - tc) * 1.19318;
    rig.Dsp({0x14, 99, 0});  // 100 bytes
    const uint64_t start = rig.Now();
    // Halfway through, the controller's count shows the card's progress.
    rig.RunTo(start + static_cast<uint64_t>(50.5 * byte_clocks));
    EXPECT_EQ(rig.DmaCount(), 999 - 51) << int{tc};
    rig.RunTo(start + static_cast<uint64_t>(200 * byte_clocks));
    ASSERT_EQ(rig.irq_clocks.size(), 1u) << int{tc};
    EXPECT_NEAR(static_cast<double>(rig.irq_clocks[0] - start), 100 * byte_clocks, 2) << int{tc};
    EXPECT_EQ(rig.DmaCount(), 899);  // the single cycle stopped there
    EXPECT_FALSE(rig.t.pc->sound_blaster().dma_active());
    // C0h is 40h above the middle: the level while the block plays, and it holds after.
    EXPECT_NEAR(rig.Mean(rig.left, start + 20, start + 90 * byte_clocks), 0x40 * kDacStep, 1e-4);
    EXPECT_NEAR(rig.Mean(rig.right, start + 20, rig.Now()), 0x40 * kDacStep, 1e-4);
  }
}

TEST(SoundBlaster, SpeakerSwitchMutesAllButTheSixteen) {
  for (const SbModel model : {SbModel::kSb1, SbModel::kSb16}) {
    CardRig rig(model);
    ASSERT_TRUE(rig.Reset());
    rig.Dsp({0x10, 0xE0});
    const uint64_t off = rig.Now();
    rig.RunTo(off + 2000);
    rig.Dsp({0xD1});
    const uint64_t on = rig.Now();
    rig.RunTo(on + 2000);
    const double muted = rig.Mean(rig.left, off + 30, on - 30);
    EXPECT_NEAR(muted, model == SbModel::kSb16 ? 0x60 * kDacStep : 0.0, 1e-4);
    EXPECT_NEAR(rig.Mean(rig.left, on + 30, on + 1900), 0x60 * kDacStep, 1e-4);
  }
}

TEST(SoundBlaster, StereoPairsGoLeftThenRight) {
  // Pro: the mixer's stereo bit, bytes at twice the frame rate; 16: command C6h with mode 20h.
  for (const SbModel model : {SbModel::kSbPro, SbModel::kSb16}) {
    CardRig rig(model);
    ASSERT_TRUE(rig.Reset());
    rig.Fill({0xC0, 0x60}, 1000);
    rig.ProgramDma(1000);
    rig.Dsp({0xD1, 0x40, 206});
    if (model == SbModel::kSbPro) {
      rig.Out(0x224, 0x0E);
      rig.Out(0x225, 0x02);
      EXPECT_TRUE(rig.t.pc->sound_blaster().ProStereo());
      rig.Dsp({0x48, 199, 0, 0x91});
    } else {
      rig.Dsp({0xC6, 0x20, 199, 0});
    }
    const uint64_t start = rig.Now();
    rig.RunTo(start + 15000);
    EXPECT_NEAR(rig.Mean(rig.left, start + 200, start + 4000), 0x40 * kDacStep, 1e-3);
    EXPECT_NEAR(rig.Mean(rig.right, start + 200, start + 4000), -0x20 * kDacStep, 1e-3);
    // 200 bytes: 200 ticks on the Pro, 100 frames on the 16, 50 us each.
    ASSERT_FALSE(rig.irq_clocks.empty());
    const double ticks = model == SbModel::kSbPro ? 200 : 100;
    EXPECT_NEAR(static_cast<double>(rig.irq_clocks[0] - start), ticks * 50 * 1.19318, 8);
  }
}

TEST(SoundBlaster, AutoInitialisedStreamRunsOnUntilTold) {
  CardRig rig(SbModel::kSb16);
  ASSERT_TRUE(rig.Reset());
  rig.Fill({0x80}, 1000);
  rig.ProgramDma(1000);
  rig.Dsp({0x40, 156, 0xC6, 0x00, 99, 0});  // 100 us a byte, 100 bytes: 10 ms a block
  const uint64_t start = rig.Now();
  rig.RunTo(start + 1193180 / 20);
  ASSERT_EQ(rig.irq_clocks.size(), 5u);
  for (size_t i = 0; i < 5; ++i)
    EXPECT_NEAR(static_cast<double>(rig.irq_clocks[i] - start), (i + 1) * 11931.8, 2) << i;
  // DAh: the block that plays is the last; 45h would have kept it going.
  rig.Dsp({0xDA});
  rig.RunTo(rig.Now() + 1193180 / 20);
  EXPECT_EQ(rig.irq_clocks.size(), 6u);
  EXPECT_FALSE(rig.t.pc->sound_blaster().dma_active());

  // Without an acknowledgement the line stays up: no further edge reaches the controller.
  CardRig deaf(SbModel::kSb16);
  deaf.acknowledge = false;
  ASSERT_TRUE(deaf.Reset());
  deaf.ProgramDma(1000);
  deaf.Dsp({0x40, 156, 0xC6, 0x00, 99, 0});
  deaf.RunTo(deaf.Now() + 1193180 / 20);
  EXPECT_EQ(deaf.irq_clocks.size(), 1u);
  EXPECT_EQ(deaf.t.pc->sound_blaster().interrupts_raised(), 1u);
}

// A driver that starts each single-cycle block from the last one's interrupt, within a sample,
// hears the card's time constant's rate exactly: the blocks share one running clock.
TEST(SoundBlaster, BlocksStartedFromEachInterruptKeepTheTimeConstantsRate) {
  for (const uint8_t tc : {56, 193}) {  // 5000 Hz and 15873 Hz
    CardRig rig(SbModel::kSb2);
    ASSERT_TRUE(rig.Reset());
    rig.ProgramDma(60000, 0x58);  // auto-initialised on the controller's side
    rig.Dsp({0xD1, 0x40, tc});
    rig.on_irq = [&] { rig.Dsp({0x14, 99, 0}); };
    rig.Dsp({0x14, 99, 0});
    const uint64_t start = rig.Now();
    const uint64_t bytes_before = rig.t.pc->sound_blaster().bytes_played();
    rig.RunTo(start + 1193180 * 2);
    const double played =
        static_cast<double>(rig.t.pc->sound_blaster().bytes_played() - bytes_before);
    const double rate = 1000000.0 / (256 - tc);
    EXPECT_NEAR(played, 2 * rate, 2) << int{tc};
  }
}

TEST(SoundBlaster, DroppedInterruptNeverArrives) {
  CardRig rig(SbModel::kSb2, 0x220, /*drop=*/2);
  ASSERT_TRUE(rig.Reset());
  rig.ProgramDma(1000);
  rig.Dsp({0x40, 156});
  // Each interrupt starts the next block, as a driver does.
  rig.on_irq = [&] { rig.Dsp({0x14, 99, 0}); };
  rig.Dsp({0x14, 99, 0});
  rig.RunTo(rig.Now() + 1193180 / 10);
  EXPECT_EQ(rig.irq_clocks.size(), 1u);  // the second block's end was lost, so no third block
  // Reading the status port, as a watchdog does, clears the line for the next one.
  rig.In(0x22E);
  rig.Dsp({0x14, 99, 0});
  rig.RunTo(rig.Now() + 1193180 * 15 / 1000);  // one block of 10 ms, and half the next
  EXPECT_EQ(rig.irq_clocks.size(), 2u);
}

TEST(SoundBlaster, HighSpeedBlockIgnoresCommandsUntilItEnds) {
  CardRig rig(SbModel::kSbPro);
  ASSERT_TRUE(rig.Reset());
  rig.Fill({0xA0}, 1000);
  rig.ProgramDma(1000);
  rig.Dsp({0xD1, 0x40, 233, 0x48, 199, 0, 0x91});
  const uint64_t start = rig.Now();
  rig.Dsp({0x10, 0x00});  // not heard while the block plays
  rig.RunTo(start + 200 * 23 * 1.19318 + 100);
  ASSERT_EQ(rig.irq_clocks.size(), 1u);
  EXPECT_NEAR(static_cast<double>(rig.irq_clocks[0] - start), 200 * 23 * 1.19318, 3);
  EXPECT_NEAR(rig.Mean(rig.left, start + 100, rig.irq_clocks[0]), 0x20 * kDacStep, 1e-3);
  // Version 1 knows no high speed.
  CardRig old(SbModel::kSb1);
  ASSERT_TRUE(old.Reset());
  old.ProgramDma(1000);
  old.Dsp({0x48, 199, 0, 0x91});
  old.RunTo(old.Now() + 20000);
  EXPECT_TRUE(old.irq_clocks.empty());
}

}  // namespace
