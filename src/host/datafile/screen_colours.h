#pragma once
// The palette entries each screen's machinery uses, and pictures fitted to them: the title fades
// entries 0..31; the menu and hidden screens upload 0..63; the menu's sprites are drawn in the
// menu palette's entries, and item k's title in 2k+30 and 2k+31 (32..49 for items 1..9), which
// the cursor highlight rewrites with the look of 30 and 31 (normal) or 22 and 20 (highlighted).
#include <array>
#include <string>

#include "host/datafile/pictures.h"
#include "host/png/indexed_png.h"
#include "host/png/picture_file.h"

namespace datafile {

struct ScreenColours {
  int shown = 0;                  // entries the screen uploads, from 0
  std::array<bool, 256> fixed{};  // entries whose place the machinery relies on
  PngPalette fixed_rgb{};         // their colours, for pictures whose colours are moved
  bool item_titles = false;       // item titles are drawn in 2k+30, 2k+31 at their places
  IndexedImage sprite_sheet;      // the menu's: its unlit sprites lie on the menu picture
};

// The menu's fixed entries are those of the sprite sheet, 20, 22, 30, 31 and the items'
// 32..49, in the colours of the sheet's palette (the menu palette it was drawn with).
ScreenColours ColoursOf(const PictureKind& kind, const IndexedImage& sprite_sheet);

struct FittedPicture {
  bool ok = false;
  IndexedImage image;
  std::string problem;  // what is wrong and what would fit, when not ok
  std::string note;     // how the colours were moved or reduced, when they were
};

// The picture with every colour in an entry its screen shows. An indexed picture that keeps to
// those entries stays as it is, unless it is a menu showing the unlit sprites at their places in
// the sheet's colours but other entries (an editor reordered its palette). Otherwise its colours
// are placed by colour: those of fixed entries (and of item titles at their places) into those
// entries, the rest into the free ones. An indexed picture with more colours than that is refused;
// a true-colour one is reduced to the free entries when `reduce_colours`, else refused.
FittedPicture FitToScreen(const ScreenColours& screen, const PictureFile& file,
                          bool reduce_colours);

// Entries the sprite sheet uses that the menu does not show; empty when there are none.
std::string SpriteSheetProblem(const IndexedImage& sheet);

// "3, 7..9, 12, 13": entries, runs of three or more shortened.
std::string EntryList(const std::array<bool, 256>& entries);

}  // namespace datafile
