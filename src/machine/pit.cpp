#include "machine/pit.h"

#include "machine/event_queue.h"

namespace machine {

namespace {
uint32_t HighHalf(uint32_t count) {
  return (count + 1) / 2;
}
uint32_t LowHalf(uint32_t count) {
  return count / 2;
}
}  // namespace

Pit8254::Pit8254() {
  // The BIOS leaves channel 0 in mode 3 with the standard 65536 divisor, running since power-on.
  Channel& c0 = channels_[0];
  c0.mode = 3;
  c0.count = 65536;
  c0.counting = true;
  c0.start_clocks = 0;
  // Channel 2 is set up by the BIOS beep code in mode 3; its gate is off until port 61h opens it.
  channels_[2].gate = false;
}

void Pit8254::NotifyBefore(int index, uint64_t now_clocks) {
  if (before_change) before_change(index, now_clocks);
}

void Pit8254::NotifyEdge(int index, uint64_t now_clocks) {
  if (index == 0 && channel0_edge_changed) {
    channel0_edge_changed(NextRisingEdgeAfter(0, now_clocks));
  }
}

void Pit8254::WriteControl(uint8_t value, uint64_t now_clocks) {
  const int index = value >> 6;
  if (index == 3) return;  // read-back command: not used by the program
  const uint8_t access = (value >> 4) & 3;
  Settle(index, now_clocks);
  Channel& c = channels_[index];
  if (access == 0) {  // counter latch
    if (!c.latched) {
      c.latched = true;
      c.latched_value = CurrentCount(c, now_clocks);
      c.read_high_next = false;
    }
    return;
  }
  NotifyBefore(index, now_clocks);
  uint8_t mode = (value >> 1) & 7;
  if (mode > 5) mode -= 4;  // modes 6 and 7 are modes 2 and 3
  c.mode = mode;
  c.access = access;
  c.high_byte_next = (access == 2);
  c.counting = false;
  c.has_pending = false;
  c.latched = false;
  c.idle_level = (mode != 0);
  NotifyEdge(index, now_clocks);
}

void Pit8254::WriteCount(int index, uint8_t value, uint64_t now_clocks) {
  Channel& c = channels_[index];
  uint32_t count;
  if (c.access == 1) {
    count = value;
  } else if (c.access == 2) {
    count = static_cast<uint32_t>(value) << 8;
  } else if (!c.high_byte_next) {
    c.low_byte_written = value;
    c.high_byte_next = true;
    return;
  } else {
    count = c.low_byte_written | (static_cast<uint32_t>(value) << 8);
    c.high_byte_next = false;
  }
  if (count == 0) count = 65536;  // a count of 0 is the largest, in binary
  LoadCount(index, count, now_clocks);
}

void Pit8254::LoadCount(int index, uint32_t count, uint64_t now_clocks) {
  Settle(index, now_clocks);
  Channel& c = channels_[index];
  const bool periodic = (c.mode == 2 || c.mode == 3);
  if (periodic && c.counting && c.gate) {
    // The running period (or half-cycle) finishes with the old count.
    bool rising = false;
    const uint64_t at = (c.mode == 2) ? RegimeNextRise(c, now_clocks)
                                      : RegimeNextTransition(c, now_clocks, &rising);
    c.has_pending = true;
    c.pending_count = count;
    c.switch_clocks = at;
    c.switch_starts_high = (c.mode == 2) || rising;
    NotifyEdge(index, now_clocks);
    return;
  }
  NotifyBefore(index, now_clocks);
  c.count = count;
  c.counting = true;
  c.has_pending = false;
  c.start_clocks = now_clocks;
  c.starts_high = true;
  if (c.mode == 0 && !c.gate) c.paused_remaining_clocks = count;
  NotifyEdge(index, now_clocks);
}

void Pit8254::SetGate(int index, bool gate, uint64_t now_clocks) {
  Settle(index, now_clocks);
  Channel& c = channels_[index];
  if (c.gate == gate) return;
  NotifyBefore(index, now_clocks);
  if (c.mode == 0 && c.counting) {
    if (!gate) {
      const uint64_t end = c.start_clocks + c.count;
      c.paused_remaining_clocks = end > now_clocks ? end - now_clocks : 0;
    } else {
      // Counting resumes where it stopped: shift the regime so the end moves accordingly.
      c.start_clocks = now_clocks + c.paused_remaining_clocks - c.count;
    }
  } else if ((c.mode == 2 || c.mode == 3) && c.counting && gate) {
    // A rising gate reloads the count and starts a fresh period.
    if (c.has_pending) {
      c.count = c.pending_count;
      c.has_pending = false;
    }
    c.start_clocks = now_clocks;
    c.starts_high = true;
  }
  c.gate = gate;
  NotifyEdge(index, now_clocks);
}

void Pit8254::ApplySwitch(Channel& c) {
  c.count = c.pending_count;
  c.start_clocks = c.switch_clocks;
  c.starts_high = c.switch_starts_high;
  c.has_pending = false;
}

bool Pit8254::RegimeOutput(const Channel& c, uint64_t clocks) {
  if (!c.counting) return c.idle_level;
  if (c.mode == 0) {
    if (!c.gate) return c.paused_remaining_clocks == 0;
    if (clocks < c.start_clocks) return false;
    return clocks - c.start_clocks >= c.count;
  }
  if (!c.gate) return true;  // modes 2 and 3 hold the output high while the gate is low
  if (clocks < c.start_clocks) return true;
  const uint64_t position = (clocks - c.start_clocks) % c.count;
  if (c.mode == 2) return position != c.count - 1;
  if (c.starts_high) return position < HighHalf(c.count);
  return position >= LowHalf(c.count);
}

uint64_t Pit8254::RegimeNextRise(const Channel& c, uint64_t clocks) {
  if (!c.counting) return kNever;
  if (c.mode == 0) {
    if (!c.gate) return kNever;
    const uint64_t end = c.start_clocks + c.count;
    return end > clocks ? end : kNever;
  }
  if (!c.gate) return kNever;
  // Rising edges lie at first + k * count.
  const uint64_t first = c.start_clocks + (c.starts_high ? c.count : LowHalf(c.count));
  if (first > clocks) return first;
  const uint64_t periods = (clocks - first) / c.count + 1;
  return first + periods * c.count;
}

uint64_t Pit8254::RegimeNextTransition(const Channel& c, uint64_t clocks, bool* rising) {
  const uint64_t rise = RegimeNextRise(c, clocks);
  // In mode 3 a falling edge lies half a cycle before each rise.
  const uint64_t fall = (rise == kNever) ? kNever : rise - LowHalf(c.count);
  if (fall > clocks && fall < rise) {
    *rising = false;
    return fall;
  }
  *rising = true;
  return rise;
}

bool Pit8254::OutputAt(int index, uint64_t clocks) const {
  const Channel& c = channels_[index];
  if (c.has_pending && c.switch_clocks <= clocks) {
    Channel switched = c;
    ApplySwitch(switched);
    return RegimeOutput(switched, clocks);
  }
  return RegimeOutput(c, clocks);
}

uint64_t Pit8254::NextRisingEdgeAfter(int index, uint64_t clocks) const {
  // Without a waiting count the running regime answers; no copy is needed (every timer tick
  // asks this).
  if (!channels_[index].has_pending) return RegimeNextRise(channels_[index], clocks);
  Channel c = channels_[index];
  if (c.has_pending && c.switch_clocks <= clocks) ApplySwitch(c);
  const uint64_t rise = RegimeNextRise(c, clocks);
  if (!c.has_pending || c.switch_clocks >= rise) return rise;
  // The regime changes at a falling edge before that rise: the new one starts low.
  ApplySwitch(c);
  return RegimeNextRise(c, clocks);
}

namespace {
// The first instant after `clocks` of the series first, first + period, first + 2 period...
uint64_t NextInSeries(uint64_t first, uint64_t period, uint64_t clocks) {
  if (first > clocks) return first;
  return first + ((clocks - first) / period + 1) * period;
}
}  // namespace

uint64_t Pit8254::RegimeNextChange(const Channel& c, uint64_t clocks) {
  if (!c.counting || !c.gate) return kNever;
  if (c.mode == 0) {
    const uint64_t end = c.start_clocks + c.count;
    return end > clocks ? end : kNever;
  }
  // Each period has one low stretch; a count of 1 is always low in mode 2 and always high in
  // mode 3, so nothing changes.
  uint64_t low_from;
  uint64_t low_to;
  if (c.mode == 2) {
    if (c.count == 1) return kNever;
    low_from = c.count - 1;
    low_to = c.count;
  } else {
    if (LowHalf(c.count) == 0) return kNever;
    low_from = c.starts_high ? HighHalf(c.count) : 0;
    low_to = low_from + LowHalf(c.count);
  }
  // A regime that starts low falls next at the start of its second period.
  const uint64_t fall =
      NextInSeries(c.start_clocks + low_from + (low_from == 0 ? c.count : 0), c.count, clocks);
  const uint64_t rise = NextInSeries(c.start_clocks + low_to, c.count, clocks);
  return fall < rise ? fall : rise;
}

uint64_t Pit8254::NextOutputChangeAfter(int index, uint64_t clocks) const {
  if (!channels_[index].has_pending) return RegimeNextChange(channels_[index], clocks);
  Channel c = channels_[index];
  if (c.has_pending && c.switch_clocks <= clocks) ApplySwitch(c);
  const uint64_t change = RegimeNextChange(c, clocks);
  if (!c.has_pending || change < c.switch_clocks) return change;
  // The old regime runs until the switch; the new one takes over from there.
  const bool before = RegimeOutput(c, c.switch_clocks - 1);
  ApplySwitch(c);
  if (RegimeOutput(c, c.switch_clocks) != before) return c.switch_clocks;
  return RegimeNextChange(c, c.switch_clocks);
}

uint16_t Pit8254::CurrentCount(const Channel& c, uint64_t clocks) const {
  if (!c.counting || clocks < c.start_clocks) return static_cast<uint16_t>(c.count);
  const uint64_t elapsed = clocks - c.start_clocks;
  if (c.mode == 0) return static_cast<uint16_t>(c.count - elapsed);  // wraps past zero
  const uint64_t position = elapsed % c.count;
  if (c.mode == 2) return static_cast<uint16_t>(c.count - position);
  // Mode 3 counts down by two through each half.
  const uint64_t half = c.starts_high ? HighHalf(c.count) : LowHalf(c.count);
  const uint64_t into_half = position < half ? position : position - half;
  return static_cast<uint16_t>((c.count - 2 * into_half) & 0xFFFE);
}

uint8_t Pit8254::ReadCount(int index, uint64_t now_clocks) {
  Settle(index, now_clocks);
  Channel& c = channels_[index];
  const uint16_t value = c.latched ? c.latched_value : CurrentCount(c, now_clocks);
  uint8_t result;
  if (c.access == 1) {
    result = static_cast<uint8_t>(value);
    c.latched = false;
  } else if (c.access == 2) {
    result = static_cast<uint8_t>(value >> 8);
    c.latched = false;
  } else if (!c.read_high_next) {
    result = static_cast<uint8_t>(value);
    c.read_high_next = true;
  } else {
    result = static_cast<uint8_t>(value >> 8);
    c.read_high_next = false;
    c.latched = false;
  }
  return result;
}

}  // namespace machine
