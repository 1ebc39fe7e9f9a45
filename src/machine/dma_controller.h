#pragma once
// The AT's two Intel 8237A DMA controllers with their page registers: the first moves bytes on
// channels 0-3 (ports 00h-0Fh), the second words on channels 5-7 (ports C0h-DEh, every second
// port), with channel 4 cascading the first. A device asks for transfers on its channel; each
// one reads or writes memory at the current address, steps the address and counts down, and at
// terminal count reloads (auto-initialise) or masks the channel.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace machine {

class DmaControllers {
 public:
  struct Channel {
    uint16_t base_address = 0;
    uint16_t base_count = 0;
    uint16_t current_address = 0;
    uint16_t current_count = 0;
    uint8_t mode = 0;
    uint8_t page = 0;
    bool masked = true;
  };

  // `memory` is the whole physical address space the controllers reach.
  DmaControllers(uint8_t* memory, uint32_t memory_bytes);
  DmaControllers(const DmaControllers&) = delete;
  DmaControllers& operator=(const DmaControllers&) = delete;

  static bool Handles(uint16_t port) {
    return port <= 0x0F || (port >= 0x80 && port <= 0x8F) || (port >= 0xC0 && port <= 0xDF);
  }
  void Write(uint16_t port, uint8_t value);
  uint8_t Read(uint16_t port);

  // Up to `count` transfers on `channel` into or out of `data` (bytes on channels 0-3, words
  // low byte first on 5-7), as the channel's mode says: a read transfer copies memory to
  // `data`, a write transfer `data` to memory. Stops early when the channel is or becomes
  // masked; returns the transfers done.
  size_t Transfer(int channel, uint8_t* data, size_t count);

  const Channel& channel(int number) const { return channels_[number]; }

  // Runs before any register access, so a device can first take the transfers due by then.
  std::function<void()> before_access;

 private:
  struct Controller {
    bool flip_flop_high = false;
    uint8_t command = 0;
    uint8_t status = 0;
    uint8_t request = 0;
  };

  // `reg` numbers the controller's sixteen registers as ports 00h-0Fh do on the first.
  void WriteController(int controller, int reg, uint8_t value);
  uint8_t ReadController(int controller, int reg);
  void WriteAddressOrCount(int channel, bool count, uint8_t value);
  uint8_t ReadAddressOrCount(int channel, bool count);
  void MasterClear(int controller);

  uint8_t* memory_;
  uint32_t memory_bytes_;
  std::array<Channel, 8> channels_{};
  std::array<Controller, 2> controllers_{};
  std::array<uint8_t, 16> pages_{};
};

}  // namespace machine
