// The queue between the machine and the sound card: the machine is held to the target fill, and
// a short underrun fades out and back in instead of clicking.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "host/live/audio_ring.h"

namespace {

constexpr uint32_t kRate = 48000;
constexpr double kPi = 3.14159265358979323846;

// Interleaved stereo frames of a 440 Hz sine at 0.8, continuing from frame `from`.
std::vector<float> Sine(size_t from, size_t count) {
  std::vector<float> out(count * 2);
  for (size_t i = 0; i < count; ++i) {
    const float v = static_cast<float>(0.8 * std::sin(2 * kPi * 440 * double(from + i) / kRate));
    out[i * 2] = v;
    out[i * 2 + 1] = v;
  }
  return out;
}

// The largest step between neighbouring frames on the left side.
float LargestStep(const std::vector<float>& frames) {
  float largest = 0;
  for (size_t i = 2; i < frames.size(); i += 2) {
    largest = std::max(largest, std::fabs(frames[i] - frames[i - 2]));
  }
  return largest;
}

TEST(AudioRing, ShortUnderrunFadesInsteadOfClicking) {
  host::AudioRing ring(kRate);
  std::vector<float> heard;
  auto card = [&](size_t frames) {
    std::vector<float> out(frames * 2);
    ring.Fill(out.data(), frames);
    heard.insert(heard.end(), out.begin(), out.end());
  };
  size_t pushed = 0;
  auto push = [&](size_t frames) {
    const std::vector<float> sine = Sine(pushed, frames);
    ring.Push(sine.data(), frames);
    pushed += frames;
  };
  // Before enough is queued the card hears silence; then the sine fades in.
  push(480);
  card(512);
  EXPECT_EQ(ring.frames_played(), 0u);
  push(ring.resume_frames());
  for (int i = 0; i < 4; ++i)
    card(512);
  // The machine stalls: the queue runs dry in the middle of the sine, then catches up.
  card(512);
  EXPECT_EQ(ring.underruns(), 1u);
  push(ring.target_frames() - 1);
  for (int i = 0; i < 6; ++i)
    card(512);
  EXPECT_EQ(ring.underruns(), 2u) << "the catch-up ran dry again at its end";
  // Nothing pushed was lost, and no step is bigger than the sine's own steepest one.
  EXPECT_EQ(ring.frames_played(), pushed);
  const float sine_step = static_cast<float>(0.8 * 2 * kPi * 440 / kRate);
  EXPECT_LT(LargestStep(heard), sine_step * 1.2f);
  EXPECT_GT(LargestStep(heard), sine_step * 0.8f);
}

TEST(AudioRing, PushWaitsWhileTheTargetIsQueued) {
  host::AudioRing ring(kRate);
  // Below the target a push goes straight in, however long it is.
  const size_t first = ring.target_frames() + 100;
  const std::vector<float> sine = Sine(0, first + 10);
  ring.Push(sine.data(), first);
  EXPECT_EQ(ring.queued_frames(), first);
  // Above it the next push waits for the card.
  std::thread machine([&] { ring.Push(sine.data() + first * 2, 10); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ring.queued_frames(), first);
  std::vector<float> out(512 * 2);
  ring.Fill(out.data(), 512);
  machine.join();
  EXPECT_EQ(ring.queued_frames(), first - 512 + 10);
}

}  // namespace
