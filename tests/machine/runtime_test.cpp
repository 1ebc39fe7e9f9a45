// The runtime's services: program exit with its exit chain, the keyboard, the text screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

using testing_support::TestPc;

TEST(Runtime, ExitChainRunsMostRecentFirstThenRestoresSavedVectors) {
  TestPc t;
  auto& p = *t.platform;
  std::vector<std::string> order;
  struct Nop {
    void Run() {}
  } nop;
  const platform::InterruptHandler original = p.GetVector(0x23);
  const int code = platform::RunProgram(p, [&] {
    p.AddExitProcedure([&] { order.push_back("console"); });
    p.AddExitProcedure([&] { order.push_back("last"); });
    p.SetVector(0x23, platform::MakeHandler<&Nop::Run>(&nop));
    p.Halt(3);
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(order, (std::vector<std::string>{"last", "console"}));
  EXPECT_EQ(p.GetVector(0x23), original);
}

TEST(Runtime, ReturningFromMainExitsWithZero) {
  TestPc t;
  EXPECT_EQ(platform::RunProgram(*t.platform, [] {}), 0);
}

TEST(Runtime, ExtendedKeysReadAsZeroThenScanCode) {
  TestPc t;
  t.pc->PushKey({0, 0x48});  // up arrow
  t.pc->PushKey({'\r', 0x1C});
  auto& p = *t.platform;
  EXPECT_TRUE(p.KeyPressed());
  EXPECT_EQ(p.ReadKey(), 0);
  EXPECT_TRUE(p.KeyPressed());
  EXPECT_EQ(p.ReadKey(), 0x48);
  EXPECT_EQ(p.ReadKey(), '\r');
  EXPECT_FALSE(p.KeyPressed());
}

TEST(Runtime, WaitingForAKeyLetsTheClockRun) {
  TestPc t;
  int polls = 0;
  const wiring::Subscription script = t.pc->waiting_for_key.Subscribe([&] {
    if (++polls == 5) t.pc->PushKey({'x', 0x2D});
  });
  const uint64_t before = t.pc->Now();
  EXPECT_EQ(t.platform->ReadKey(), 'x');
  EXPECT_GT(t.pc->Now(), before);  // four timer ticks went by
}

TEST(Runtime, TextGoesToVideoMemoryWithTheChosenColours) {
  TestPc t;
  auto& p = *t.platform;
  p.SetVideoMode(3);
  p.TextColor(14);
  p.TextBackground(1);
  p.GotoXY(10, 3);
  p.Write("Hi");
  const uint8_t* cell = p.Memory(0xB8000 + (2 * 80 + 9) * 2);
  EXPECT_EQ(cell[0], 'H');
  EXPECT_EQ(cell[1], 0x1E);
  EXPECT_EQ(cell[2], 'i');
  p.WriteLine();
  p.Write("\aX");  // the bell draws nothing
  EXPECT_EQ(t.pc->console().CharacterAt(1, 4), 'X');
}

}  // namespace
