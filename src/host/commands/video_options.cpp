/*
 * Registers the three video options on a command, checks that --video-lossless goes with a
 * container whose format uses libx264, and turns the option text into VideoSettings. The file name
 * and the size are checked by their validators as they are parsed, so settings() reads the size
 * again without expecting a failure.
 */
#include "host/commands/video_options.h"

#include "host/video/video_format.h"

namespace host {

void VideoOptions::AddTo(CLI::App& command, const std::string& what) {
  command
      .add_option("--video", file,
                  "Write a video of " + what +
                      ": .mp4 (H.264, AAC), .webm (VP9, Opus) or .mkv (H.264, FLAC)")
      ->check(CLI::Validator(
          [](std::string& name) {
            std::string error;
            // A validator accepts with an empty string and refuses with any other text, here the
            // format's own error.
            return VideoFormatFor(name, &error) ? std::string() : error;
          },
          "FILE", "video file name"));
  command
      .add_option("--video-size", size,
                  "The video's frame, WIDTHxHEIGHT with even sides; the picture is scaled by "
                  "whole pixels and centred")
      ->check(CLI::Validator(
          [](std::string& text) {
            std::string error;
            return ParseVideoSize(text, &error) ? std::string() : error;
          },
          "WxH", "video size"))
      ->capture_default_str();
  command.add_flag("--video-lossless", lossless,
                   "H.264 in RGB without loss (libx264rgb): exact pictures, large files; not for "
                   ".webm");
}

bool VideoOptions::Check(std::string* error) const {
  const auto format = VideoFormatFor(file, error);
  // Only a known format whose codec is not libx264 clashes with lossless; with no format found,
  // Check passes.
  if (lossless && format && std::string(format->video_codec) != "libx264") {
    *error = "--video-lossless makes H.264: the video's name ends in .mp4 or .mkv";
    return false;
  }
  return true;
}

VideoSettings VideoOptions::settings() const {
  std::string error;
  VideoSettings settings;
  // A size that does not parse falls back to a default VideoSize, and its error is discarded.
  settings.size = ParseVideoSize(size, &error).value_or(VideoSize{});
  settings.lossless = lossless;
  return settings;
}

}  // namespace host
