#pragma once
// The program's only access to the Sound Blaster family and to what a DMA sound card needs of
// the PC: finding and resetting the DSP, its version and the card's class, bounded DSP reads and
// writes, the time constant, DMA block commands per DSP version, the Pro's stereo switch, the
// interrupt controllers and the 8237. Every wait is a count of status reads, never a time.
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace devices {

// DSP time-constant clock bases: the Pro's stereo runs the clock at half the mono rate.
inline constexpr uint32_t kMonoClockBase = 256000000;
inline constexpr uint32_t kProStereoClockBase = 128000000;

// Bits 8..15 of 65536 - (clock_base div rate), in 32-bit arithmetic.
uint8_t TimeConstantFor(uint16_t rate_hz, uint32_t clock_base);

class SbAccess {
 public:
  explicit SbAccess(platform::Platform& platform);
  SbAccess(const SbAccess&) = delete;
  SbAccess& operator=(const SbAccess&) = delete;

  // Detection and classification.
  bool SbDetect();
  bool DspReset();
  void DspInit();
  void DspGetVersion();
  void DspSpeakerOff();
  bool MixerDetect();
  bool CheckSbPro();
  bool CheckSb16();
  void DspReadIdText();
  void SbSetStereo(uint8_t on);

  // DSP bytes and the mixer.
  void DspWrite(uint16_t budget, uint8_t value);
  uint8_t DspRead(uint16_t budget);
  void MixerWrite(uint8_t reg, uint8_t value);
  uint8_t MixerRead(uint8_t reg);
  // Reads the read-status and data ports, which acknowledges the DSP's interrupt.
  void AcknowledgeDsp();

  // Rate and blocks.
  void SetTimeConstant(uint8_t tc);
  void FlushTimeConstant();
  void StartDmaBlock(uint16_t frames, bool continuing);
  void DspDirectCommand();
  void DspDirectSample(uint8_t value);

  // Interrupt controllers.
  void IrqUnmask(uint16_t irq);
  void IrqMask(uint16_t irq);
  platform::InterruptHandler SwapIrqVector(uint16_t irq, platform::InterruptHandler handler);
  void SbIrqEoi();

  // DMA controller; the buffer in page form.
  void DmaProgram(uint8_t channel, uint8_t mode, uint8_t page, uint16_t offset, uint16_t length);
  uint16_t DmaReadCount();

  // The base port the ports are derived from (220h before any detection).
  uint16_t BasePort() const { return base_port_; }

  // Settings: fixed data.
  uint16_t SbBasePort = 0xFFFF;
  uint16_t SbIrq = 7;
  uint16_t SbDmaChannel = 1;
  uint16_t DspTimeout = 5000;
  uint8_t AllowHighSpeed = 1;
  uint16_t CommandPollBudget = 100;
  uint16_t SamplePollBudget = 10;

  // State, all 0 at program load.
  uint8_t SbFound = 0;
  uint8_t DspReady = 0;
  uint16_t DspVersion = 0;
  uint8_t HighSpeed = 0;
  uint8_t MixerPresent = 0;
  uint8_t SbPro = 0;
  uint8_t Sb16 = 0;
  uint8_t LastIoOk = 0;
  uint8_t SbStereo = 0;
  uint8_t PendingTimeConstant = 0;
  uint16_t HsBlockLength = 0;
  uint16_t Sb16BlockLength = 0;
  std::string DspIdText;

 private:
  // Bounded waits: at most budget - 1 status reads; true if the condition was seen.
  bool WaitWriteReady(uint16_t budget);
  bool WaitReadReady(uint16_t budget);
  // The DSP's first answer byte, skipping late reset acknowledgements (AAh) and timeouts.
  uint8_t ReadFirstAnswer();
  void WriteCommandBytes(uint8_t command, uint16_t length);

  platform::Platform& platform_;
  uint16_t base_port_ = 0x220;
};

}  // namespace devices
