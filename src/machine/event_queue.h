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
  void Schedule(EventSlot slot, uint64_t due_clocks);
  uint64_t DueClocks(EventSlot slot) const { return slots_[Index(slot)].due_clocks; }
  uint64_t NextDueClocks() const { return next_due_clocks_; }

  // Runs every event due at or before now_clocks, earliest first. Returns true if any ran.
  bool RunDue(uint64_t now_clocks);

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
};

}  // namespace machine
