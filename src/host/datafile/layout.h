#pragma once
// Where everything lives in songs.h&b. The file has no directory: each song and each screen
// resource starts at a constant offset, and a song's slot runs up to the next song.
#include <array>
#include <cstdint>
#include <string>

namespace datafile {

inline constexpr int kItemCount = 8;

struct SongSlot {
  int item = 0;  // menu item 1..8; 0 for the hidden song
  uint32_t offset = 0;
  uint32_t size_bytes = 0;  // 0 for the hidden song, which runs to the end of the file
};

// Item songs in file order (not menu order).
inline constexpr std::array<SongSlot, kItemCount> kItemSlots = {{
    {1, 0, 103496},
    {2, 103496, 37942},
    {8, 141438, 150570},
    {4, 292008, 134398},
    {3, 426406, 64432},
    {6, 490838, 103722},
    {5, 594560, 118274},
    {7, 712834, 22574},
}};

inline constexpr uint32_t kTitlePictureOffset = 735408;
inline constexpr uint32_t kTitlePictureBudget = 27468;
inline constexpr uint32_t kTitlePaletteOffset = 762876;
inline constexpr uint32_t kMenuPictureOffset = 763644;
inline constexpr uint32_t kMenuPictureBudget = 31873;
inline constexpr uint32_t kMenuPaletteOffset = 795517;
inline constexpr uint32_t kSpriteSheetOffset = 796285;
inline constexpr uint32_t kSpriteSheetBytes = 448;
inline constexpr uint32_t kHiddenPictureOffset = 796733;
inline constexpr uint32_t kHiddenPictureBudget = 24320;
inline constexpr uint32_t kHiddenPaletteOffset = 821053;
inline constexpr uint32_t kHiddenSongOffset = 821821;
inline constexpr uint32_t kPaletteBytes = 768;
// The hidden song has no slot; it must fit the emulated PC's conventional memory.
inline constexpr uint32_t kLargestSongBytes = 0xA0000;
inline constexpr uint32_t kLargestDataFileBytes = kHiddenSongOffset + kLargestSongBytes;

// Picture sizes the screens decode.
inline constexpr int kScreenWidth = 320;
inline constexpr int kTitleRows = 254;
inline constexpr int kMenuRows = 195;
inline constexpr int kHiddenRows = 158;

// Colours the screens upload: the title fades 32 of them, the menu and hidden screens 64.
inline constexpr int kTitleColours = 32;
inline constexpr int kScreenColours = 64;

// The menu's items 1..9: the eight songs and, below item 8, the quit item.
inline constexpr int kQuitItem = 9;
// Characters a menu title has room for: 16 of the 8-pixel font, with its shadow, ends before
// the right column's markers and inside the panel.
inline constexpr int kTitleRoom = 16;
inline constexpr int kTitleHeight = 16;  // rows of the font; the shadow adds one

// Where item `item`'s (1..9) title text starts; its shadow is one pixel right and down.
struct MenuTitlePlace {
  int x = 0;
  int y = 0;
};
MenuTitlePlace TitlePlace(int item);

// The slot of menu item `item` (1..8).
const SongSlot& ItemSlot(int item);

}  // namespace datafile
