// The device registry: start order, name lookup, selection around running output, messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/lpt_dac.h"
#include "output/output_rig.h"

namespace {

using output_rig::Rig;

// The devices are registered with Speaker first and AdLib last, and each registration puts its
// device at the head of DeviceList. Walking Next() from the head therefore yields the reverse
// order, while CurrentDevice stays on the first device registered.
TEST(Registry, StartOrderGivesTheListMostRecentFirstWithSpeakerCurrent) {
  Rig rig;
  struct Entry {
    std::string name;
    bool is_dma;
    uint16_t message;
  };
  const std::vector<Entry> expected = {
      {"AdLib", false, 0x240},
      {"DAC-SB", false, 0x210},
      {"Mix-DAC-SB", false, 0x211},
      {"Mix2-DAC-SB", false, 0x212},
      {"DAC-Mono", false, 0x230},
      {"DAC-Stereo", false, 0x231},
      {"Mix-DAC-Stereo", false, 0x232},
      {"Mix2-DAC-Stereo", false, 0x233},
      {"SBlaster-Mono", false, 0x220},
      {"DMA-SB-Mono", true, 0x221},
      {"DMA-SB-Stereo", true, 0x222},
      {"Mix-DMA-SB-Stereo", true, 0x223},
      {"Mix2-DMA-SB-Stereo", true, 0x224},
      {"Speaker", false, 0x200},
  };
  // i counts the records visited. The ASSERT_LT inside the loop stops before expected is indexed
  // past its end if the list is too long, and the check after the loop catches a list that is too
  // short.
  size_t i = 0;
  for (output::OutputDevice* d = rig.registry().DeviceList; d != nullptr; d = d->Next(), ++i) {
    ASSERT_LT(i, expected.size());
    EXPECT_EQ(d->Name(), expected[i].name);
    EXPECT_EQ(d->IsDma(), expected[i].is_dma) << d->Name();
    EXPECT_EQ(d->InfoMessage(), expected[i].message) << d->Name();
  }
  EXPECT_EQ(i, expected.size());
  EXPECT_EQ(rig.registry().DeviceCount, 14);
  ASSERT_NE(rig.registry().CurrentDevice, nullptr);
  EXPECT_EQ(rig.registry().CurrentDevice->Name(), "Speaker");
  // Registration touches no hardware.
  EXPECT_TRUE(rig.writes.empty());
  // Vector 8 still holds the handler captured in the Rig constructor, so registering did not hook
  // the timer.
  EXPECT_EQ(rig.platform().GetVector(8), rig.bios_timer);
}

// FindDevice returns the first record in list order whose name starts with the text. An empty text
// therefore gives the head, AdLib, and "Mix" gives Mix-DAC-SB because it comes before the other
// Mix names. Any text longer than a name finds nothing.
TEST(Registry, FindDeviceMatchesACaseInsensitivePrefixInListOrder) {
  Rig rig;
  struct Case {
    std::string text;
    const char* found;  // nullptr: no record
  };
  const Case cases[] = {
      {"", "AdLib"},
      {"DAC", "DAC-SB"},
      {"dac-m", "DAC-Mono"},
      {"speaker", "Speaker"},
      {"SPEAKER", "Speaker"},
      {"Speakers", nullptr},
      {"Adlib", "AdLib"},
      {"mix2-dac-stereo", "Mix2-DAC-Stereo"},
      {"Mix", "Mix-DAC-SB"},
      {"DMA", "DMA-SB-Mono"},
      {"Mix2-DMA-SB-Stereo", "Mix2-DMA-SB-Stereo"},
      {"Mix2-DMA-SB-Stereo-", nullptr},
      {std::string(21, 'M'), nullptr},
      {"Mix2-DMA-SB-Stereo12", nullptr},
      {"GUS", nullptr},
      {"{dlib", nullptr},  // only a to z change case
  };
  for (const Case& c : cases) {
    const output::OutputDevice* device = rig.registry().FindDevice(c.text);
    if (c.found == nullptr) {
      EXPECT_EQ(device, nullptr) << c.text;
    } else {
      ASSERT_NE(device, nullptr) << c.text;
      EXPECT_EQ(device->Name(), c.found) << c.text;
    }
  }
  // Every full name, in either case, finds exactly its own record.
  for (output::OutputDevice* d = rig.registry().DeviceList; d != nullptr; d = d->Next()) {
    std::string lower = d->Name();
    for (char& ch : lower)
      ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // This can hold only because no full name is a prefix of a record that comes earlier in the
    // list.
    EXPECT_EQ(rig.registry().FindDevice(lower), d) << lower;
  }
}

// A bare registry and timer are built without a Program, so that registration can be seen from an
// empty list.
TEST(Registry, FirstRegisteredBecomesCurrentAndNilSelectionIsIgnored) {
  testing_support::TestPc t;
  output::DeviceRegistry registry;
  output::TimerService timer(*t.platform, registry);
  devices::LptDacDevice<devices::LptMix::kMono> first("First", 1, *t.platform, timer);
  devices::LptDacDevice<devices::LptMix::kMono> second("Second", 2, *t.platform, timer);
  EXPECT_EQ(registry.CurrentDevice, nullptr);
  registry.RegisterDevice(first);
  registry.RegisterDevice(second);
  ASSERT_NE(registry.CurrentDevice, nullptr);
  EXPECT_EQ(registry.CurrentDevice->Name(), "First");
  EXPECT_EQ(registry.DeviceList->Name(), "Second");
  // The empty prefix matches the head, which is the device registered last.
  EXPECT_EQ(registry.FindDevice("")->Name(), "Second");
  registry.SelectDevice(nullptr);
  EXPECT_EQ(registry.CurrentDevice->Name(), "First");
}

// The ring uses 50 frames a block at 10000 Hz. The callback and device are set before StartOutput,
// and the blocks are rendered before the producer is installed, so the first request already finds
// full blocks.
TEST(Registry, SelectingWhileRunningStopsAndStartsAgainWithAnEmptyQueue) {
  Rig rig;
  output_rig::HandRing ring(rig.platform(), 50, 10000);
  rig.timer().SetPeriodicCallback(ring.Callback(), 150);
  rig.Select("DAC-Mono");
  rig.timer().SetStartRate(10000);
  rig.timer().StartOutput();
  ring.Render();
  rig.timer().SetBlockProducer(ring.Producer());
  rig.Run(2000);
  ASSERT_NE(rig.timer().state().PlayingBlock, nullptr);
  const platform::InterruptHandler mono_handler = rig.platform().GetVector(8);
  EXPECT_NE(mono_handler, rig.bios_timer);

  // The same device again: stopped and started, the queue dropped, the hook its own again.
  rig.writes.clear();
  // Here the current device is selected again while output runs.
  rig.registry().SelectDevice(rig.registry().CurrentDevice);
  EXPECT_EQ(rig.timer().state().PlayingBlock, nullptr);
  EXPECT_EQ(rig.timer().state().QueuedBlock, nullptr);
  EXPECT_EQ(rig.timer().state().Running, 1);
  EXPECT_EQ(rig.platform().GetVector(8), mono_handler);
  EXPECT_EQ(rig.timer().state().SavedTimerVector, rig.bios_timer);
  // The restart unhooks (standard divisor) and hooks again (the sample rate's divisor).
  std::vector<uint8_t> timer_bytes;
  for (const auto& w : rig.writes) {
    if (w.port == 0x40 || w.port == 0x43) timer_bytes.push_back(w.value);
  }
  // Each hook writes control byte 0x36 followed by the divisor's low and high bytes. Divisor 0
  // stands for 65536, the standard rate. 119 is 1193180 / 10000 rounded to the nearest divisor,
  // which plays at 10026 Hz.
  EXPECT_EQ(timer_bytes, (std::vector<uint8_t>{0x36, 0, 0, 0x36, 119, 0}));

  // Another device while running: its handler replaces the old one, the chain target stays.
  rig.Select("DAC-Stereo");
  EXPECT_EQ(rig.registry().CurrentDevice->Name(), "DAC-Stereo");
  EXPECT_NE(rig.platform().GetVector(8), mono_handler);
  EXPECT_NE(rig.platform().GetVector(8), rig.bios_timer);
  EXPECT_EQ(rig.timer().state().SavedTimerVector, rig.bios_timer);
  // Stopping puts back the vector that was saved at the first hook.
  rig.timer().StopOutput();
  EXPECT_EQ(rig.platform().GetVector(8), rig.bios_timer);
}

TEST(Registry, SelectingWhileStoppedOnlyChangesTheCurrentDevice) {
  Rig rig;
  rig.Select("Mix-DAC-Stereo");
  EXPECT_EQ(rig.registry().CurrentDevice->Name(), "Mix-DAC-Stereo");
  EXPECT_EQ(rig.timer().state().Running, 0);
  EXPECT_TRUE(rig.writes.empty());
}

// 0x230 is DAC-Mono's message code from the start-order table. Its text is empty until the
// Messages map gets an entry, and it is cut to 50 characters.
TEST(Registry, InfoTextsComeFromTheMessageListCutTo50Characters) {
  Rig rig;
  output::OutputDevice* mono = rig.registry().FindDevice("DAC-Mono");
  EXPECT_EQ(rig.registry().DeviceMessage(0x230), "");
  EXPECT_EQ(mono->Info(), "");
  rig.registry().Messages[0x230] = std::string(60, 'x');
  EXPECT_EQ(mono->Info(), std::string(50, 'x'));
  // Setting 0x230 leaves DAC-Stereo's code 0x231 untouched.
  EXPECT_EQ(rig.registry().DeviceMessage(0x231), "");
}

}  // namespace
