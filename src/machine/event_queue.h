#pragma once
// Scheduled chip events on the virtual clock. The emulated board has only a handful of chips
// that need timed edges, so each owns one fixed slot; finding the next due event is a short scan
// that stays cheap at tens of thousands of events per emulated second.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace machine {

inline constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

enum class EventSlot : uint8_t {
  kTimerChannel0,
  kKeyboardScript,
  kVgaRetrace,
  kSoundBlaster,
  kCount
};

class EventQueue {
 public:
  using Callback = void (*)(void* context, uint64_t due_clocks);

  void Bind(EventSlot slot, Callback callback, void* context);
  // Inline: the timer reschedules its slot at every edge.
  void Schedule(EventSlot slot, uint64_t due_clocks) {
    const size_t index = Index(slot);
    Slot& entry = slots_[index];
    entry.due_clocks = due_clocks;
    // Equal times run in slot order, so the front is the lowest slot among the earliest.
    if (due_clocks < next_due_clocks_ || (due_clocks == next_due_clocks_ && index < next_slot_)) {
      next_due_clocks_ = due_clocks;
      next_slot_ = index;
    } else if (index == next_slot_) {
      // Only the front moving away needs the full scan.
      RecomputeNext();
    }
  }
  uint64_t DueClocks(EventSlot slot) const { return slots_[Index(slot)].due_clocks; }
  uint64_t NextDueClocks() const { return next_due_clocks_; }

  // Runs every event due at or before now_clocks, earliest first.
  void RunDue(uint64_t now_clocks);

 private:
  struct Slot {
    uint64_t due_clocks = kNever;
    Callback callback = nullptr;
    void* context = nullptr;
  };
  static size_t Index(EventSlot slot) { return static_cast<size_t>(slot); }
  void RecomputeNext();

  std::array<Slot, static_cast<size_t>(EventSlot::kCount)> slots_{};
  uint64_t next_due_clocks_ = kNever;
  // The slot due at next_due_clocks_ (meaningless while nothing is scheduled).
  size_t next_slot_ = 0;
};

}  // namespace machine
