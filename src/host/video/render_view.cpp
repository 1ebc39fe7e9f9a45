/*
 * Draws each picture of a render video into one reused indexed image with a fixed eight-colour
 * palette: a caption with title, device label and clock, a bar per channel, and two oscilloscopes.
 * It then copies the pixels into the DisplayFrame it returns. Between pictures, AddBlock raises
 * each channel's level to its peak. Draw decays the levels by kLevelFall after drawing, so bars
 * rise at once and fall gradually. The scopes show only the sound passed to Draw.
 */
#include "host/video/render_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/datafile/bitmap_font.h"
#include "host/datafile/canvas.h"

namespace host {

namespace {

// The picture's colours, by palette index.
enum Colour : uint8_t {
  kBackground = 0,
  kText = 1,
  kDimText = 2,
  kBarLow = 3,
  kBarHigh = 4,
  kBarTrack = 5,
  kScopeLine = 6,
  kScopeAxis = 7,
};
// RGB triples in the order of Colour; the constructor copies them into the frame's palette.
constexpr uint8_t kColours[][3] = {
    {10, 12, 28},  {240, 232, 200}, {150, 150, 170}, {70, 200, 110},
    {240, 90, 60}, {36, 40, 64},    {120, 210, 250}, {50, 56, 90},
};

// A channel's word is its sample byte times its volume multiplier, which a byte holds (at most
// 127: four channels at full volume).
constexpr double kChannelFullScale = 128.0 * 127;
// Per frame a bar falls to this share of its height, about 0.3 s from full to a tenth.
constexpr double kLevelFall = 0.88;

// Layout in pixels of the 640x480 picture: bars from y 120 to 240, the left scope from 272, and
// the right scope from 272 + 96 + 24 = 392.
constexpr int kMargin = 24;
constexpr int kBarsTop = 120;
constexpr int kBarsHeight = 120;
constexpr int kScopeHeight = 96;
constexpr int kFirstScopeTop = 272;

std::string Clock(double seconds) {
  // Truncates to tenths and counts negative times as zero: 75.37 s gives 753 tenths, shown as
  // 1:15.3.
  const int tenths = static_cast<int>(std::max(0.0, seconds) * 10);
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
  return text;
}

// Only the characters the font draws; others become '?'.
std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text)
    out += datafile::BitmapFont::Has(c) ? c : '?';
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

}  // namespace

// Palette and size are set once here, so each Draw only has to replace the pixels.
RenderView::RenderView() : image_(datafile::BlankImage(kWidthPx, kHeightPx)) {
  for (size_t entry = 0; entry < std::size(kColours); ++entry)
    std::copy_n(kColours[entry], 3, &frame_.palette_rgb[entry * 3]);
  frame_.width_px = kWidthPx;
  frame_.height_px = kHeightPx;
}

void RenderView::AddBlock(const output::SampleBlock& block) {
  if (block.Data == nullptr) return;
  // Only the first eight words of each frame are read, the most channels the bars show.
  const int words = std::min<int>(block.WordsPerFrame, kMaxChannels);
  for (int frame = 0; frame < block.FrameCount; ++frame) {
    for (int channel = 0; channel < words; ++channel) {
      // Words are divided by 128·127 = 16256, so a word of −8128 gives 0.5; anything beyond full
      // scale counts as 1.
      const double level = std::abs(block.Data[frame].Words[channel]) / kChannelFullScale;
      // Levels only rise here; Draw is what lowers them.
      levels_[channel] = std::max(levels_[channel], std::min(1.0, level));
    }
  }
}

