// The Sound Blaster access layer and the eight Sound Blaster devices at the ports: detection,
// rates and time constants, the DSP command bytes per card, the interrupt line and mixer, the
// conversions, the ring fill, and the DMA devices' start, stop and watchdog on the emulated card.
#include <gtest/gtest.h>

#include <vector>

#include "devices/sb_access.h"
#include "devices/sb_devices.h"
#include "output/output_rig.h"

namespace {

using devices::DmaConversion;
using devices::DmaFrameBytes;
using machine::SbModel;
using output_rig::HandRing;
using output_rig::Rig;

// Builds settings for an emulated card of the given model at the given base port. drop goes
// straight to sb_dropped_interrupt, and the defaults are 220h and 0.
machine::MachineSettings Card(SbModel model, uint16_t port = 0x220, uint32_t drop = 0) {
  machine::MachineSettings settings;
  settings.sb_model = model;
  settings.sb_base_port = port;
  settings.sb_dropped_interrupt = drop;
  return settings;
}

// Keeps only the written bytes and drops ports and clocks, so command sequences compare as plain
// vectors.
std::vector<uint8_t> Values(const std::vector<output_rig::PortWrite>& writes) {
  std::vector<uint8_t> out;
  for (const auto& w : writes)
    out.push_back(w.value);
  return out;
}

// The numbers fit 256 − 1,000,000 / rate for the mono base: 8000 gives 256 − 125 = 131, and 20000
// gives 206. For the stereo base the rate is doubled: 8000 gives 256 − 62.5, kept as 193.
TEST(SbAccess, TimeConstantsOfTheExamples) {
  EXPECT_EQ(devices::TimeConstantFor(8000, devices::kMonoClockBase), 131);
  EXPECT_EQ(devices::TimeConstantFor(20000, devices::kMonoClockBase), 206);
  EXPECT_EQ(devices::TimeConstantFor(8000, devices::kProStereoClockBase), 193);
  EXPECT_EQ(devices::TimeConstantFor(20000, devices::kProStereoClockBase), 231);
}

// The reset counts show the search order. 210h is found on the first reset, 220h on the second and
// 280h on the eighth. With no card all eight candidates are tried, and BasePort is left at the
// last one, 280h. A reset is counted as a write of 1 to a port whose low nibble is 6.
TEST(SbAccess, CardIsFoundByResettingEachCandidateInTurn) {
  struct Case {
    SbModel model;
    uint16_t port;
    int resets;
  };
  const Case cases[] = {{SbModel::kSb16, 0x220, 2},
                        {SbModel::kSbPro, 0x280, 8},
                        {SbModel::kSb1, 0x210, 1},
                        {SbModel::kNone, 0x220, 8}};
  for (const Case& c : cases) {
    Rig rig(Card(c.model, c.port));
    devices::SbAccess& sb = rig.program->sb_access();
    // Before any search the base port reads 220h.
    EXPECT_EQ(sb.BasePort(), 0x220);
    const bool found = sb.SbDetect();
    EXPECT_EQ(found, c.model != SbModel::kNone) << c.port;
    int resets = 0;
    for (const auto& w : rig.writes)
      resets += (w.port & 0x0F) == 6 && w.value == 1;
    EXPECT_EQ(resets, c.resets) << c.port;
    EXPECT_EQ(sb.BasePort(), found ? c.port : 0x280);
    // Found once, never searched again.
    rig.writes.clear();
    EXPECT_EQ(sb.SbDetect(), found);
    // A found card answers again without port traffic. A failed search repeats its resets, so the
    // writes are not empty.
    EXPECT_EQ(rig.writes.empty(), found);
  }
}

TEST(SbAccess, VersionAndClassOfEachModel) {
  struct Case {
    SbModel model;
    uint16_t version;
    bool high_speed, pro, sb16;
  };
  const Case cases[] = {{SbModel::kSb1, 0x0105, false, false, false},
                        {SbModel::kSb2, 0x0201, true, false, false},
                        {SbModel::kSbPro, 0x0302, true, true, false},
                        {SbModel::kSb16, 0x0405, true, false, true}};
  for (const Case& c : cases) {
    Rig rig(Card(c.model));
    devices::SbAccess& sb = rig.program->sb_access();
    sb.DspInit();
    EXPECT_EQ(sb.DspVersion, c.version);
    EXPECT_EQ(sb.HighSpeed, c.high_speed);
    EXPECT_EQ(sb.CheckSbPro(), c.pro);
    EXPECT_EQ(sb.CheckSb16(), c.sb16);
    EXPECT_TRUE(rig.pc().sound_blaster().speaker_on());
    // Mixer register 22h holds what it held before the test, whether the test held or not.
    std::vector<uint8_t> data_writes = Values(rig.WritesTo(0x225));
    // Without a mixer both checks probe and restore, giving two F3h/FFh pairs on 225h. With a
    // mixer, a single pair is written and the register keeps its model's value.
    if (c.pro || c.sb16) {
      EXPECT_EQ(rig.pc().sound_blaster().MixerRegister(0x22), c.sb16 ? 0xCC : 0x99);
      EXPECT_EQ(data_writes,
                (std::vector<uint8_t>{0xF3, static_cast<uint8_t>(c.sb16 ? 0xCC : 0x99)}));
    } else {
      // No mixer: the bus floats, so FFh is what was read and is written back.
      EXPECT_EQ(data_writes, (std::vector<uint8_t>{0xF3, 0xFF, 0xF3, 0xFF}));
    }
  }
  Rig sixteen(Card(SbModel::kSb16));
  devices::SbAccess& sb = sixteen.program->sb_access();
  ASSERT_TRUE(sb.CheckSb16());
  // The ID text is read from the card byte by byte until the read times out.
  sb.DspReadIdText();
  // The terminating zero is the last byte taken before the read times out.
  EXPECT_EQ(sb.DspIdText, std::string("HARPS & BELLS EMULATED SOUND BLASTER 16") + '\0');
}

TEST(SbAccess, BlockCommandsPerDspVersion) {
  struct Case {
    const char* what;
    SbModel model;
    bool stereo;
    std::vector<std::pair<uint16_t, bool>> blocks;  // frames, continuing
    std::vector<uint8_t> bytes;
  };
  // The 1.x card sends 14h and the length minus one for every block, and it starts no block of 9
  // frames. Later cards send the size command 48h (300 frames become 299 = 012Bh, sent as 2Bh
  // 01h), then 91h. The size is repeated only when it changes or a block is not continuing. The 16
  // in stereo uses C6h 20h with bytes minus one (10 stereo frames become 19), and 45h to continue.
  const Case cases[] = {
      {"1.x", SbModel::kSb1, false, {{10, true}, {10, true}}, {0x14, 9, 0, 0x14, 9, 0}},
      {"9 frames", SbModel::kSb1, false, {{9, true}}, {}},
      {"2.x",
       SbModel::kSb2,
       false,
       {{300, true}, {300, true}, {301, true}},
       {0x48, 0x2B, 0x01, 0x91, 0x91, 0x48, 0x2C, 0x01, 0x91}},
      {"pro stereo",
       SbModel::kSbPro,
       true,
       {{10, true}, {10, false}},
       {0x48, 19, 0, 0x91, 0x48, 19, 0, 0x91}},
      {"16 mono", SbModel::kSb16, false, {{10, true}, {10, true}}, {0x48, 9, 0, 0x91, 0x91}},
      {"16 stereo",
       SbModel::kSb16,
       true,
       {{10, true}, {10, true}, {12, true}},
       {0xC6, 0x20, 19, 0, 0x45, 0xC6, 0x20, 23, 0}},
  };
  for (const Case& c : cases) {
    Rig rig(Card(c.model));
    devices::SbAccess& sb = rig.program->sb_access();
    sb.CheckSbPro();
    sb.CheckSb16();
    sb.SbStereo = c.stereo;
    rig.writes.clear();
    for (const auto& [frames, continuing] : c.blocks)
      sb.StartDmaBlock(frames, continuing);
    EXPECT_EQ(Values(rig.WritesTo(0x22C)), c.bytes) << c.what;
  }
  // A time constant on the 16 is wrapped in DAh ... 45h.
  Rig rig(Card(SbModel::kSb16));
  devices::SbAccess& sb = rig.program->sb_access();
  sb.CheckSb16();
  sb.PendingTimeConstant = 206;
  rig.writes.clear();
  // The pending time constant is sent once, and the second flush adds no bytes.
  sb.FlushTimeConstant();
  sb.FlushTimeConstant();
  EXPECT_EQ(Values(rig.WritesTo(0x22C)), (std::vector<uint8_t>{0xDA, 0x40, 206, 0x45}));
}

// IRQ 7 is bit 7 of the master controller's mask at port 21h, and its vector is 8 + 7 = 0Fh.
// Unmasking clears only that bit, FFh to 7Fh, and writes no other port.
TEST(SbAccess, InterruptLineSevenAndTheDmaController) {
  Rig rig(Card(SbModel::kSb16));
  devices::SbAccess& sb = rig.program->sb_access();
  const platform::InterruptHandler before = rig.platform().GetVector(0x0F);
  const uint8_t slave_mask = rig.pc().interrupt_controllers().slave.Mask();
  rig.platform().PortOut(0x21, 0xFF);
  rig.writes.clear();
  sb.IrqUnmask(7);
  EXPECT_EQ(rig.pc().interrupt_controllers().master.Mask(), 0x7F);
  EXPECT_EQ(rig.pc().interrupt_controllers().slave.Mask(), slave_mask);
  for (const auto& w : rig.writes)
    EXPECT_EQ(w.port, 0x21);
  const platform::InterruptHandler mine{[](void*) {}, &rig};
  // SwapIrqVector installs the new handler and returns the one it replaced, so swapping back
  // restores the original.
  EXPECT_EQ(sb.SwapIrqVector(7, mine), before);
  EXPECT_EQ(rig.platform().GetVector(0x0F), mine);
  EXPECT_EQ(sb.SwapIrqVector(7, before), mine);
  sb.IrqMask(7);
  EXPECT_EQ(rig.pc().interrupt_controllers().master.Mask(), 0xFF);

  // Channel 1 programmed as the devices do; the count reads back through the flip-flop.
  sb.DmaProgram(1, devices::kDmaMode, 0x02, 0x3000, 3500);
  const machine::DmaControllers::Channel& ch = rig.pc().dma().channel(1);
  EXPECT_EQ(ch.mode, 0x59);
  EXPECT_EQ(ch.page, 0x02);
  EXPECT_EQ(ch.base_address, 0x3000);
  EXPECT_EQ(ch.base_count, 3499);
  EXPECT_FALSE(ch.masked);
  EXPECT_EQ(sb.DmaReadCount(), 3499);
  // The word channels take a word address: page 3, offset 8000h is word C000h of page 2.
  sb.DmaProgram(5, devices::kDmaMode, 0x03, 0x8000, 100);
  EXPECT_EQ(rig.pc().dma().channel(5).current_address, 0xC000);
  EXPECT_EQ(rig.pc().dma().channel(5).page, 0x02);
}

// Each result equals 1,000,000 divided by a whole number, truncated. For example, 12000 gives
// 1,000,000 / 83 = 12048, and the Pro's stereo 8000 gives 1,000,000 / 126 = 7936.
TEST(SbDevices, MenuRatesAndNearestRates) {
  const uint16_t menu[] = {8000, 10000, 12000, 14000, 16000, 18000, 20000};
  const uint16_t mono[] = {8000, 10000, 12048, 14084, 15873, 17857, 20000};
  const uint16_t pro_stereo[] = {7936, 10000, 11904, 13888, 16129, 17857, 20000};
  Rig rig(Card(SbModel::kSbPro));
  devices::SbDmaOutput& dma = rig.program->sound_blaster_devices().dma;
  devices::SbAccess& sb = rig.program->sb_access();
  ASSERT_TRUE(dma.DetectStereo());
  for (int i = 0; i < 7; ++i) {
    // SbStereo is set before each call so that each rate function runs in the mode it serves.
    sb.SbStereo = 0;
    EXPECT_EQ(dma.DmaNearestRateMono(menu[i]), mono[i]) << menu[i];
    sb.SbStereo = 1;
    EXPECT_EQ(dma.DmaNearestRateStereo(menu[i]), pro_stereo[i]) << menu[i];
  }
  sb.SbStereo = 0;
  // 3000 comes back as 4000, the lowest rate the mono path returns here.
  EXPECT_EQ(dma.DmaNearestRateMono(3000), 4000);
  Rig old(Card(SbModel::kSb1));
  devices::SbDmaOutput& old_dma = old.program->sound_blaster_devices().dma;
  ASSERT_TRUE(old_dma.DetectMono());
  EXPECT_FALSE(old_dma.DetectStereo());
  // The 1.x card gives 21739 = 1,000,000 / 46 for 22050, not the nearer 22222 = 1,000,000 / 45.
  EXPECT_EQ(old_dma.DmaNearestRateMono(22050), 21739);
}

TEST(SbDevices, ConversionsOfTheExampleFrames) {
  auto frame = [](std::initializer_list<std::pair<int, int16_t>> words) {
    output::SampleFrame f;
    for (const auto& [k, v] : words)
      f.Words[k] = v;
    return f;
  };
  output::SampleFrame full;
  for (int16_t& w : full.Words)
    w = 16129;
  const output::SampleFrame channel1 = frame({{0, 8192}});
  // P = 30000 (word 0), Q = 30000 (word 1).
  const output::SampleFrame both = frame({{0, 30000}, {1, 30000}});
  // Word 6 belongs to P and word 7 to Q, the other way round from the tick skeleton.
  const output::SampleFrame regrouped = frame({{6, 8192}});
  struct Case {
    const char* what;
    DmaConversion conversion;
    output::SampleFrame frame;
    DmaFrameBytes bytes;
  };
  const Case cases[] = {
      {"silence mono", DmaConversion::kMono, {}, {0x80, 0x80}},
      {"silence stereo", DmaConversion::kStereo, {}, {0x80, 0x80}},
      {"silence mild", DmaConversion::kMildMix, {}, {0x80, 0x80}},
      {"silence tough", DmaConversion::kToughMix, {}, {0x80, 0x80}},
      {"full words wrap", DmaConversion::kMono, full, {0x78, 0x80}},
      {"channel 1 stereo", DmaConversion::kStereo, channel1, {0x80, 0xC0}},
      {"channel 1 tough", DmaConversion::kToughMix, channel1, {0xA8, 0x98}},
      {"mild saturates", DmaConversion::kMildMix, both, {0xFF, 0xFF}},
      {"word 6 on P", DmaConversion::kStereo, regrouped, {0x80, 0xC0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(devices::ConvertDmaFrame(c.conversion, c.frame), c.bytes) << c.what;
}

// Port writes of the frame-per-tick devices: the direct-output command and sample per frame.
TEST(SbDevices, FramePerTickDevicesWriteEachFrame) {
  struct Case {
    const char* name;
    uint8_t dac;  // port 378h
    uint8_t dsp;  // the sample after 10h
  };
  // Only word 0 = 8192 (channel 1 alone).
  const Case cases[] = {{"SBlaster-Mono", 0, 0xA0},
                        {"DAC-SB", 0xC0, 0x80},
                        {"Mix-DAC-SB", 0xB0, 0x90},
                        {"Mix2-DAC-SB", 0xA8, 0x98}};
  // Each of the 30 frames makes the DSP direct-output command 10h plus a sample, so 60 bytes go to
  // 22Ch. 8192 alone gives A0h on the mono card. Idle ticks after the single block write nothing.
  for (const Case& c : cases) {
    Rig rig(Card(SbModel::kSb2));
    HandRing ring(rig.platform(), 30, 10000);
    ring.block_limit = 1;
    rig.Select(c.name);
    ASSERT_TRUE(rig.registry().CurrentDevice->Detect()) << c.name;
    rig.timer().SetPeriodicCallback([] {}, 150);
    rig.timer().SetStartRate(10000);
    rig.timer().StartOutput();
    EXPECT_TRUE(rig.pc().sound_blaster().speaker_on()) << c.name;
    ring.Render();
    for (int i = 0; i < 30; ++i)
      ring.block(0).Data[i] = output::SampleFrame{{8192}};
    rig.writes.clear();
    rig.timer().SetBlockProducer(ring.Producer());
    rig.Run(1193180 / 50);
    const std::vector<uint8_t> dsp = Values(rig.WritesTo(0x22C));
    ASSERT_EQ(dsp.size(), 60u) << c.name;
    for (size_t i = 0; i < dsp.size(); i += 2) {
      EXPECT_EQ(dsp[i], 0x10) << c.name;
      EXPECT_EQ(dsp[i + 1], c.dsp) << c.name;
    }
    const std::vector<uint8_t> dac = Values(rig.WritesTo(0x378));
    // Only the DAC-SB devices also write to 378h. A dac value of 0 marks the card-only device,
    // which writes no LPT byte.
    EXPECT_EQ(dac.size(), c.dac == 0 ? 0u : 30u) << c.name;
    for (const uint8_t v : dac)
      EXPECT_EQ(v, c.dac) << c.name;
    rig.timer().StopOutput();
    // Stopping turns the card's speaker off again.
    EXPECT_FALSE(rig.pc().sound_blaster().speaker_on()) << c.name;
  }
}

TEST(SbDevices, RingFillConvertsOnlyWhatFitsBeforeTheCard) {
  for (const int ahead : {100, 0}) {
    Rig rig(Card(SbModel::kSbPro));
    rig.Select("DMA-SB-Mono");
    devices::SbDmaOutput& dma = rig.program->sound_blaster_devices().dma;
    devices::SbAccess& sb = rig.program->sb_access();
    ASSERT_TRUE(sb.SbDetect());
    output::TimerService& timer = rig.timer();
    uint8_t* ring_bytes = rig.platform().Memory(timer.DmaBufferAddress());
    // The 55h marker shows which ring bytes the fill converted and which it left untouched.
    std::fill(ring_bytes, ring_bytes + output::kDmaBufferBytes, 0x55);
    // The card's next byte is `ahead` bytes past the write position at the buffer's start:
    // a count of 3499 - ahead (3499 when the two are equal).
    sb.DmaProgram(1, devices::kDmaMode, timer.DmaPage(), timer.DmaOffset(),
                  static_cast<uint16_t>(ahead == 0 ? 3500 : 3500 - ahead));
    timer.ResetDmaTrim();
    HandRing ring(rig.platform(), 301, 10000);  // 300 frames once the trim is taken
    ring.Render();
    timer.SetBlockProducer(ring.Producer());
    dma.DmaFill();
    EXPECT_EQ(dma.DmaPendingFrames, 300) << ahead;
    // With the card 100 bytes ahead, only the 100 bytes before it are converted. With the card at
    // the write position, all 300 frames fit. DmaPendingFrames counts 300 in both cases.
    const int converted = ahead == 0 ? 300 : ahead;
    EXPECT_EQ(timer.state().DmaPosition, timer.DmaBufferAddress() + converted) << ahead;
    for (int i = 0; i < converted; ++i) {
      ASSERT_EQ(ring_bytes[i], devices::ConvertDmaFrame(DmaConversion::kMono, ring.frames[i]).first)
          << ahead << " " << i;
    }
    // The byte just past the converted run still holds the 55h marker.
    EXPECT_EQ(ring_bytes[converted], 0x55) << ahead;
  }
}

// A DMA device started on hand-built blocks, as the player starts one.
struct DmaPlay {
  // Each block holds rate / 50 frames, so 10000 Hz gives 200 frames, or 1/50 s. Output starts with
  // a producer that returns nullptr, then the ring is rendered and its producer installed. The
  // constructor then idles up to 100 times until IdleFlag clears.
  DmaPlay(Rig& rig, const char* device, uint16_t rate = 10000)
      : rig(rig), ring(rig.platform(), static_cast<uint16_t>(rate / 50), rate) {
    rig.Select(device);
    rig.timer().SetPeriodicCallback(ring.Callback(), 150);
    rig.timer().SetBlockProducer([]() -> output::SampleBlock* { return nullptr; });
    rig.timer().SetStartRate(rate);
    rig.timer().StartOutput();
    ring.Render();
    rig.timer().SetBlockProducer(ring.Producer());
    for (int i = 0; i < 100 && rig.timer().state().IdleFlag != 0; ++i)
      rig.platform().Idle();
  }
  void Stop() {
    // The producer returns nullptr before StopOutput, so the stop sees no further block. The ring
    // is released only after output has stopped.
    rig.timer().SetBlockProducer([]() -> output::SampleBlock* { return nullptr; });
    rig.timer().StopOutput();
    ring.Release();
  }
  Rig& rig;
  HandRing ring;
};

TEST(SbDevices, StopWhileABlockPlaysReturnsAfterTheNextInterrupt) {
  Rig rig(Card(SbModel::kSbPro));
  DmaPlay play(rig, "DMA-SB-Stereo");
  rig.Run(1193180 / 3);
  ASSERT_TRUE(rig.pc().sound_blaster().dma_active());
  devices::SbDmaOutput& dma = rig.program->sound_blaster_devices().dma;
  const uint32_t interrupts = rig.pc().sound_blaster().interrupts_raised();
  const uint64_t called = rig.pc().Now();
  play.Stop();
  const uint64_t returned = rig.pc().Now();
  // StopRequest and StopAck both reach 1, showing the stop handshake completed before the call
  // returned.
  EXPECT_EQ(dma.StopRequest, 1);
  EXPECT_EQ(dma.StopAck, 1);
  EXPECT_GT(returned, called);
  // At most one timer tick of the callback rate; a DSP interrupt may answer first.
  EXPECT_LE(returned - called, 1193180u / 150 + 50);
  EXPECT_LE(rig.pc().sound_blaster().interrupts_raised(), interrupts + 1);
  EXPECT_FALSE(dma.SavedIrqVector.IsSet());
  EXPECT_EQ(rig.pc().interrupt_controllers().master.Mask() & 0x80, 0x80);
}

TEST(SbDevices, WatchdogRecoversALostInterruptWithinTwentyTicks) {
  for (const SbModel model : {SbModel::kSbPro, SbModel::kSb16}) {
    // The card is built with sb_dropped_interrupt set to 5. The Pro plays mono and the 16 plays
    // stereo.
    Rig rig(Card(model, 0x220, /*drop=*/5));
    DmaPlay play(rig, model == SbModel::kSb16 ? "DMA-SB-Stereo" : "DMA-SB-Mono");
    std::vector<uint64_t> dsp_writes;
    // Records the clock of every write to the DSP command port 22Ch for as long as dsp_log lives.
    const wiring::Subscription dsp_log =
        rig.pc().port_written.Subscribe([&](uint16_t port, uint8_t, uint64_t clocks) {
          if (port == 0x22C) dsp_writes.push_back(clocks);
        });
    rig.Run(2 * 1193180);
    const uint32_t raised = rig.pc().sound_blaster().interrupts_raised();
    EXPECT_GT(raised, 20u);  // a block a tick of 1/50 s goes on after the lost one
    // The longest silence of the DSP's command port is the lost interrupt's: within 20 ticks.
    uint64_t longest = 0;
    for (size_t i = 1; i < dsp_writes.size(); ++i)
      longest = std::max(longest, dsp_writes[i] - dsp_writes[i - 1]);
    // The longest gap must exceed 10 ticks of 1193180 / 150 clocks, so an interrupt really was
    // lost. It must also stay within 21 ticks, so the watchdog restarted the block.
    EXPECT_GT(longest, 10u * (1193180 / 150));
    EXPECT_LE(longest, 21u * (1193180 / 150));
    EXPECT_EQ(rig.timer().state().IdleFlag, 0);
    play.Stop();
  }
}

// Each round runs 97 clocks longer than the last, so the stops land at different points of a
// block. After every stop, vector 0Fh, the timer vector 8 and the free memory must match their
// values before the first start.
TEST(SbDevices, HundredStartsAndStopsLeaveVectorMasksAndHeapAsTheyWere) {
  for (const char* device :
       {"DMA-SB-Mono", "DMA-SB-Stereo", "Mix-DMA-SB-Stereo", "Mix2-DMA-SB-Stereo"}) {
    Rig rig(Card(SbModel::kSb16));
    const platform::InterruptHandler vector = rig.platform().GetVector(0x0F);
    const uint32_t free_bytes = rig.platform().MemAvail();
    const uint8_t master_mask = rig.pc().interrupt_controllers().master.Mask();
    const uint8_t slave_mask = rig.pc().interrupt_controllers().slave.Mask();
    for (int round = 0; round < 100; ++round) {
      DmaPlay play(rig, device);
      rig.Run(1193180 / 50 + round * 97);
      play.Stop();
      ASSERT_EQ(rig.platform().GetVector(0x0F), vector) << device << " " << round;
      ASSERT_EQ(rig.platform().GetVector(8), rig.bios_timer) << device << " " << round;
      // The stop masks line 7 and touches no other.
      ASSERT_EQ(rig.pc().interrupt_controllers().master.Mask(), master_mask | 0x80) << device;
      ASSERT_EQ(rig.pc().interrupt_controllers().slave.Mask(), slave_mask) << device;
      ASSERT_EQ(rig.platform().MemAvail(), free_bytes) << device << " " << round;
    }
  }
}

}  // namespace
