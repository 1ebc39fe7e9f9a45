#pragma once
// The hidden screen: the current song fades out, the hidden picture and song come from the end of
// the data file, and Esc brings the menu back with the hidden song still playing.
#include <cstdint>

#include "front/selection_screen.h"

namespace front {

inline constexpr uint32_t HiddenSongOffset = 821821;
// No item's song: the next Enter on any song item changes the song.
inline constexpr uint32_t kHiddenPlayingSong = 999000;

class HiddenScreen final : public HiddenEntrance {
 public:
  explicit HiddenScreen(SelectionScreen& menu) : menu_(menu) {}

  void RunHiddenScreen() override;

  vga::Palette HiddenPalette{};

 private:
  platform::HeapBlock ReadHiddenPicture();
  void ShowHiddenPicture(platform::HeapBlock picture);
  void ShowMenuAgain(bool song_playing);

  SelectionScreen& menu_;
};

}  // namespace front
