#include "devices/sb_access.h"

namespace devices {

namespace {

constexpr uint16_t kMixerIndexPort = 0x04;
constexpr uint16_t kMixerDataPort = 0x05;
constexpr uint16_t kResetPort = 0x06;
constexpr uint16_t kReadDataPort = 0x0A;
constexpr uint16_t kWritePort = 0x0C;
constexpr uint16_t kReadStatusPort = 0x0E;

constexpr uint16_t kFirstCandidatePort = 0x210;
constexpr uint16_t kLastCandidatePort = 0x280;
constexpr uint16_t kCandidateStep = 0x10;
constexpr int kResetPolls = 100;
constexpr int kAnswerAttempts = 10;
constexpr size_t kMaxIdTextBytes = 80;
// The reset's 99 empty loop iterations take about 30 us on a 386; that is what the DSP needs.
constexpr uint32_t kResetPulseClocks = 36;

constexpr uint8_t kResetAnswer = 0xAA;
constexpr uint8_t kDirectOutput = 0x10;
constexpr uint8_t kSingleCycle = 0x14;
constexpr uint8_t kSetTimeConstant = 0x40;
constexpr uint8_t kContinueAutoInit = 0x45;
constexpr uint8_t kHighSpeedLength = 0x48;
constexpr uint8_t kHighSpeedSingleCycle = 0x91;
constexpr uint8_t kAutoInitFifo = 0xC6;
constexpr uint8_t kSpeakerOn = 0xD1;
constexpr uint8_t kSpeakerOff = 0xD3;
constexpr uint8_t kExitAutoInit = 0xDA;
constexpr uint8_t kGetVersion = 0xE1;
constexpr uint8_t kGetIdText = 0xE3;
constexpr uint8_t kSb16StereoMode = 0x20;
constexpr uint8_t kSb16MonoMode = 0x00;

constexpr uint8_t kMasterVolume = 0x22;
constexpr uint8_t kMixerTestValue = 0xF3;
constexpr uint8_t kOutputControl = 0x0E;
constexpr uint8_t kStereoBit = 0x02;

constexpr uint16_t kMasterMaskPort = 0x21;
constexpr uint16_t kMasterCommandPort = 0x20;
constexpr uint16_t kSlaveMaskPort = 0xA1;
constexpr uint16_t kSlaveCommandPort = 0xA0;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kCascadeBit = 0x04;

// 8237 registers and the page register of each channel (none for 4, the cascade).
constexpr uint16_t kDma8MaskPort = 0x0A;
constexpr uint16_t kDma8ModePort = 0x0B;
constexpr uint16_t kDma8FlipFlopPort = 0x0C;
constexpr uint16_t kDma16MaskPort = 0xD4;
constexpr uint16_t kDma16ModePort = 0xD6;
constexpr uint16_t kDma16FlipFlopPort = 0xD8;
constexpr uint16_t kChannel1CountPort = 0x03;
constexpr uint16_t kPagePorts[8] = {0x87, 0x83, 0x81, 0x82, 0, 0x8B, 0x89, 0x8A};

}  // namespace

uint8_t TimeConstantFor(uint16_t rate_hz, uint32_t clock_base) {
  // The devices never ask below 4000 Hz; a rate of 0 counts as 1 rather than dividing by zero.
  const uint32_t rate = rate_hz == 0 ? 1 : rate_hz;
  return static_cast<uint8_t>((65536u - clock_base / rate) >> 8);
}

SbAccess::SbAccess(platform::Platform& platform) : platform_(platform) {}

bool SbAccess::WaitWriteReady(uint16_t budget) {
  for (uint32_t reads = 1; reads < budget; ++reads) {
    if ((platform_.PortIn(base_port_ + kWritePort) & 0x80) == 0) return true;
  }
  return false;
}

bool SbAccess::WaitReadReady(uint16_t budget) {
  for (uint32_t reads = 1; reads < budget; ++reads) {
    if ((platform_.PortIn(base_port_ + kReadStatusPort) & 0x80) != 0) return true;
  }
  return false;
}

void SbAccess::DspWrite(uint16_t budget, uint8_t value) {
  LastIoOk = WaitWriteReady(budget) ? 1 : 0;
  if (LastIoOk == 0) {
    platform_.PortIn(base_port_ + kReadDataPort);
    LastIoOk = WaitWriteReady(budget) ? 1 : 0;
  }
  platform_.PortOut(base_port_ + kWritePort, value);
}

uint8_t SbAccess::DspRead(uint16_t budget) {
  LastIoOk = WaitReadReady(budget) ? 1 : 0;
  return platform_.PortIn(base_port_ + kReadDataPort);
}

void SbAccess::MixerWrite(uint8_t reg, uint8_t value) {
  platform_.PortOut(base_port_ + kMixerIndexPort, reg);
  platform_.PortOut(base_port_ + kMixerDataPort, value);
}

uint8_t SbAccess::MixerRead(uint8_t reg) {
  platform_.PortOut(base_port_ + kMixerIndexPort, reg);
  return platform_.PortIn(base_port_ + kMixerDataPort);
}

void SbAccess::AcknowledgeDsp() {
  platform_.PortIn(base_port_ + kReadStatusPort);
  platform_.PortIn(base_port_ + kReadDataPort);
}

bool SbAccess::DspReset() {
  platform_.PortOut(base_port_ + kResetPort, 1);
  platform_.Delay(kResetPulseClocks);
  platform_.PortOut(base_port_ + kResetPort, 0);
  uint8_t byte = 0;
  for (int poll = 0; poll < kResetPolls; ++poll) {
    platform_.PortIn(base_port_ + kReadStatusPort);
    byte = platform_.PortIn(base_port_ + kReadDataPort);
    if (byte == kResetAnswer) break;
  }
  return byte == kResetAnswer;
}

bool SbAccess::SbDetect() {
  if (SbFound != 0) return true;
  const bool search = SbBasePort >= 0x8000;
  const uint16_t first = search ? kFirstCandidatePort : SbBasePort;
  const uint16_t last = search ? kLastCandidatePort : SbBasePort;
  for (uint32_t port = first; port <= last; port += kCandidateStep) {
    base_port_ = static_cast<uint16_t>(port);
    if (DspReset()) {
      SbFound = 1;
      break;
    }
  }
  return SbFound != 0;
}

uint8_t SbAccess::ReadFirstAnswer() {
  uint8_t byte = 0;
  for (int attempt = 0; attempt < kAnswerAttempts; ++attempt) {
    byte = DspRead(65535);
    if (byte != kResetAnswer && LastIoOk != 0) break;
  }
  return byte;
}

void SbAccess::DspGetVersion() {
  DspWrite(DspTimeout, kGetVersion);
  const uint8_t major = ReadFirstAnswer();
  const uint8_t minor = DspRead(DspTimeout);
  DspVersion = static_cast<uint16_t>(major << 8 | minor);
}

void SbAccess::DspInit() {
  if (!SbDetect()) return;
  if (DspReady == 0) {
    DspGetVersion();
    HighSpeed = DspVersion >= 0x0200 && AllowHighSpeed != 0 ? 1 : 0;
  }
  DspWrite(DspTimeout, kSpeakerOn);
  DspReady = 1;
}

void SbAccess::DspSpeakerOff() {
  if (SbFound != 0 && DspReady != 0) DspWrite(DspTimeout, kSpeakerOff);
}

bool SbAccess::MixerDetect() {
  if (!SbDetect() || MixerPresent != 0) return MixerPresent != 0;
  const uint8_t old = MixerRead(kMasterVolume);
  MixerWrite(kMasterVolume, kMixerTestValue);
  if (MixerRead(kMasterVolume) == kMixerTestValue) MixerPresent = 1;
  MixerWrite(kMasterVolume, old);
  return MixerPresent != 0;
}

bool SbAccess::CheckSbPro() {
  if (SbPro != 0) return true;
  if (DspReady == 0) DspInit();
  SbPro = SbDetect() && MixerDetect() && DspVersion < 0x0400 ? 1 : 0;
  return SbPro != 0;
}

bool SbAccess::CheckSb16() {
  if (Sb16 != 0) return true;
  if (DspReady == 0) DspInit();
  Sb16 = SbDetect() && MixerDetect() && DspVersion >= 0x0400 ? 1 : 0;
  return Sb16 != 0;
}

void SbAccess::DspReadIdText() {
  DspWrite(DspTimeout, kGetIdText);
  std::string text(1, static_cast<char>(ReadFirstAnswer()));
  while (LastIoOk != 0 && text.size() < kMaxIdTextBytes)
    text += static_cast<char>(DspRead(DspTimeout));
  text.pop_back();
  DspIdText = text;
}

void SbAccess::SbSetStereo(uint8_t on) {
  if (SbPro == 0) return;
  SbStereo = on;
  const uint8_t r = MixerRead(kOutputControl);
  MixerWrite(kOutputControl, static_cast<uint8_t>((r & ~kStereoBit) + 2 * on));
}

void SbAccess::SetTimeConstant(uint8_t tc) {
  if (Sb16 != 0) DspWrite(DspTimeout, kExitAutoInit);
  DspWrite(DspTimeout, kSetTimeConstant);
  DspWrite(static_cast<uint16_t>(4 * DspTimeout), tc);
  PendingTimeConstant = 0;
  if (Sb16 != 0) DspWrite(DspTimeout, kContinueAutoInit);
}

void SbAccess::FlushTimeConstant() {
  if (PendingTimeConstant != 0) SetTimeConstant(PendingTimeConstant);
}

void SbAccess::WriteCommandBytes(uint8_t command, uint16_t length) {
  DspWrite(DspTimeout, command);
  DspWrite(DspTimeout, static_cast<uint8_t>(length));
  DspWrite(DspTimeout, static_cast<uint8_t>(length >> 8));
}

void SbAccess::StartDmaBlock(uint16_t frames, bool continuing) {
  if (frames < 10) return;
  uint16_t n = SbStereo != 0 ? static_cast<uint16_t>(frames * 2) : frames;
  n = static_cast<uint16_t>(n - 1);  // the DSP counts length - 1
  if (Sb16 != 0 && SbStereo != 0) {
    if (continuing && n == Sb16BlockLength) {
      DspWrite(DspTimeout, kContinueAutoInit);
      return;
    }
    DspWrite(DspTimeout, kAutoInitFifo);
    DspWrite(DspTimeout, SbStereo != 0 ? kSb16StereoMode : kSb16MonoMode);
    DspWrite(DspTimeout, static_cast<uint8_t>(n));
    DspWrite(DspTimeout, static_cast<uint8_t>(n >> 8));
    Sb16BlockLength = n;
    return;
  }
  if (HighSpeed != 0) {
    if (n != HsBlockLength) continuing = false;
    if (!continuing) {
      WriteCommandBytes(kHighSpeedLength, n);
      HsBlockLength = n;
    }
    // 91h starts one block, so every block sends it, the 16 too: a block of unchanged length
    // plays instead of leaving the card silent.
    DspWrite(DspTimeout, kHighSpeedSingleCycle);
    return;
  }
  HsBlockLength = 0;
  WriteCommandBytes(kSingleCycle, n);
}

void SbAccess::DspDirectCommand() {
  WaitWriteReady(CommandPollBudget);
  platform_.PortOut(base_port_ + kWritePort, kDirectOutput);
}

void SbAccess::DspDirectSample(uint8_t value) {
  WaitWriteReady(SamplePollBudget);
  platform_.PortOut(base_port_ + kWritePort, value);
}

void SbAccess::IrqUnmask(uint16_t irq) {
  if (irq < 8) {
    const uint8_t mask = platform_.PortIn(kMasterMaskPort);
    platform_.PortOut(kMasterMaskPort, static_cast<uint8_t>(mask & ~(1u << irq)));
    return;
  }
  const uint8_t slave = platform_.PortIn(kSlaveMaskPort);
  platform_.PortOut(kSlaveMaskPort, static_cast<uint8_t>(slave & ~(1u << (irq - 8))));
  const uint8_t master = platform_.PortIn(kMasterMaskPort);
  platform_.PortOut(kMasterMaskPort, static_cast<uint8_t>(master & ~kCascadeBit));
}

void SbAccess::IrqMask(uint16_t irq) {
  if (irq < 8) {
    const uint8_t mask = platform_.PortIn(kMasterMaskPort);
    platform_.PortOut(kMasterMaskPort, static_cast<uint8_t>(mask | (1u << irq)));
    return;
  }
  const uint8_t slave = platform_.PortIn(kSlaveMaskPort);
  platform_.PortOut(kSlaveMaskPort, static_cast<uint8_t>(slave | (1u << (irq - 8))));
}

platform::InterruptHandler SbAccess::SwapIrqVector(uint16_t irq,
                                                   platform::InterruptHandler handler) {
  const uint8_t vector = static_cast<uint8_t>(irq < 8 ? irq + 0x08 : irq + 0x68);
  const platform::InterruptHandler old = platform_.GetVector(vector);
  platform_.SetVector(vector, handler);
  return old;
}

void SbAccess::SbIrqEoi() {
  // Any line of the slave controller needs its end of interrupt there too.
  if (SbIrq >= 8) platform_.PortOut(kSlaveCommandPort, kEndOfInterrupt);
  platform_.PortOut(kMasterCommandPort, kEndOfInterrupt);
}

void SbAccess::DmaProgram(uint8_t channel, uint8_t mode, uint8_t page, uint16_t offset,
                          uint16_t length) {
  const uint16_t count = static_cast<uint16_t>(length - 1);
  if (channel == 0 || channel == 1 || channel == 3) {
    platform_.PortOut(kDma8MaskPort, static_cast<uint8_t>(4 + channel));
    platform_.PortOut(kDma8FlipFlopPort, 0);
    platform_.PortOut(kDma8ModePort, static_cast<uint8_t>(mode + channel));
    platform_.PortOut(static_cast<uint16_t>(2 * channel), static_cast<uint8_t>(offset));
    platform_.PortOut(static_cast<uint16_t>(2 * channel), static_cast<uint8_t>(offset >> 8));
    platform_.PortOut(kPagePorts[channel], page);
    platform_.PortOut(static_cast<uint16_t>(2 * channel + 1), static_cast<uint8_t>(count));
    platform_.PortOut(static_cast<uint16_t>(2 * channel + 1), static_cast<uint8_t>(count >> 8));
    platform_.PortOut(kDma8MaskPort, channel);
    return;
  }
  if (channel < 5 || channel > 7) return;  // 2 and 4 are not for sound cards
  const uint8_t m = static_cast<uint8_t>(channel - 4);
  // The 17-bit byte address as a word address: page bit 0 becomes address bit 15.
  const uint16_t word_address = static_cast<uint16_t>((offset >> 1) | ((page & 1) << 15));
  const uint8_t word_page = static_cast<uint8_t>(page & 0xFE);
  const uint16_t address_port = static_cast<uint16_t>(0xC0 + 4 * m);
  platform_.PortOut(kDma16MaskPort, static_cast<uint8_t>(4 + m));
  platform_.PortOut(kDma16FlipFlopPort, 0);
  platform_.PortOut(kDma16ModePort, static_cast<uint8_t>(mode + m));
  platform_.PortOut(address_port, static_cast<uint8_t>(word_address));
  platform_.PortOut(address_port, static_cast<uint8_t>(word_address >> 8));
  platform_.PortOut(kPagePorts[channel], word_page);
  platform_.PortOut(static_cast<uint16_t>(address_port + 2), static_cast<uint8_t>(count));
  platform_.PortOut(static_cast<uint16_t>(address_port + 2), static_cast<uint8_t>(count >> 8));
  platform_.PortOut(kDma16MaskPort, m);
}

uint16_t SbAccess::DmaReadCount() {
  platform_.PortOut(kDma8FlipFlopPort, 0);
  const uint8_t low = platform_.PortIn(kChannel1CountPort);
  const uint8_t high = platform_.PortIn(kChannel1CountPort);
  return static_cast<uint16_t>(high << 8 | low);
}

}  // namespace devices
