#include "vga/display.h"

#include <algorithm>

namespace vga {

namespace {
constexpr uint8_t kVerticalRetrace = 0x08;
constexpr uint8_t kCrtcProtectRegister = 0x11;
constexpr uint8_t kCrtcWriteProtect = 0x80;
}  // namespace

void Display::WaitRetrace() {
  while (platform_.PortIn(kInputStatusPort) & kVerticalRetrace) {
  }
  while (!(platform_.PortIn(kInputStatusPort) & kVerticalRetrace)) {
  }
}

void Display::SetPalette(uint8_t first, uint8_t count, std::span<const uint8_t> data) {
  platform_.PortOut(kDacWriteIndexPort, first);
  const size_t bytes = std::min<size_t>(size_t{count} * 3, data.size());
  for (size_t i = 0; i < bytes; ++i)
    platform_.PortOut(kDacDataPort, data[i]);
}

void Display::FadeStep(uint8_t step, const Palette& to, const Palette& from) {
  FadePalette(from, to, WorkBuffer, 65, 63, step);
  WaitRetrace();
  SetPalette(0, 64, WorkBuffer);
}

void Display::InitPlanarMode() {
  platform_.SetVideoMode(0x13);
  platform_.DisableInterrupts();
  platform_.PortOutWord(kSequencerPort, 0x0100);  // synchronous reset
  platform_.PortOutWord(kSequencerPort, 0x0604);  // chain-4 and odd/even off
  platform_.PortOut(kMiscOutputPort, 0xC3);
  platform_.PortOutWord(kSequencerPort, 0x0300);  // restart
  platform_.PortOut(kCrtcIndexPort, kCrtcProtectRegister);
  const uint8_t protect = platform_.PortIn(kCrtcDataPort);
  platform_.PortOut(kCrtcDataPort, static_cast<uint8_t>(protect & ~kCrtcWriteProtect));
  for (uint8_t index = 0; index < kPlanarCrtc.size(); ++index) {
    platform_.PortOut(kCrtcIndexPort, index);
    platform_.PortOut(kCrtcDataPort, kPlanarCrtc[index]);
  }
}

void Display::SetTextMode() {
  platform_.SetVideoMode(0x03);
}

void Display::SetLinearMode() {
  platform_.SetVideoMode(0x13);
}

}  // namespace vga
