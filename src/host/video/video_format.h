#pragma once
// What a video file holds, chosen by its name's extension, and the frame size it is drawn at.
#include <filesystem>
#include <optional>
#include <string>

namespace host {

struct VideoFormat {
  const char* container = "";    // libavformat's muxer name
  const char* video_codec = "";  // libavcodec's encoder names
  const char* audio_codec = "";
};

// .mp4: H.264 and AAC; .webm: VP9 and Opus; .mkv: H.264 and FLAC (lossless sound). Nothing,
// with `error` saying what is known, for another extension.
std::optional<VideoFormat> VideoFormatFor(const std::filesystem::path& file, std::string* error);

struct VideoSize {
  int width_px = 1280;
  int height_px = 960;
};

// The frame's smallest and largest sides: from a thumbnail (a picture larger than the frame is
// shrunk by a whole divisor) to 4K, the largest frame common players decode.
inline constexpr int kSmallestVideoSidePx = 128;
inline constexpr int kLargestVideoSidePx = 4096;

// "WxH" with even sides in the range above (the encoders halve the colour planes); nothing,
// with `error` set, otherwise.
std::optional<VideoSize> ParseVideoSize(const std::string& text, std::string* error);

}  // namespace host
