#include "machine/vga.h"

namespace machine {

namespace {
constexpr uint8_t kSequencerClocking = 0x01;
constexpr uint8_t kSequencerMapMask = 0x02;
constexpr uint8_t kSequencerMemoryMode = 0x04;
constexpr uint8_t kChain4 = 0x08;
constexpr uint8_t kSequential = 0x04;  // memory mode: odd/even addressing off

constexpr uint8_t kGraphicsSetReset = 0x00;
constexpr uint8_t kGraphicsEnableSetReset = 0x01;
constexpr uint8_t kGraphicsColourCompare = 0x02;
constexpr uint8_t kGraphicsRotate = 0x03;
constexpr uint8_t kGraphicsReadMap = 0x04;
constexpr uint8_t kGraphicsMode = 0x05;
constexpr uint8_t kGraphicsMisc = 0x06;
constexpr uint8_t kGraphicsColourDontCare = 0x07;
constexpr uint8_t kGraphicsBitMask = 0x08;

constexpr uint8_t kCrtcVerticalRetraceEnd = 0x11;
constexpr uint8_t kCrtcWriteProtect = 0x80;
constexpr uint8_t kCrtcOverflow = 0x07;
constexpr uint8_t kLineCompareBit8 = 0x10;  // the one overflow bit the protection leaves free

// CRTC registers that move the retrace: totals, display ends, blanking and retrace positions.
bool IsTimingRegister(uint8_t index) {
  return index <= 0x07 || (index >= 0x10 && index <= 0x12) || index == 0x15 || index == 0x16;
}

// Chain-4: the two low address bits pick the plane, and address bits 15 and 14 take their place,
// as the doubleword scan-out expects.
uint16_t Chain4Address(uint16_t offset) {
  return static_cast<uint16_t>((offset & 0xFFFC) | (offset >> 14));
}

uint8_t Expand(bool bit) {
  return bit ? 0xFF : 0x00;
}
}  // namespace

void Vga::WritePort(uint16_t port, uint8_t value, uint64_t now_clocks) {
  switch (port) {
    case 0x3C0:
      WriteAttribute(value);
      return;
    case 0x3C2: {
      const bool moves_timing = ((misc_output_ ^ value) & 0x0C) != 0;  // clock select
      misc_output_ = value;
      if (moves_timing) RestartFrame(now_clocks);
      return;
    }
    case 0x3C4:
      sequencer_index_ = value & 0x07;
      return;
    case 0x3C5:
      WriteSequencer(value, now_clocks);
      return;
    case 0x3C6:
      pixel_mask_ = value;
      return;
    case 0x3C7:
      dac_read_index_ = value;
      dac_component_ = 0;
      dac_last_was_read_ = true;
      return;
    case 0x3C8:
      dac_write_index_ = value;
      dac_component_ = 0;
      dac_last_was_read_ = false;
      return;
    case 0x3C9:
      WriteDacData(value);
      return;
    case 0x3CE:
      graphics_index_ = value & 0x0F;
      return;
    case 0x3CF:
      if (graphics_index_ < kGraphicsCount) graphics_[graphics_index_] = value;
      return;
    case kVgaCrtcIndexPort:
      crtc_index_ = value & 0x3F;
      return;
    case kVgaCrtcDataPort:
      WriteCrtc(value, now_clocks);
      return;
    default:
      return;  // read-only or unused ports ignore writes
  }
}

uint8_t Vga::ReadPort(uint16_t port, uint64_t now_clocks) {
  switch (port) {
    case 0x3C0:
      return static_cast<uint8_t>(attribute_index_);
    case 0x3C1:
      return (attribute_index_ & 0x1F) < kAttributeCount ? attribute_[attribute_index_ & 0x1F]
                                                         : 0x00;
    case 0x3C4:
      return sequencer_index_;
    case 0x3C5:
      return sequencer_index_ < kSequencerCount ? sequencer_[sequencer_index_] : 0x00;
    case 0x3C6:
      return pixel_mask_;
    case 0x3C7:
      return dac_last_was_read_ ? 0x03 : 0x00;
    case 0x3C8:
      return dac_write_index_;
    case 0x3C9:
      return ReadDacData();
    case 0x3CC:
      return misc_output_;
    case 0x3CE:
      return graphics_index_;
    case 0x3CF:
      return graphics_index_ < kGraphicsCount ? graphics_[graphics_index_] : 0x00;
    case kVgaCrtcIndexPort:
      return crtc_index_;
    case kVgaCrtcDataPort:
      return crtc_index_ < kCrtcCount ? crtc_[crtc_index_] : 0x00;
    case kVgaInputStatus1Port:
      // Reading input status 1 also makes the attribute controller expect an index.
      attribute_expects_index_ = true;
      return InputStatus1(now_clocks);
    default:
      return 0xFF;
  }
}

void Vga::WriteAttribute(uint8_t value) {
  if (attribute_expects_index_) {
    attribute_index_ = value & 0x3F;  // bit 5 keeps the palette address source
  } else if ((attribute_index_ & 0x1F) < kAttributeCount) {
    attribute_[attribute_index_ & 0x1F] = value;
  }
  attribute_expects_index_ = !attribute_expects_index_;
}

void Vga::WriteSequencer(uint8_t value, uint64_t now_clocks) {
  if (sequencer_index_ >= kSequencerCount) return;
  const bool moves_timing = sequencer_index_ == kSequencerClocking &&
                            ((sequencer_[kSequencerClocking] ^ value) & 0x09) != 0;
  sequencer_[sequencer_index_] = value;
  if (moves_timing) RestartFrame(now_clocks);
}

void Vga::WriteCrtc(uint8_t value, uint64_t now_clocks) {
  if (crtc_index_ >= kCrtcCount) return;
  const bool protect = (crtc_[kCrtcVerticalRetraceEnd] & kCrtcWriteProtect) != 0;
  if (protect && crtc_index_ <= kCrtcOverflow) {
    if (crtc_index_ != kCrtcOverflow) return;
    value = static_cast<uint8_t>((crtc_[kCrtcOverflow] & ~kLineCompareBit8) |
                                 (value & kLineCompareBit8));
  }
  const bool changed = crtc_[crtc_index_] != value;
  crtc_[crtc_index_] = value;
  if (changed && IsTimingRegister(crtc_index_)) RestartFrame(now_clocks);
}

void Vga::WriteDacData(uint8_t value) {
  dac_pending_[dac_component_] = value & 0x3F;
  if (++dac_component_ < 3) return;
  dac_component_ = 0;
  for (int c = 0; c < 3; ++c)
    dac_[dac_write_index_ * 3 + c] = dac_pending_[c];
  ++dac_write_index_;  // wraps from 255 to 0 as the 8-bit index register does
}

uint8_t Vga::ReadDacData() {
  const uint8_t value = dac_[dac_read_index_ * 3 + dac_component_];
  if (++dac_component_ == 3) {
    dac_component_ = 0;
    ++dac_read_index_;
  }
  return value;
}

std::array<uint8_t, 3> Vga::DacEntry(int index) const {
  return {dac_[index * 3], dac_[index * 3 + 1], dac_[index * 3 + 2]};
}

bool Vga::MapsSegmentA000() const {
  // Memory map select 00b (A0000h, 128 KiB) and 01b (A0000h, 64 KiB) cover segment A000h.
  return ((graphics_[kGraphicsMisc] >> 2) & 0x03) <= 1;
}

void Vga::WriteMemory(uint16_t offset, uint8_t value) {
  const uint8_t map_mask = sequencer_[kSequencerMapMask] & 0x0F;
  const uint8_t memory_mode = sequencer_[kSequencerMemoryMode];
  if (memory_mode & kChain4) {
    const uint8_t plane_bit = static_cast<uint8_t>(1u << (offset & 3));
    WritePlanes(Chain4Address(offset), map_mask & plane_bit, value);
  } else if (!(memory_mode & kSequential)) {
    // Odd/even: even addresses reach planes 0 and 2, odd ones planes 1 and 3.
    const uint8_t planes = (offset & 1) ? 0x0A : 0x05;
    WritePlanes(static_cast<uint16_t>(offset & ~1u), map_mask & planes, value);
  } else {
    WritePlanes(offset, map_mask, value);
  }
}

void Vga::WritePlanes(uint16_t address, uint8_t plane_mask, uint8_t value) {
  const uint8_t write_mode = graphics_[kGraphicsMode] & 0x03;
  const uint8_t rotate = graphics_[kGraphicsRotate] & 0x07;
  const uint8_t rotated = static_cast<uint8_t>((value >> rotate) | (value << ((8 - rotate) & 7)));
  uint8_t bit_mask = graphics_[kGraphicsBitMask];
  if (write_mode == 3) bit_mask &= rotated;
  for (int plane = 0; plane < 4; ++plane) {
    if (!(plane_mask & (1u << plane))) continue;
    const bool set_reset_bit = (graphics_[kGraphicsSetReset] >> plane) & 1;
    uint8_t data = 0;
    switch (write_mode) {
      case 0:
        data =
            ((graphics_[kGraphicsEnableSetReset] >> plane) & 1) ? Expand(set_reset_bit) : rotated;
        break;
      case 1:
        planes_[plane][address] = latches_[plane];
        continue;
      case 2:
        data = Expand((value >> plane) & 1);
        break;
      default:
        data = Expand(set_reset_bit);
        break;
    }
    data = ApplyLogicalOperation(plane, data);
    planes_[plane][address] =
        static_cast<uint8_t>((data & bit_mask) | (latches_[plane] & ~bit_mask));
  }
}

uint8_t Vga::ApplyLogicalOperation(int plane, uint8_t value) const {
  switch ((graphics_[kGraphicsRotate] >> 3) & 0x03) {
    case 1:
      return value & latches_[plane];
    case 2:
      return value | latches_[plane];
    case 3:
      return value ^ latches_[plane];
    default:
      return value;
  }
}

uint8_t Vga::ReadMemory(uint16_t offset) {
  const uint8_t memory_mode = sequencer_[kSequencerMemoryMode];
  int plane = graphics_[kGraphicsReadMap] & 0x03;
  uint16_t address = offset;
  if (memory_mode & kChain4) {
    plane = offset & 3;
    address = Chain4Address(offset);
  } else if (graphics_[kGraphicsMode] & 0x10) {
    plane = (plane & 2) | (offset & 1);
    address = static_cast<uint16_t>(offset & ~1u);
  }
  for (int p = 0; p < 4; ++p)
    latches_[p] = planes_[p][address];
  if (!(graphics_[kGraphicsMode] & 0x08)) return latches_[plane];
  // Read mode 1: a bit is set where every plane that counts matches the compare colour.
  uint8_t matches = 0xFF;
  for (int p = 0; p < 4; ++p) {
    if (!((graphics_[kGraphicsColourDontCare] >> p) & 1)) continue;
    const uint8_t wanted = Expand((graphics_[kGraphicsColourCompare] >> p) & 1);
    matches &= static_cast<uint8_t>(~(latches_[p] ^ wanted));
  }
  return matches;
}

}  // namespace machine
