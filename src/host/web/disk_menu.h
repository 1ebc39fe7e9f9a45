#pragma once
// The disk's menu as the page sees it: the titles its picture shows, the item under a point of
// the picture, and the keys that take the menu's cursor to an item.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/datafile/layout.h"

namespace host::web {

// The menu is a 320x200 picture.
inline constexpr int kMenuWidthPx = 320;
inline constexpr int kMenuHeightPx = 200;

using MenuTitles = std::array<std::string, datafile::kItemCount>;

// The titles of items 1..8 as the data file's menu picture draws them (as pack draws them from
// the manifest); empty ones where the picture is not drawn from titles or the file is unreadable.
MenuTitles ReadDiskMenuTitles(const std::string& data_file_path);

// The item (1..9, 9 quits) whose line holds the point (x, y) of the menu picture, if any.
std::optional<int> MenuItemAt(int x, int y);

// The shortest run of key names ("Up", "Left", ...) that moves the menu's cursor from item
// `from` to item `to` (both 1..9), as the menu moves it.
std::vector<std::string> KeysToItem(int from, int to);

}  // namespace host::web
