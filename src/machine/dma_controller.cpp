#include "machine/dma_controller.h"

#include <algorithm>

namespace machine {

namespace {

// Page register of each channel (IBM AT Technical Reference).
constexpr uint8_t kPagePort[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};

// Controller registers, numbered as on the first controller's ports 08h-0Fh.
constexpr int kStatusCommand = 0x8;
constexpr int kRequest = 0x9;
constexpr int kSingleMask = 0xA;
constexpr int kMode = 0xB;
constexpr int kClearFlipFlop = 0xC;
constexpr int kMasterClear = 0xD;
constexpr int kClearMasks = 0xE;
constexpr int kAllMasks = 0xF;

constexpr uint8_t kModeTransferMask = 0x0C;
constexpr uint8_t kModeWrite = 0x04;  // device to memory
constexpr uint8_t kModeRead = 0x08;   // memory to device
constexpr uint8_t kModeAutoInit = 0x10;
constexpr uint8_t kModeDecrement = 0x20;

uint32_t PhysicalAddress(int channel, uint8_t page, uint16_t address) {
  if (channel < 4) return (uint32_t{page} << 16) | address;
  // Word channels: the address counts words inside a 128 KiB page whose bit 0 is ignored.
  return (uint32_t{page & 0xFEu} << 16) | (uint32_t{address} << 1);
}

}  // namespace

DmaControllers::DmaControllers(uint8_t* memory, uint32_t memory_bytes)
    : memory_(memory), memory_bytes_(memory_bytes) {}

void DmaControllers::Write(uint16_t port, uint8_t value) {
  if (before_access) before_access();
  if (port >= 0x80 && port <= 0x8F) {
    pages_[port & 0x0F] = value;
    for (int channel = 0; channel < 8; ++channel) {
      if (kPagePort[channel] == port) channels_[channel].page = value;
    }
    return;
  }
  if (port <= 0x0F) {
    WriteController(0, port, value);
  } else if ((port & 1) == 0) {
    // The second controller decodes every second port: C0h, C2h, ... DEh.
    WriteController(1, (port - 0xC0) >> 1, value);
  }
}

uint8_t DmaControllers::Read(uint16_t port) {
  if (before_access) before_access();
  if (port >= 0x80 && port <= 0x8F) return pages_[port & 0x0F];
  if (port <= 0x0F) return ReadController(0, port);
  if ((port & 1) == 0) return ReadController(1, (port - 0xC0) >> 1);
  return 0xFF;
}

void DmaControllers::WriteController(int controller, int reg, uint8_t value) {
  Controller& c = controllers_[controller];
  const int first_channel = controller * 4;
  if (reg < 8) {
    WriteAddressOrCount(first_channel + reg / 2, (reg & 1) != 0, value);
    return;
  }
  switch (reg) {
    case kStatusCommand:
      c.command = value;
      return;
    case kRequest:
      c.request = value;
      return;
    case kSingleMask:
      channels_[first_channel + (value & 3)].masked = (value & 4) != 0;
      return;
    case kMode:
      channels_[first_channel + (value & 3)].mode = value;
      return;
    case kClearFlipFlop:
      c.flip_flop_high = false;
      return;
    case kMasterClear:
      MasterClear(controller);
      return;
    case kClearMasks:
      for (int i = 0; i < 4; ++i)
        channels_[first_channel + i].masked = false;
      return;
    case kAllMasks:
      for (int i = 0; i < 4; ++i)
        channels_[first_channel + i].masked = (value >> i & 1) != 0;
      return;
    default:
      return;
  }
}

uint8_t DmaControllers::ReadController(int controller, int reg) {
  Controller& c = controllers_[controller];
  if (reg < 8) return ReadAddressOrCount(controller * 4 + reg / 2, (reg & 1) != 0);
  if (reg == kStatusCommand) {
    // Terminal-count bits clear on reading.
    const uint8_t status = c.status;
    c.status &= 0xF0;
    return status;
  }
  return 0xFF;  // the other registers are write-only
}

void DmaControllers::WriteAddressOrCount(int channel, bool count, uint8_t value) {
  Controller& c = controllers_[channel / 4];
  Channel& ch = channels_[channel];
  uint16_t& base = count ? ch.base_count : ch.base_address;
  uint16_t& current = count ? ch.current_count : ch.current_address;
  if (c.flip_flop_high) {
    base = static_cast<uint16_t>((base & 0x00FF) | (value << 8));
  } else {
    base = static_cast<uint16_t>((base & 0xFF00) | value);
  }
  current = base;
  c.flip_flop_high = !c.flip_flop_high;
}

uint8_t DmaControllers::ReadAddressOrCount(int channel, bool count) {
  Controller& c = controllers_[channel / 4];
  const Channel& ch = channels_[channel];
  const uint16_t value = count ? ch.current_count : ch.current_address;
  const uint8_t byte = static_cast<uint8_t>(c.flip_flop_high ? value >> 8 : value);
  c.flip_flop_high = !c.flip_flop_high;
  return byte;
}

void DmaControllers::MasterClear(int controller) {
  Controller& c = controllers_[controller];
  c = Controller{};
  for (int i = 0; i < 4; ++i)
    channels_[controller * 4 + i].masked = true;
}

size_t DmaControllers::Transfer(int channel, uint8_t* data, size_t count) {
  if (channel < 0 || channel > 7 || channel == 4) return 0;
  Channel& ch = channels_[channel];
  Controller& c = controllers_[channel / 4];
  const size_t width = channel < 4 ? 1 : 2;
  const uint8_t transfer = ch.mode & kModeTransferMask;
  const uint16_t step = (ch.mode & kModeDecrement) != 0 ? 0xFFFF : 1;
  // Locals: the stores through `data` could otherwise alias the members.
  uint8_t* const memory = memory_;
  const uint32_t memory_bytes = memory_bytes_;
  const uint8_t page = ch.page;
  size_t done = 0;
  while (done < count && !ch.masked) {
    // A run of transfers up to the terminal count, where the count steps from 0 to FFFFh.
    const size_t run = std::min(count - done, size_t{ch.current_count} + 1);
    uint16_t address = ch.current_address;
    for (size_t n = 0; n < run; ++n) {
      uint8_t* out = data + (done + n) * width;
      const uint32_t physical = PhysicalAddress(channel, page, address);
      for (size_t i = 0; i < width; ++i) {
        // Addresses beyond memory read as a floating bus and take no writes.
        const uint32_t at = physical + static_cast<uint32_t>(i);
        if (transfer == kModeRead) out[i] = at < memory_bytes ? memory[at] : 0xFF;
        if (transfer == kModeWrite && at < memory_bytes) memory[at] = out[i];
      }
      address = static_cast<uint16_t>(address + step);
    }
    done += run;
    ch.current_address = address;
    ch.current_count = static_cast<uint16_t>(ch.current_count - run);
    if (ch.current_count == 0xFFFF) {
      c.status |= static_cast<uint8_t>(1u << (channel & 3));
      if (ch.mode & kModeAutoInit) {
        ch.current_address = ch.base_address;
        ch.current_count = ch.base_count;
      } else {
        ch.masked = true;
      }
    }
  }
  return done;
}

}  // namespace machine
