/*
 * Decides once per retrace whether the live window must capture the picture again. The
 * constructor's subscription raises a flag for any write to a VGA port. MayHaveChanged combines
 * that flag with the machine's video change counter and a kept copy of text memory, then clears
 * the flag.
 */
#include "host/pc/display_watch.h"

#include <cstring>

#include "machine/constants.h"

namespace host {

namespace {
constexpr uint16_t kFirstVgaPort = 0x3B0;
constexpr uint16_t kLastVgaPort = 0x3DF;
}  // namespace

DisplayWatch::DisplayWatch(machine::Machine& pc)
    : pc_(pc), port_written_(pc.port_written.Subscribe([this](uint16_t port, uint8_t, uint64_t) {
        if (port >= kFirstVgaPort && port <= kLastVgaPort) registers_written_ = true;
      })) {}

bool DisplayWatch::MayHaveChanged(int last_width_px) {
  // The post-increment makes retraces 0, 8, 16 and so on the blink steps.
  const bool blink_step = (retraces_++ % kBlinkStepRetraces) == 0;
  const uint8_t* text = pc_.Memory(machine::kTextMemoryAddress);
  const bool text_changed = std::memcmp(text, text_copy_.data(), kTextBytes) != 0;
  if (text_changed) std::memcpy(text_copy_.data(), text, kTextBytes);
  const uint32_t video_changes = pc_.VideoChanges();
  const bool video_changed = video_changes != video_changes_seen_;
  video_changes_seen_ = video_changes;
  const bool text_picture = last_width_px == kTextWidthPx;
  const bool changed =
      registers_written_ || video_changed || (text_picture && (text_changed || blink_step));
  // The flag starts true, so the first call always asks for a capture.
  registers_written_ = false;
  return changed;
}

}  // namespace host
