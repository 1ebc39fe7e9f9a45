/*
 * Turns command-line choices into video settings. VideoFormatFor picks the container and encoder
 * names from the file's extension, ignoring case. ParseVideoSize reads WIDTHxHEIGHT text into a
 * frame size within the allowed range. On input they cannot use, both return nothing and set
 * `error` to a message for the user.
 */
#include "host/video/video_format.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace host {

std::optional<VideoFormat> VideoFormatFor(const std::filesystem::path& file, std::string* error) {
  // The extension is lowercased, so CLIP.MP4 chooses mp4 too.
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".mp4") return VideoFormat{"mp4", "libx264", "aac"};
  if (extension == ".webm") return VideoFormat{"webm", "libvpx-vp9", "libopus"};
  if (extension == ".mkv") return VideoFormat{"matroska", "libx264", "flac"};
  *error =
      "a video file's name ends in .mp4 (H.264 and AAC), .webm (VP9 and Opus) or .mkv "
      "(H.264 and FLAC), not \"" +
      file.filename().string() + "\"";
  return std::nullopt;
}

namespace {

std::optional<int> ParseSide(std::string_view text) {
  int value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Rejects empty text, text not starting with a digit or minus, trailing characters and values
  // outside int. A leading minus parses, and the range check below then turns the value away.
  if (failure != std::errc() || end != text.data() + text.size() || text.empty()) return {};
  return value;
}

}  // namespace

std::optional<VideoSize> ParseVideoSize(const std::string& text, std::string* error) {
  // The first x or X splits the text: 1280x960 gives 1280 and 960, while 1280x960x2 fails because
  // "960x2" is not a whole number.
  const size_t x = text.find_first_of("xX");
  const std::string_view whole(text);
  const auto width = x == std::string::npos ? std::nullopt : ParseSide(whole.substr(0, x));
  const auto height = x == std::string::npos ? std::nullopt : ParseSide(whole.substr(x + 1));
  if (!width || !height) {
    *error = "--video-size wants WIDTHxHEIGHT in pixels, such as 1280x960, not \"" + text + "\"";
    return std::nullopt;
  }
  auto fits = [](int side) {
    // Each side must be even and within 128 to 4096 pixels, so 1281x960 and 126x128 are both
    // refused.
    return side >= kSmallestVideoSidePx && side <= kLargestVideoSidePx && side % 2 == 0;
  };
  if (!fits(*width) || !fits(*height)) {
    *error = "--video-size wants even sides from " + std::to_string(kSmallestVideoSidePx) + " to " +
             std::to_string(kLargestVideoSidePx) + " pixels, not " + text;
    return std::nullopt;
  }
  return VideoSize{*width, *height};
}

}  // namespace host
