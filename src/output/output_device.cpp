/*
 * Builds device records with names cut to 20 characters, and looks up their description text in
 * the registry's shared message map.
 */
#include "output/output_device.h"

namespace output {

std::string MessageText(const MessageList& messages, uint16_t number) {
  const auto found = messages.find(number);
  return found == messages.end() ? std::string() : found->second;
}

OutputDevice::OutputDevice(std::string_view name, bool is_dma, uint16_t info_message)
    : name_(name.substr(0, kMaxDeviceNameLength)), is_dma_(is_dma), info_message_(info_message) {}

std::string OutputDevice::Info() const {
  // A record that is not yet registered has no message list.
  if (messages_ == nullptr) return {};
  std::string text = MessageText(*messages_, info_message_);
  if (text.size() > kMaxInfoLength) text.resize(kMaxInfoLength);
  return text;
}

}  // namespace output