const machine::DisplayFrame& RenderView::Draw(double seconds, const int16_t* sound,
                                              size_t frame_count) {
  // The whole image is cleared each time, so nothing of the previous picture remains.
  datafile::FillRect(image_, 0, 0, kWidthPx, kHeightPx, kBackground);
  const auto& big = datafile::kFont8x16;
  const auto& small = datafile::kFont8x8;
  datafile::DrawText(image_, big, kMargin, kMargin, Printable(caption_.title), 2, kText);
  datafile::DrawText(image_, big, kMargin, kMargin + 40, Printable(caption_.device_label), 1,
                     kDimText);
  std::string time = Clock(seconds);
  if (caption_.total_seconds > 0) time += " / " + Clock(caption_.total_seconds);
  // Right-aligned: the left edge is the picture's width less the margin and the text's width.
  datafile::DrawText(image_, big, kWidthPx - kMargin - datafile::TextWidth(time, 1), kMargin + 40,
                     time, 1, kText);
  DrawLevels();
  datafile::DrawText(image_, small, kMargin, kFirstScopeTop - 12, "left", 1, kDimText);
  DrawScope(kFirstScopeTop, sound, frame_count, 0);
  datafile::DrawText(image_, small, kMargin, kFirstScopeTop + kScopeHeight + 12, "right", 1,
                     kDimText);
  DrawScope(kFirstScopeTop + kScopeHeight + 24, sound, frame_count, 1);
  // The returned reference is the view's own frame, rewritten by the next Draw.
  frame_.pixels = image_.pixels;
  // The decay comes after drawing, so a peak is shown at full height once. A full bar then falls
  // to 0.88, then 0.77, one step per picture, unless AddBlock raises it again.
  for (double& level : levels_)
    level *= kLevelFall;
  return frame_;
}

void RenderView::DrawLevels() {
  const int channels = std::clamp(caption_.channels, 1, kMaxChannels);
  // Each channel gets an equal slot of the 592 pixels inside the margins, and its bar takes three
  // quarters of that: with 4 channels, slots are 148 wide and bars 111.
  const int slot = (kWidthPx - 2 * kMargin) / channels;
  const int bar_width = slot * 3 / 4;
  const auto& small = datafile::kFont8x8;
  for (int channel = 0; channel < channels; ++channel) {
    const int left = kMargin + channel * slot;
    datafile::FillRect(image_, left, kBarsTop, bar_width, kBarsHeight, kBarTrack);
    // The bar height in pixels, from 0 to 120.
    const int height = static_cast<int>(std::lround(levels_[channel] * kBarsHeight));
    // The top fifth of the swing in the warning colour.
    const int high_from = kBarsHeight * 4 / 5;
    // The low colour covers up to 96 pixels (four fifths); anything above is drawn in the high
    // colour, so height 108 is 96 low and 12 high.
    const int low = std::min(height, high_from);
    datafile::FillRect(image_, left, kBarsTop + kBarsHeight - low, bar_width, low, kBarLow);
    if (height > high_from) {
      datafile::FillRect(image_, left, kBarsTop + kBarsHeight - height, bar_width,
                         height - high_from, kBarHigh);
    }
    datafile::DrawText(image_, small, left, kBarsTop + kBarsHeight + 4, std::to_string(channel + 1),
                       1, kDimText);
  }
}

void RenderView::DrawScope(int top_px, const int16_t* sound, size_t frame_count, int side) {
  const int width = kWidthPx - 2 * kMargin;
  const int middle = top_px + kScopeHeight / 2;
  datafile::FillRect(image_, kMargin, middle, width, 1, kScopeAxis);
  if (frame_count == 0) return;
  int previous_y = middle;
  for (int x = 0; x < width; ++x) {
    // Each of the 592 columns reads the sample at an evenly spaced index, skipping or repeating
    // samples as the count needs.
    const size_t at = static_cast<size_t>(x) * frame_count / static_cast<size_t>(width);
    // Interleaved stereo: side 0 reads the left value, side 1 the right.
    const int16_t sample = sound[at * 2 + static_cast<size_t>(side)];
    // Positive samples go up, within 47 pixels of the middle: 32767 gives middle − 46 after
    // integer division, and −32768 gives middle + 47.
    const int y = middle - sample * (kScopeHeight / 2 - 1) / 32768;
    // A vertical run joins each point to the one before, so steep edges stay lines.
    const int from = std::min(y, previous_y);
    const int to = std::max(y, previous_y);
    // The first column has no point before it, so it is a single pixel.
    datafile::FillRect(image_, kMargin + x, from, 1, x == 0 ? 1 : to - from + 1, kScopeLine);
    previous_y = y;
  }
}

}  // namespace host
