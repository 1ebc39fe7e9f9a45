#pragma once
// The default disk's pictures, drawn: the title, the menu with the eight song titles, the hidden
// picture and the sprite sheet. Flat colours and horizontal bands, so that the run-length packing
// keeps them well inside their budgets. pack draws what a manifest leaves out.
#include <array>
#include <string>

#include "host/datafile/layout.h"
#include "host/png/indexed_png.h"

namespace datafile {

// The titles of the default disk's items 1..8.
extern const std::array<std::string, kItemCount> kDefaultTitles;

inline constexpr const char* kQuitTitle = "Quit to DOS";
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

IndexedImage DrawTitlePicture();
// Item k's title in colours 2k+30 (text) and 2k+31 (shadow), as the menu highlights them.
IndexedImage DrawMenuPicture(const std::array<std::string, kItemCount>& titles);
IndexedImage DrawHiddenPicture();
IndexedImage DrawSpriteSheet();

}  // namespace datafile
