#pragma once
// The FM chip of an AdLib card (Yamaha YM3812, OPL2) at 388h (address and status) and 389h
// (data). Sound comes from the chip's generator (Ym3812); each register write reaches it at its
// virtual time, after the chip's samples up to that instant are made. The two timers and the
// status register live here, on the virtual clock.
#include <array>
#include <cstdint>

#include "machine/audio_capture.h"
#include "machine/ym3812.h"

namespace machine {

inline constexpr uint16_t kOplAddressPort = 0x388;
inline constexpr uint16_t kOplDataPort = 0x389;
// The card's 14.31818 MHz crystal divided by 288 clocks the chip's samples (49,716 Hz), and the
// same crystal divided by 12 clocks the timer: one chip sample every 24 input clocks, exactly.
inline constexpr uint64_t kOplSampleClocks = 24;
// Timer 1 counts every 4 chip samples (80 us), timer 2 every 16 (320 us).
inline constexpr uint64_t kOplTimer1TickClocks = 4 * kOplSampleClocks;
inline constexpr uint64_t kOplTimer2TickClocks = 16 * kOplSampleClocks;

class Opl2 {
 public:
  explicit Opl2(AudioCapture& capture);
  Opl2(const Opl2&) = delete;
  Opl2& operator=(const Opl2&) = delete;

  void WriteAddress(uint8_t value) { address_ = value; }
  void WriteData(uint8_t value, uint64_t now_clocks);
  // Bit 7 a timer flag is up, bit 6 timer 1's, bit 5 timer 2's; bits 1 and 2 float high.
  uint8_t ReadStatus(uint64_t now_clocks);

  // Makes the chip's samples up to `clocks`.
  void RenderTo(uint64_t clocks);

  uint8_t Register(uint8_t index) const { return registers_[index]; }
  uint8_t address() const { return address_; }

 private:
  struct Timer {
    uint64_t tick_clocks = 0;
    uint8_t preset = 0;
    bool running = false;
    bool masked = false;
    bool flag = false;
    uint64_t next_overflow_clocks = 0;

    void Update(uint64_t now_clocks);
    void Start(uint64_t now_clocks);
  };
  void WriteTimerControl(uint8_t value, uint64_t now_clocks);
  // Waveform selects reach the generator only while register 01h enables them, as on the YM3812.
  void SendWaveform(uint8_t index);

  AudioCapture& capture_;
  AudioCapture::SourceId source_ = 0;
  Ym3812 chip_;
  std::array<uint8_t, 256> registers_{};
  uint8_t address_ = 0;
  // Until the first write the chip is silent and makes no samples.
  bool active_ = false;
  uint64_t next_sample_clocks_ = 0;
  int32_t level_ = 0;
  Timer timer1_{kOplTimer1TickClocks};
  Timer timer2_{kOplTimer2TickClocks};
};

}  // namespace machine
