#pragma once
// The picture of a render's video, drawn by the program itself in the disk's own font: the
// song's title, the device's label, the time, a level bar per channel of the song and an
// oscilloscope of each output side.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/png/indexed_png.h"
#include "machine/display_frame.h"
#include "output/sample_block.h"

namespace host {

struct RenderCaption {
  std::string title;
  std::string device_label;
  double total_seconds = 0;  // 0: not known
  int channels = 4;          // the song's, 1 to 8
};

class RenderView {
 public:
  static constexpr int kWidthPx = 640;
  static constexpr int kHeightPx = 480;
  static constexpr int kMaxChannels = 8;

  RenderView();

  void SetCaption(RenderCaption caption) { caption_ = std::move(caption); }
  // A block as the player rendered it: raises each channel's level to its peak in the block.
  void AddBlock(const output::SampleBlock& block);
  // The picture at `seconds`, its scopes showing `frame_count` interleaved stereo samples (the
  // sound of the frame's time). The levels then fall back for the next frame.
  const machine::DisplayFrame& Draw(double seconds, const int16_t* sound, size_t frame_count);

 private:
  void DrawLevels();
  void DrawScope(int top_px, const int16_t* sound, size_t frame_count, int side);

  RenderCaption caption_;
  std::array<double, kMaxChannels> levels_{};  // 0 to 1 of a channel's full swing
  datafile::IndexedImage image_;
  machine::DisplayFrame frame_;
};

}  // namespace host
