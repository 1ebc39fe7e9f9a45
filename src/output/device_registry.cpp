/*
 * Keeps output devices in a singly linked list threaded through their own `next_` fields, newest
 * at the head, and switches the current device, pausing a running output around the switch so the
 * old device is stopped before the new one becomes current.
 */
#include "output/device_registry.h"

namespace output {

namespace {
char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsPrefixIgnoringCase(std::string_view text, std::string_view name) {
  // An empty text is a prefix of every name, so it finds the head of the list; a text longer than
  // the name never matches.
  if (text.size() > name.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (UpperAscii(text[i]) != UpperAscii(name[i])) return false;
  }
  return true;
}
}  // namespace

void DeviceRegistry::RegisterDevice(OutputDevice& device) {
  // The record is given the registry's message list so that its `Info` can look up its text later.
  device.next_ = DeviceList;
  device.messages_ = &Messages;
  DeviceList = &device;
  if (CurrentDevice == nullptr) SelectDevice(&device);
  ++DeviceCount;
}

OutputDevice* DeviceRegistry::FindDevice(std::string_view text) const {
  for (OutputDevice* device = DeviceList; device != nullptr; device = device->Next()) {
    if (IsPrefixIgnoringCase(text, device->Name())) return device;
  }
  return nullptr;
}

void DeviceRegistry::SelectDevice(OutputDevice* device) {
  if (device == nullptr) return;
  // The device is stopped and then restarted by the output, so the new device's `Start` runs
  // rather than the old device's.
  if (output_ != nullptr && output_->OutputRunning()) {
    output_->StopOutput();
    CurrentDevice = device;
    device_selected.Raise(*device);
    output_->StartOutput();
  } else {
    CurrentDevice = device;
    device_selected.Raise(*device);
  }
}

std::string DeviceRegistry::DeviceMessage(uint16_t number) const {
  return MessageText(Messages, number);
}

}  // namespace output
