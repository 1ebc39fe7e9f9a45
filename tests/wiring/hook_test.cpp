// Hooks: every listener hears each event in the order it subscribed, and a listener is gone once
// its subscription is.
#include "wiring/hook.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

TEST(Hook, EveryListenerHearsEachEventInSubscriptionOrder) {
  wiring::Hook<int> hook;
  std::vector<std::string> heard;
  wiring::Subscription a = hook.Subscribe([&](int v) { heard.push_back("a" + std::to_string(v)); });
  wiring::Subscription b = hook.Subscribe([&](int v) { heard.push_back("b" + std::to_string(v)); });
  hook.Raise(1);
  hook.Raise(2);
  EXPECT_EQ(heard, (std::vector<std::string>{"a1", "b1", "a2", "b2"}));
}

TEST(Hook, AListenerLeavesWithItsSubscription) {
  wiring::Hook<> hook;
  int first = 0;
  int second = 0;
  wiring::Subscription kept = hook.Subscribe([&] { ++first; });
  {
    wiring::Subscription gone = hook.Subscribe([&] { ++second; });
    hook.Raise();
  }
  hook.Raise();
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 1);

  // Moved, the subscription keeps its listener; reset, it takes it off.
  wiring::Subscription moved = std::move(kept);
  kept.Reset();
  hook.Raise();
  EXPECT_EQ(first, 3);
  moved.Reset();
  hook.Raise();
  EXPECT_EQ(first, 3);
  EXPECT_TRUE(hook.empty());
}

TEST(Hook, ListenersMayLeaveOrJoinWhileAnEventIsRaised) {
  wiring::Hook<> hook;
  std::vector<std::string> heard;
  wiring::Subscription later;
  wiring::Subscription second;
  wiring::Subscription first = hook.Subscribe([&] {
    heard.push_back("first");
    second.Reset();  // taken off before its turn: not called now
    if (!later.active()) later = hook.Subscribe([&] { heard.push_back("later"); });
  });
  second = hook.Subscribe([&] { heard.push_back("second"); });
  hook.Raise();
  hook.Raise();
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "first", "later"}));
}

TEST(Hook, ASubscriptionMayOutliveItsHook) {
  wiring::Subscription subscription;
  {
    auto hook = std::make_unique<wiring::Hook<>>();
    subscription = hook->Subscribe([] {});
  }
  subscription.Reset();  // reaches no freed hook (AddressSanitizer would say so)
  EXPECT_FALSE(subscription.active());
}

}  // namespace
