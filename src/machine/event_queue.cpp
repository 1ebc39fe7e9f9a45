#include "machine/event_queue.h"

namespace machine {

void EventQueue::Bind(EventSlot slot, Callback callback, void* context) {
  Slot& entry = slots_[Index(slot)];
  entry.callback = callback;
  entry.context = context;
}

void EventQueue::RecomputeNext() {
  uint64_t next = kNever;
  size_t next_slot = 0;
  for (size_t index = 0; index < slots_.size(); ++index) {
    if (slots_[index].due_clocks < next) {
      next = slots_[index].due_clocks;
      next_slot = index;
    }
  }
  next_due_clocks_ = next;
  next_slot_ = next_slot;
}

void EventQueue::RunDue(uint64_t now_clocks) {
  while (next_due_clocks_ <= now_clocks) {
    Slot& entry = slots_[next_slot_];
    const uint64_t due = entry.due_clocks;
    entry.due_clocks = kNever;
    RecomputeNext();
    // The callback usually schedules the slot's next edge.
    entry.callback(entry.context, due);
  }
}

}  // namespace machine
