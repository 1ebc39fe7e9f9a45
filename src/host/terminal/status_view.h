#pragma once
// What the player shows while a song plays, as lines of text: on a terminal redrawn in place,
// elsewhere one plain line per song.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct PlayStatus {
  // Place in the queue, 1-based, of `count`.
  size_t place = 0;
  size_t count = 0;
  std::string file;
  std::string title;
  std::string format;
  std::string device;
  std::string device_label;
  uint16_t mix_rate_hz = 0;
  uint32_t elapsed_ticks = 0;
  uint32_t total_ticks = 0;
  uint16_t order = 0;
  uint16_t song_length = 0;
  uint8_t row = 0;
  bool paused = false;
  int channels = 4;
  // Each channel's loudest word since the last picture, 0 to 32767.
  std::array<uint16_t, 8> channel_peaks = {};
  // The heard sound's peaks since the last picture, full scale 1.
  float peak_left = 0;
  float peak_right = 0;
  std::string level_mode;
  double gain_db = 0;
  bool filter = true;
  // The last thing to say (a gain held, a song skipped), or nothing.
  std::string message;
  bool show_keys = false;
};

// The player's keys, one per line, as --help and the "h" key show them.
extern const char kPlayerKeys[];

// Text from a file with every byte outside printable ASCII shown as \xNN.
std::string Printable(std::string_view text);
// Ticks of 1/50 s as M:SS.
std::string SongClock(uint32_t ticks);
// The terminal picture, each line at most `width` columns.
std::vector<std::string> StatusLines(const PlayStatus& status, int width);
// One line saying what starts to play, for output that is no terminal.
std::string PlainStartLine(const PlayStatus& status);

}  // namespace host
