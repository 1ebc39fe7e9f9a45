#pragma once
// A video file written with FFmpeg's libraries: RGB pictures at 60 frames a second and 48 kHz
// 16-bit stereo sound, encoded and muxed as the VideoFormat says, onto a staged file's
// descriptor (so nothing appears under the final name until the caller commits it).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "files/staged_file.h"
#include "host/video/video_format.h"

namespace host {

inline constexpr int kVideoFramesPerSecond = 60;

struct VideoSettings {
  VideoSize size;
  // H.264 in RGB without loss (libx264rgb, quantiser 0): big files whose frames decode to
  // exactly the pictures given. Not for .webm.
  bool lossless = false;
};

class VideoWriter {
 public:
  // Nothing, with `error` set, when an encoder is missing or the file cannot be started.
  static std::unique_ptr<VideoWriter> Create(files::StagedFile& file, const VideoFormat& format,
                                             const VideoSettings& settings, std::string* error);
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // The next frame: width*height*3 bytes of R, G, B, row by row.
  bool AddPicture(const uint8_t* rgb);
  // The next frame showing the same picture as the one before.
  bool RepeatPicture();
  // Interleaved left, right samples.
  bool AddSound(const int16_t* frames, size_t frame_count);
  // Flushes the encoders and writes the container's index; false with failure() set.
  bool Close();

  VideoSize size() const { return settings_.size; }
  int64_t pictures_written() const { return pictures_; }
  int64_t sound_frames_written() const { return sound_frames_; }
  const std::string& failure() const { return failure_; }

  struct Parts;  // FFmpeg's contexts, kept out of this header

 private:
  VideoWriter(files::StagedFile& file, const VideoSettings& settings);
  bool Open(const VideoFormat& format);
  bool SendPicture();
  bool EncodeSoundFrame(size_t frame_count);
  bool Drain(bool video);
  bool Fail(const std::string& what, int code);

  files::StagedFile& file_;
  VideoSettings settings_;
  std::unique_ptr<Parts> parts_;
  int64_t pictures_ = 0;
  int64_t sound_frames_ = 0;
  bool closed_ = false;
  std::string failure_;
};

// A video file staged beside its final name and the writer filling it.
struct StagedVideo {
  std::unique_ptr<files::StagedFile> staged;
  std::unique_ptr<VideoWriter> writer;
};

// Opens a writer for `file` in the format its extension names, staged so that an unfinished
// video never takes the file's name. Nothing, with the reason in `error`, when it cannot.
std::optional<StagedVideo> OpenStagedVideo(const std::filesystem::path& file,
                                           const VideoSettings& settings, std::string* error);

}  // namespace host
