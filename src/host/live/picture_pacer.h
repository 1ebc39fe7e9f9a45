#pragma once
// Holds pictures until the sound card has played up to their moment. The machine runs ahead of
// the card by what the audio ring holds, so a picture shown at once would come before its sound.
#include <cstdint>
#include <deque>

#include "host/live/window.h"
#include "machine/display_frame.h"

namespace host {

class PicturePacer {
 public:
  explicit PicturePacer(Window& window) : window_(window) {}

  // A picture of the moment at which `audio_frame` host frames of sound have been made.
  void Add(const machine::DisplayFrame& picture, uint64_t audio_frame);
  // Shows the newest picture whose moment the card has played.
  void ShowDue(uint64_t frames_played);

 private:
  struct Held {
    uint64_t audio_frame = 0;
    machine::DisplayFrame picture;
  };
  // A few frames cover the ring's 45 ms; beyond that the oldest is shown at once.
  static constexpr size_t kMaxHeld = 8;

  Window& window_;
  std::deque<Held> held_;
};

}  // namespace host
