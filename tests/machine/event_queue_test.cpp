#include "machine/event_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using machine::EventQueue;
using machine::EventSlot;

// Logs each event as "slot@clocks"; the timer slot reschedules itself `period` later while
// `repeats` lasts.
struct Log {
  struct Context {
    Log* log;
    EventSlot slot;
  };
  EventQueue queue;
  std::vector<std::string> ran;
  uint64_t period = 0;
  int repeats = 0;
  Context contexts[4] = {{this, EventSlot::kTimerChannel0},
                         {this, EventSlot::kKeyboardScript},
                         {this, EventSlot::kVgaRetrace},
                         {this, EventSlot::kSoundBlaster}};

  Log() {
    for (Context& context : contexts)
      queue.Bind(context.slot, &Log::OnDue, &context);
  }
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;
  static void OnDue(void* context, uint64_t due) {
    auto* c = static_cast<Context*>(context);
    c->log->ran.push_back(std::to_string(static_cast<int>(c->slot)) + "@" + std::to_string(due));
    if (c->slot == EventSlot::kTimerChannel0 && c->log->repeats-- > 0)
      c->log->queue.Schedule(c->slot, due + c->log->period);
  }
};

TEST(EventQueue, RunsEventsInTimeOrderAndEqualTimesInSlotOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<EventSlot, uint64_t>> schedules;
    uint64_t run_to;
    std::vector<std::string> expected;
    uint64_t next_after;
  };
  const Case cases[] = {
      {"equal times run in slot order, whatever order they were scheduled in",
       {{EventSlot::kSoundBlaster, 10},
        {EventSlot::kVgaRetrace, 10},
        {EventSlot::kTimerChannel0, 10}},
       10,
       {"0@10", "2@10", "3@10"},
       machine::kNever},
      {"the front moved later gives way to the next earliest",
       {{EventSlot::kTimerChannel0, 5},
        {EventSlot::kVgaRetrace, 8},
        {EventSlot::kTimerChannel0, 9}},
       20,
       {"2@8", "0@9"},
       machine::kNever},
      {"the front moved later onto another slot's time runs after the lower slot",
       {{EventSlot::kVgaRetrace, 7}, {EventSlot::kSoundBlaster, 8}, {EventSlot::kVgaRetrace, 8}},
       8,
       {"2@8", "3@8"},
       machine::kNever},
      {"a slot scheduled ahead of the front runs first; later events wait",
       {{EventSlot::kVgaRetrace, 7},
        {EventSlot::kSoundBlaster, 3},
        {EventSlot::kKeyboardScript, 30}},
       10,
       {"3@3", "2@7"},
       30},
      {"a slot that is not the front moved away leaves the front alone",
       {{EventSlot::kKeyboardScript, 4}, {EventSlot::kVgaRetrace, 4}, {EventSlot::kVgaRetrace, 50}},
       10,
       {"1@4"},
       50},
      {"a slot taken off the queue does not run",
       {{EventSlot::kVgaRetrace, 4}, {EventSlot::kVgaRetrace, machine::kNever}},
       100,
       {},
       machine::kNever},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Log log;
    for (const auto& [slot, due] : c.schedules)
      log.queue.Schedule(slot, due);
    log.queue.RunDue(c.run_to);
    EXPECT_EQ(log.ran, c.expected);
    EXPECT_EQ(log.queue.NextDueClocks(), c.next_after);
  }
}

TEST(EventQueue, AnEventThatReschedulesItselfRunsAgainWithinTheSameCall) {
  Log log;
  log.period = 4;
  log.repeats = 3;
  log.queue.Schedule(EventSlot::kTimerChannel0, 2);
  log.queue.Schedule(EventSlot::kVgaRetrace, 6);
  log.queue.RunDue(10);
  // The timer at 6 comes before the retrace at 6: the lower slot first.
  EXPECT_EQ(log.ran, (std::vector<std::string>{"0@2", "0@6", "2@6", "0@10"}));
  EXPECT_EQ(log.queue.NextDueClocks(), 14u);
  EXPECT_EQ(log.queue.DueClocks(EventSlot::kTimerChannel0), 14u);
}

}  // namespace
