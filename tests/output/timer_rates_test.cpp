// Timer rounding, timer programming and the callback timing derived from them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "output/output_rig.h"

namespace {

using output::TimerService;
using output_rig::Rig;

TEST(TimerRates, TheSevenConfigurableRates) {
  Rig rig;
  struct Case {
    uint16_t requested, actual, divisor;
  };
  const Case cases[] = {{8000, 8007, 149},  {10000, 10026, 119}, {12000, 12052, 99},
                        {14000, 14037, 85}, {16000, 15909, 75},  {18000, 18078, 66},
                        {20000, 19886, 60}};
  for (const Case& c : cases) {
    rig.timer().SetTimerRate(c.requested);
    EXPECT_EQ(rig.timer().state().ActualRate, c.actual) << c.requested;
    EXPECT_EQ(rig.timer().state().PitDivisor, c.divisor) << c.requested;
    EXPECT_EQ(TimerService::NearestTimerRate(c.requested), c.actual) << c.requested;
  }
}

TEST(TimerRates, NearestTimerRateEdgeCases) {
  struct Case {
    uint16_t requested, nearest;
  };
  const Case cases[] = {
      {16000, 15909},                         // 91 Hz off; divisor 74 would give 16124, 124 Hz off
      {1000, 1000},   {0, 88},      {1, 88},  // PIT clock div 1 is cut to 16 bits
      {150, 150},     {9900, 9860}, {15800, 15699}, {10000, 10026},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimerService::NearestTimerRate(c.requested), c.nearest) << c.requested;
  }
}

TEST(TimerRates, EveryRateInTheUsableRangeGetsTheClosestDivisor) {
  constexpr int64_t kClock = 1193180;
  for (int64_t rate = 19; rate <= 62798; ++rate) {
    const int64_t got = TimerService::NearestTimerRate(static_cast<uint16_t>(rate));
    // No divisor near the exact one plays a rate closer to the request (ties go upwards).
    const int64_t exact = kClock / rate;
    for (int64_t d = std::max<int64_t>(1, exact - 2); d <= exact + 2; ++d) {
      const int64_t candidate = kClock / d;
      const int64_t better =
          std::llabs(candidate - rate) < std::llabs(got - rate) ||
          (std::llabs(candidate - rate) == std::llabs(got - rate) && candidate > got);
      ASSERT_FALSE(better) << "rate " << rate << " got " << got << " divisor " << d << " gives "
                           << candidate;
    }
  }
}

TEST(TimerRates, CallbackRatios) {
  Rig rig;
  struct Case {
    uint16_t rate;
    uint16_t hz;
    uint8_t callback_hz;
    uint16_t ticks, countdown, clocks;
  };
  const Case cases[] = {
      {16000, 150, 150, 106, 1, 7950},
      {8000, 150, 150, 53, 1, 7897},
      {20000, 150, 150, 132, 1, 7920},
      {16000, 0, 0, 0, 0, 75},  // no callback timing: the countdown wraps
      {1000, 255, 255, 3, 1, 3579},
      {150, 150, 150, 1, 1, 7954},      // the idle rate: a callback on every tick
      {100, 150, 150, 1, 1, 11931},     // fewer ticks than callbacks: still at least one
      {16000, 406, 150, 106, 1, 7950},  // only the low 8 bits of the rate count
  };
  for (const Case& c : cases) {
    rig.timer().SetTimerRate(c.rate);
    rig.timer().SetPeriodicCallback([] {}, c.hz);
    EXPECT_EQ(rig.timer().state().CallbackHz, c.callback_hz) << c.rate << "/" << c.hz;
    EXPECT_EQ(rig.timer().state().TicksPerCallback, c.ticks) << c.rate << "/" << c.hz;
    EXPECT_EQ(rig.timer().state().CallbackCountdown, c.countdown) << c.rate << "/" << c.hz;
    EXPECT_EQ(rig.timer().state().ClocksPerCallback, c.clocks) << c.rate << "/" << c.hz;
  }
}

TEST(TimerRates, SetPeriodicCallbackKeepsTheInterruptFlagAsItWas) {
  Rig rig;
  rig.platform().DisableInterrupts();
  rig.timer().SetPeriodicCallback([] {}, 150);
  EXPECT_FALSE(rig.platform().InterruptsEnabled());
  rig.platform().EnableInterrupts();
  rig.timer().SetPeriodicCallback([] {}, 150);
  EXPECT_TRUE(rig.platform().InterruptsEnabled());
}

TEST(TimerRates, HookingTwiceOnlyReprogramsTheTimer) {
  Rig rig;
  rig.Select("DAC-Mono");
  rig.platform().DisableInterrupts();
  rig.timer().SetTimerRate(16000);
  rig.timer().HookTimer();
  const platform::InterruptHandler hooked = rig.platform().GetVector(8);
  EXPECT_NE(hooked, rig.bios_timer);
  EXPECT_EQ(rig.timer().state().SavedTimerVector, rig.bios_timer);
  rig.timer().SetTimerRate(8000);
  rig.timer().HookTimer();
  EXPECT_EQ(rig.platform().GetVector(8), hooked);
  // The chain target is still the handler found at the first hook, not our own.
  EXPECT_EQ(rig.timer().state().SavedTimerVector, rig.bios_timer);
  EXPECT_EQ(rig.pc().pit().channel(0).mode, 3);
  std::vector<uint8_t> bytes;
  for (const auto& w : rig.writes)
    bytes.push_back(w.value);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x36, 75, 0, 0x36, 149, 0}));
  rig.timer().UnhookTimer();
  rig.timer().UnhookTimer();  // nothing hooked: nothing happens
  EXPECT_EQ(rig.platform().GetVector(8), rig.bios_timer);
  EXPECT_EQ(rig.writes.size(), 9u);
  rig.platform().EnableInterrupts();
}

}  // namespace
