#pragma once
// The list of registered output devices, most recent first, and the current one.
#include <cstdint>
#include <string>
#include <string_view>

#include "output/output_control.h"
#include "output/output_device.h"
#include "wiring/hook.h"

namespace output {

class DeviceRegistry {
 public:
  DeviceRegistry() = default;
  DeviceRegistry(const DeviceRegistry&) = delete;
  DeviceRegistry& operator=(const DeviceRegistry&) = delete;

  // Links a record in at the head of the list; the first record ever registered becomes current.
  void RegisterDevice(OutputDevice& device);
  // First record in list order whose name begins with `text`, ignoring ASCII letter case.
  OutputDevice* FindDevice(std::string_view text) const;
  // Makes `device` current, stopping and restarting the output around the change if it runs;
  // `device_selected` is raised before the output starts again.
  void SelectDevice(OutputDevice* device);
  // The text stored under `number` in the message list, or the empty text.
  std::string DeviceMessage(uint16_t number) const;

  // The output whose stop and start `SelectDevice` runs around a change.
  void AttachOutput(OutputControl& output) { output_ = &output; }

  OutputDevice* DeviceList = nullptr;
  OutputDevice* CurrentDevice = nullptr;
  // Raised on every selection with the device now current (the host cables its speakers here).
  wiring::Hook<const OutputDevice&> device_selected;
  uint8_t DeviceCount = 0;
  // Indexed texts; nothing in the program loads any, so every lookup gives the empty text.
  MessageList Messages;

 private:
  OutputControl* output_ = nullptr;
};

}  // namespace output
