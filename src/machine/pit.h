#pragma once
// Intel 8254 programmable interval timer: channels 0 and 2 in modes 0, 2 and 3, binary counts,
// access low-only, high-only and low-then-high. The output of each channel is a function of the
// virtual clock; nothing is stepped per input clock.
#include <cstdint>
#include <functional>

namespace machine {

class Pit8254 {
 public:
  struct Channel {
    uint8_t mode = 3;
    uint8_t access = 3;  // 1 low byte, 2 high byte, 3 low then high
    bool high_byte_next = false;
    uint8_t low_byte_written = 0;
    bool gate = true;
    bool counting = false;
    // Level while no count is loaded: low after a mode 0 control word, high otherwise.
    bool idle_level = true;
    // The running regime: count N started at start_clocks. In mode 3, starts_high tells which
    // half the regime begins with.
    uint32_t count = 65536;
    uint64_t start_clocks = 0;
    bool starts_high = true;
    // Mode 0: clocks still to count while the gate holds the channel.
    uint64_t paused_remaining_clocks = 0;
    // A count written while counting in modes 2 and 3 takes effect at the end of the current
    // period (mode 2) or half-cycle (mode 3).
    bool has_pending = false;
    uint32_t pending_count = 0;
    uint64_t switch_clocks = 0;
    bool switch_starts_high = true;
    // Counter latch.
    bool latched = false;
    uint16_t latched_value = 0;
    bool read_high_next = false;
  };

  // Called with the time of every change to a channel's output regime, before it applies, so a
  // listener can account for the old output up to that instant.
  std::function<void(int channel, uint64_t now_clocks)> before_change;
  // Called when channel 0's next rising edge time changes.
  std::function<void(uint64_t due_clocks)> channel0_edge_changed;

  Pit8254();

  void WriteControl(uint8_t value, uint64_t now_clocks);
  void WriteCount(int channel, uint8_t value, uint64_t now_clocks);
  uint8_t ReadCount(int channel, uint64_t now_clocks);
  void SetGate(int channel, bool gate, uint64_t now_clocks);

  bool OutputAt(int channel, uint64_t clocks) const;
  // The first rising edge of the channel's output strictly after `clocks`, or kNever.
  uint64_t NextRisingEdgeAfter(int channel, uint64_t clocks) const;
  // The same, asked at a rising edge of the output (a timer tick): a steady periodic regime
  // answers one period on, without dividing (inline: asked at every tick).
  uint64_t NextRisingEdgeAfterEdge(int channel, uint64_t edge_clocks) const {
    const Channel& c = channels_[channel];
    const bool steady = c.counting && c.gate && !c.has_pending && (c.mode == 2 || c.mode == 3);
    if (steady && edge_clocks >= c.start_clocks) return edge_clocks + c.count;
    return NextRisingEdgeAfter(channel, edge_clocks);
  }
  // The first instant strictly after `clocks` at which the channel's output level differs from
  // the level before it, or kNever while nothing changes it (the speaker integrates on this).
  uint64_t NextOutputChangeAfter(int channel, uint64_t clocks) const;
  const Channel& channel(int index) const { return channels_[index]; }

  // Brings the channel's regime up to `clocks` (applies a pending count whose time has come).
  void Settle(int channel, uint64_t clocks) {
    Channel& c = channels_[channel];
    if (c.has_pending && c.switch_clocks <= clocks) ApplySwitch(c);
  }

 private:
  static bool RegimeOutput(const Channel& c, uint64_t clocks);
  static uint64_t RegimeNextRise(const Channel& c, uint64_t clocks);
  static uint64_t RegimeNextTransition(const Channel& c, uint64_t clocks, bool* rising);
  static uint64_t RegimeNextChange(const Channel& c, uint64_t clocks);
  static void ApplySwitch(Channel& c);
  void LoadCount(int index, uint32_t count, uint64_t now_clocks);
  void NotifyBefore(int index, uint64_t now_clocks);
  void NotifyEdge(int index, uint64_t now_clocks);
  uint16_t CurrentCount(const Channel& c, uint64_t clocks) const;

  Channel channels_[3];
};

}  // namespace machine
