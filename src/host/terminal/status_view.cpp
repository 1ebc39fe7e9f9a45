/*
 * Turns a PlayStatus into text for the user. StatusLines builds the terminal picture line by line
 * (queue place and file, title and format, device and mixing settings, clock and song position,
 * channel bars, stereo peak meters, a message, and optionally the key list), then trims every line
 * to the width. PlainStartLine packs the same facts into one line. Text taken from files passes
 * through Printable first, so control and non-ASCII bytes appear as escapes, and times pass
 * through SongClock.
 */
#include "host/terminal/status_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "player/player.h"

namespace host {

const char kPlayerKeys[] =
    "  Space       pause and resume\n"
    "  n / p       next and previous song\n"
    "  Right/Left  forward and back 10 s\n"
    "  + / -       volume up and down 1.5 dB\n"
    "  d / D       next and previous device\n"
    "  r / R       higher and lower mixing rate\n"
    "  f           analogue output stage on and off\n"
    "  l           matched or hardware level\n"
    "  h / ?       this list of keys\n"
    "  q           quit\n";

namespace {

// Cuts the line to `width` bytes; a width of zero or less leaves it whole.
std::string Fit(std::string line, int width) {
  if (width > 0 && line.size() > static_cast<size_t>(width))
    line.resize(static_cast<size_t>(width));
  return line;
}

// A bar of `cells` cells, `share` (0..1) of them filled.
std::string Bar(double share, int cells) {
  // Rounds to the nearest cell and clamps, so a share above 1 or below 0 gives a full or empty
  // bar: share 0.5 with 12 cells fills 6, and share 0.04 fills round(0.48) = 0.
  const int filled = std::clamp(static_cast<int>(std::lround(share * cells)), 0, cells);
  return std::string(static_cast<size_t>(filled), '#') +
         std::string(static_cast<size_t>(cells - filled), '.');
}

// A peak as a share of a bar spanning -48..0 dBFS.
double PeakShare(float peak) {
  // A peak of zero or less has no logarithm, so it shows as an empty bar.
  if (peak <= 0) return 0;
  // dBFS is 20·log10(peak); adding 48 and dividing by 48 maps -48 dB to 0 and 0 dB to 1. For
  // example, peak 0.5 is about -6.0 dB, giving (−6.0 + 48) / 48 ≈ 0.875.
  return std::clamp((20 * std::log10(static_cast<double>(peak)) + 48) / 48, 0.0, 1.0);
}

std::string PeakText(float peak) {
  // Silence is padded to the six columns that %6.1f gives the numbers, so the meter text does not
  // shift.
  if (peak <= 0) return "  -inf";
  char text[16];
  std::snprintf(text, sizeof text, "%6.1f", 20 * std::log10(static_cast<double>(peak)));
  return text;
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Control bytes and bytes from 0x7F up each become four characters: a tab becomes \x09. The
    // buffer of 5 holds those four plus the terminator.
    if (u < 0x20 || u > 0x7E) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string SongClock(uint32_t ticks) {
  // Whole seconds, rounded down, with minutes not capped: at 50 ticks a second, 3725 ticks is 74 s
  // and shows as 1:14.
  const uint32_t seconds = ticks / player::TickRate;
  char text[24];
  std::snprintf(text, sizeof text, "%u:%02u", seconds / 60, seconds % 60);
  return text;
}

std::vector<std::string> StatusLines(const PlayStatus& status, int width) {
  std::vector<std::string> lines;
  char text[256];
  // snprintf stops at 255 characters, so an overlong file name is already cut here, before Fit.
  std::snprintf(text, sizeof text, "%zu/%zu  %s", status.place, status.count,
                Printable(status.file).c_str());
  lines.push_back(text);
  lines.push_back("\"" + Printable(status.title) + "\"  " + status.format);
  std::snprintf(text, sizeof text, "%s (%s)  %u Hz  level %s %+.1f dB  filter %s",
                status.device.c_str(), status.device_label.c_str(), status.mix_rate_hz,
                status.level_mode.c_str(), status.gain_db, status.filter ? "auto" : "off");
  lines.push_back(text);
  std::snprintf(text, sizeof text, "%s / %s  order %u/%u  row %2u%s",
                SongClock(status.elapsed_ticks).c_str(), SongClock(status.total_ticks).c_str(),
                status.order, status.song_length, status.row, status.paused ? "  [paused]" : "");
  lines.push_back(text);
  // One bar per channel, as wide as the terminal allows.
  const int channels = std::clamp(status.channels, 1, 8);
  // Six columns per channel are set aside for its number and spacing. For example, width 80 with 4
  // channels gives (80 − 24) / 4 = 14, clamped to 12 cells.
  const int cells = std::clamp((width - 6 * channels) / channels, 2, 12);
  std::string bars;
  for (int c = 0; c < channels; ++c) {
    // Peaks are divided by 16384, so a word at half of the 0..32767 range already fills the bar;
    // higher words are clamped by Bar.
    bars += std::to_string(c + 1) + " " +
            Bar(status.channel_peaks[static_cast<size_t>(c)] / 16384.0, cells) + "  ";
  }
  lines.push_back(bars);
  // Each of the two meters gets half of what remains after 24 columns of labels and dB text, from
  // 4 to 40 cells: width 80 gives 28.
  const int meter = std::clamp((width - 24) / 2, 4, 40);
  lines.push_back("L " + Bar(PeakShare(status.peak_left), meter) + PeakText(status.peak_left) +
                  "  R " + Bar(PeakShare(status.peak_right), meter) + PeakText(status.peak_right) +
                  " dBFS");
  // With no message, the line points to the key list.
  lines.push_back(status.message.empty() ? "h: keys" : Printable(status.message));
  if (status.show_keys) {
    std::string keys = kPlayerKeys;
    size_t start = 0;
    // Splits the list at its newlines. kPlayerKeys ends in one, so the last find lands on the
    // final character, start becomes the size, and no empty line follows.
    while (start < keys.size()) {
      const size_t end = keys.find('\n', start);
      lines.push_back(keys.substr(start, end - start));
      start = end + 1;
    }
  }
  // Trimming comes last, so every line, the key list included, keeps to the width.
  for (std::string& line : lines)
    line = Fit(std::move(line), width);
  return lines;
}

// snprintf truncates a line longer than the 512-byte buffer.
std::string PlainStartLine(const PlayStatus& status) {
  char text[512];
  std::snprintf(text, sizeof text,
                "Playing %s (%zu/%zu): \"%s\", %s, %s, through \"%s\", mixing rate %u Hz",
                Printable(status.file).c_str(), status.place, status.count,
                Printable(status.title).c_str(), status.format.c_str(),
                SongClock(status.total_ticks).c_str(), status.device.c_str(), status.mix_rate_hz);
  return text;
}

}  // namespace host
