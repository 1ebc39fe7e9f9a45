#include "devices/speaker_device.h"

#include <utility>

namespace devices {

namespace {

constexpr uint16_t kTimerControlPort = 0x43;
constexpr uint16_t kTimerChannel2Port = 0x42;
constexpr uint16_t kSystemControlPort = 0x61;
// Port 61h bit 0 gates timer channel 2, bit 1 connects the speaker to its output.
constexpr uint8_t kSpeakerBits = 0x03;

// The curve as runs of (value, repeats), in ascending sample order.
constexpr std::array<uint8_t, 256> BuildSpeakerCurve() {
  constexpr std::pair<uint8_t, uint8_t> kRuns[] = {
      {64, 10}, {63, 12}, {62, 10}, {61, 9}, {60, 10}, {59, 10}, {58, 10}, {57, 10},
      {56, 8},  {55, 5},  {54, 4},  {53, 4}, {52, 3},  {51, 2},  {50, 2},  {49, 2},
      {48, 2},  {47, 1},  {46, 1},  {45, 1}, {44, 1},  {43, 1},  {42, 1},  {41, 1},
      {40, 1},  {39, 1},  {38, 1},  {37, 1}, {36, 1},  {35, 1},  {34, 1},  {33, 1},
      {32, 1},  {31, 1},  {30, 1},  {29, 1}, {28, 1},  {27, 1},  {26, 1},  {25, 1},
      {24, 1},  {23, 1},  {22, 1},  {21, 1}, {20, 1},  {19, 1},  {18, 1},  {17, 2},
      {16, 2},  {15, 2},  {14, 2},  {13, 3}, {12, 4},  {11, 4},  {10, 5},  {9, 9},
      {8, 12},  {7, 7},   {6, 11},  {5, 10}, {4, 10},  {3, 10},  {2, 9},   {1, 11}};
  std::array<uint8_t, 256> curve{};
  size_t i = 0;
  for (const auto& [value, repeats] : kRuns) {
    for (uint8_t r = 0; r < repeats; ++r)
      curve[i++] = value;
  }
  // Every one of the 256 sample values has its entry, no more.
  if (i != curve.size()) throw "speaker curve runs do not cover 256 values";
  return curve;
}

}  // namespace

constinit const std::array<uint8_t, 256> SpeakerCurve = BuildSpeakerCurve();

SpeakerDevice::SpeakerDevice(platform::Platform& platform, output::TimerService& timer)
    : TimerDevice("Speaker", false, 0x200, timer), platform_(platform) {}

void SpeakerDevice::Start(uint16_t rate_hz) {
  platform_.PortOut(kSystemControlPort,
                    static_cast<uint8_t>(platform_.PortIn(kSystemControlPort) | kSpeakerBits));
  platform_.PortOut(kTimerControlPort, 0xB6);
  platform_.PortOut(kTimerControlPort, 0xB0);
  platform_.PortOut(kTimerControlPort, 0x34);
  platform_.PortOut(kTimerChannel2Port, 0);
  platform_.PortOut(kTimerChannel2Port, 0);
  // Channel 2 now takes one-byte counts in mode 0: low from each count's write until it runs out.
  platform_.PortOut(kTimerControlPort, 0x90);
  timer_.SetTimerRate(rate_hz);
  timer_.HookTimer();
  ScaleSpeakerCounts();
}

void SpeakerDevice::SetRate(uint16_t rate_hz) {
  timer_.SetTimerRate(rate_hz);
  timer_.HookTimer();
  ScaleSpeakerCounts();
}

void SpeakerDevice::Stop() {
  platform_.PortOut(kSystemControlPort,
                    static_cast<uint8_t>(platform_.PortIn(kSystemControlPort) & ~kSpeakerBits));
}

void SpeakerDevice::ScaleSpeakerCounts() {
  const uint16_t half = static_cast<uint16_t>(timer_.state().PitDivisor >> 1);
  for (size_t i = 0; i < SpeakerCounts.size(); ++i) {
    const uint16_t scaled = static_cast<uint16_t>((SpeakerCurve[i] - 1) * half);
    SpeakerCounts[i] = static_cast<uint8_t>(scaled / 57 + 1);
  }
}

void SpeakerDevice::Tick() {
  // First of all, so every pulse starts at the same point after the tick.
  platform_.PortOut(kTimerChannel2Port, PendingCount);
  timer_.RunTick([this](output::SideSums sums) {
    const uint8_t sample = output::UnsignedSample(output::SaturatingAdd(sums.left, sums.right));
    PendingCount = SpeakerCounts[sample];
  });
}

}  // namespace devices
