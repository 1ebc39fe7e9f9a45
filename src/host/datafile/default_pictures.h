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

// The nine titles (the eight given and "Quit to DOS") at their places on a menu picture of the
// menu's size: item k's text in colour 2k+30 and its shadow in 2k+31; only those pixels change.
void DrawMenuTitles(IndexedImage& menu, const std::array<std::string, kItemCount>& titles);

IndexedImage DrawTitlePicture();
// Item k's title in colours 2k+30 (text) and 2k+31 (shadow), as the menu highlights them.
IndexedImage DrawMenuPicture(const std::array<std::string, kItemCount>& titles);
IndexedImage DrawHiddenPicture();
IndexedImage DrawSpriteSheet();

}  // namespace datafile
