#pragma once
// The record every output device fills in: its name, whether it plays by DMA, and its entries.
// The framework drives the current device only through these.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace output {

class DeviceRegistry;

inline constexpr size_t kMaxDeviceNameLength = 20;
inline constexpr size_t kMaxInfoLength = 50;

// Indexed texts the devices are described by.
using MessageList = std::map<uint16_t, std::string>;
// The text stored under `number`, or the empty text.
std::string MessageText(const MessageList& messages, uint16_t number);

class OutputDevice {
 public:
  OutputDevice(std::string_view name, bool is_dma, uint16_t info_message);
  virtual ~OutputDevice() = default;
  OutputDevice(const OutputDevice&) = delete;
  OutputDevice& operator=(const OutputDevice&) = delete;

  const std::string& Name() const { return name_; }
  bool IsDma() const { return is_dma_; }
  uint16_t InfoMessage() const { return info_message_; }
  OutputDevice* Next() const { return next_; }

  // The device's description from the message list, cut to 50 characters.
  virtual std::string Info() const;
  // True if the hardware is present and usable; called with output stopped.
  virtual bool Detect() = 0;
  // Prepares the hardware and starts output; called with interrupts disabled.
  virtual void Start(uint16_t rate_hz) = 0;
  // Changes the rate while running; called from inside the timer interrupt.
  virtual void SetRate(uint16_t rate_hz) = 0;
  // The playable rate closest to `rate_hz`.
  virtual uint16_t NearestRate(uint16_t rate_hz) = 0;
  // The routine the timer hook installs on interrupt 8; never called as a procedure.
  virtual platform::InterruptHandler TimerHandler() = 0;
  // Every device leaves it empty; nothing calls it.
  virtual void Spare() {}
  // Silences the device; called with interrupts disabled before the timer is restored.
  virtual void Stop() = 0;

 private:
  friend class DeviceRegistry;

  std::string name_;
  bool is_dma_ = false;
  uint16_t info_message_ = 0;
  OutputDevice* next_ = nullptr;
  // The registry's message list, once registered.
  const MessageList* messages_ = nullptr;
};

}  // namespace output
