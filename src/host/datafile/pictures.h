#pragma once
// The screens' pictures as the data file stores them: a run-packed picture padded with zeros to
// its budget, followed by its 768-byte palette; and the 448-byte sprite sheet.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/datafile/layout.h"
#include "host/png/indexed_png.h"

namespace datafile {

struct PictureKind {
  const char* name = "";  // for messages
  int rows = 0;
  bool packed_by_rows = false;  // the planar title: each row packed on its own
  uint32_t offset = 0;
  uint32_t budget_bytes = 0;
  int shown_colours = 0;      // colours the screen uploads
  bool item_colours = false;  // the menu: entries 32..49 follow the look of 30, 31, 22 and 20
};

inline constexpr PictureKind kTitlePicture{
    .name = "title picture",
    .rows = kTitleRows,
    .packed_by_rows = true,
    .offset = kTitlePictureOffset,
    .budget_bytes = kTitlePictureBudget,
    .shown_colours = kTitleColours,
};
inline constexpr PictureKind kMenuPicture{
    .name = "menu picture",
    .rows = kMenuRows,
    .offset = kMenuPictureOffset,
    .budget_bytes = kMenuPictureBudget,
    .shown_colours = kScreenColours,
    .item_colours = true,
};
inline constexpr PictureKind kHiddenPicture{
    .name = "hidden picture",
    .rows = kHiddenRows,
    .offset = kHiddenPictureOffset,
    .budget_bytes = kHiddenPictureBudget,
    .shown_colours = kScreenColours,
};

// The menu's item titles: item k's in entries 2k+30 and 2k+31, in the look of entries 30 and 31,
// or of 22 and 20 for the item the cursor starts on.
inline constexpr int kItemLook = 30;
inline constexpr int kItemShadowLook = 31;
inline constexpr int kHighlightLook = 22;
inline constexpr int kHighlightShadowLook = 20;
inline constexpr int kStartItem = 5;

// Item colours 32..49 in the look of 30 and 31, item 5's (where the cursor starts) in that of
// 22 and 20, as the highlight will write them.
void DeriveItemColours(PngPalette& rgb);

// Bytes of a stored picture: the packed area and the palette right behind it.
inline uint32_t StoredBytes(const PictureKind& kind) {
  return kind.budget_bytes + kPaletteBytes;
}

// Packs an indexed 320-wide image of the kind's height into its stored bytes (the menu's item
// colours derived from their looks); false with a
// message saying what is wrong (the caller names the picture) and, when it does not fit, the
// overflow in bytes.
bool EncodePicture(const PictureKind& kind, const IndexedImage& image, std::vector<uint8_t>& stored,
                   std::string* error);
// The image the stored bytes show.
IndexedImage DecodePicture(const PictureKind& kind, std::span<const uint8_t> stored);

// The sprite sheet PNG: lit sprites in the left column, unlit ones from x = 24; the marker at
// y = 0, the load lamp at y = 7, the play and fade lamp at y = 14. Pixels elsewhere are unused.
inline constexpr int kSpriteSheetWidth = 47;
inline constexpr int kSpriteSheetHeight = 19;

struct SpritePlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  uint32_t first_byte = 0;  // in the stored sheet
};

inline constexpr std::array<SpritePlace, 6> kSpritePlaces = {{
    {0, 0, 6, 6, 0},       // marker, lit
    {24, 0, 6, 6, 36},     // marker, unlit
    {0, 7, 23, 6, 72},     // load lamp, lit
    {24, 7, 23, 6, 210},   // load lamp, unlit
    {0, 14, 10, 5, 348},   // play/fade lamp, lit
    {24, 14, 10, 5, 398},  // play/fade lamp, unlit
}};

bool EncodeSprites(const IndexedImage& sheet, std::vector<uint8_t>& stored, std::string* error);
// The sheet shown with `rgb`, the menu's palette.
IndexedImage DecodeSprites(std::span<const uint8_t> stored, const PngPalette& rgb);

}  // namespace datafile
