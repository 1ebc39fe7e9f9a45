#pragma once
// What the frame-per-tick Sound Blaster devices share ("SBlaster-Mono" and the DAC and Sound
// Blaster pairs): the card is their detection, the start switches the DSP's speaker on before
// the timer runs at the rate, the stop switches it off.
#include <cstdint>
#include <string_view>

#include "devices/sb_access.h"
#include "devices/timer_device.h"

namespace devices {

class SbTimerDevice : public TimerDevice {
 public:
  SbTimerDevice(std::string_view name, uint16_t info_message, SbAccess& sb,
                output::TimerService& timer)
      : TimerDevice(name, false, info_message, timer), sb_(sb) {}

  bool Detect() override { return sb_.SbDetect(); }
  void Start(uint16_t rate_hz) override { SbTimerStart(rate_hz); }
  void Stop() override { SbTimerStop(); }

  void SbTimerStart(uint16_t rate_hz) {
    sb_.DspInit();
    timer_.SetTimerRate(rate_hz);
    timer_.HookTimer();
  }
  void SbTimerStop() { sb_.DspSpeakerOff(); }

 protected:
  SbAccess& sb_;
};

}  // namespace devices
