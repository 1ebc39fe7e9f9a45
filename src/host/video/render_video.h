#pragma once
// render's video: a RenderView frame for every 1/60 s of the rendered sound, with that sound,
// written through a staged file so that nothing appears under the name until it is complete.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/staged_file.h"
#include "host/video/render_view.h"
#include "host/video/video_writer.h"
#include "player/player.h"
#include "wiring/hook.h"

namespace host {

class RenderVideo {
 public:
  // Nothing, with `error` set, for a name with an unknown extension or a file that cannot be
  // started.
  static std::unique_ptr<RenderVideo> Start(const std::filesystem::path& file,
                                            const VideoSettings& settings, std::string* error);
  RenderVideo(const RenderVideo&) = delete;
  RenderVideo& operator=(const RenderVideo&) = delete;

  // The player whose channels the level bars show.
  void Follow(player::Player& player);
  void SetCaption(RenderCaption caption) { view_.SetCaption(std::move(caption)); }
  // The rendered sound, 16-bit interleaved stereo at 48 kHz; each 1/60 s of it makes a frame.
  void Heard(const int16_t* frames, size_t frame_count);
  // The last frame (for sound shorter than a frame), then the file under its name; false with
  // `error` set (and nothing left behind) when that fails.
  bool Finish(std::string* error);

 private:
  RenderVideo(std::unique_ptr<files::StagedFile> staged, std::unique_ptr<VideoWriter> writer);
  void WriteFrame();

  std::unique_ptr<files::StagedFile> staged_;
  std::unique_ptr<VideoWriter> writer_;
  RenderView view_;
  std::vector<int16_t> frame_sound_;  // the sound of the frame being filled
  std::vector<uint8_t> rgb_;
  bool failed_ = false;
  wiring::Subscription blocks_;
};

}  // namespace host
