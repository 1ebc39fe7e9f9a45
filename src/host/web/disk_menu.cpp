#include "host/web/disk_menu.h"

#include <deque>
#include <fstream>

#include "host/datafile/bitmap_font.h"
#include "host/datafile/menu_titles.h"
#include "host/datafile/run_length.h"
#include "host/png/indexed_png.h"

namespace host::web {

namespace {

// A tap counts for an item from its marker to the end of its title's room, and over the rows
// between one line and the next.
constexpr int kMarkerLeadPx = 12;
constexpr int kLineStepPx = 20;
constexpr int kLineAboveTextPx = 2;

// The cursor's move for one arrow key, as the menu's key handling makes it.
int MovedCursor(int cursor, const std::string& key) {
  constexpr int kPerLeftColumn = 5;
  if (key == "Left") return cursor > kPerLeftColumn ? cursor - kPerLeftColumn : cursor;
  if (key == "Right") return cursor < kPerLeftColumn ? cursor + kPerLeftColumn : cursor;
  if (key == "Up") return (cursor != 1 && cursor != 6) ? cursor - 1 : cursor;
  if (cursor == datafile::kQuitItem) return kPerLeftColumn;  // Down from the quit item
  return cursor != kPerLeftColumn ? cursor + 1 : cursor;
}

}  // namespace

MenuTitles ReadDiskMenuTitles(const std::string& data_file_path) {
  MenuTitles titles;
  std::ifstream file(data_file_path, std::ios::binary);
  file.seekg(datafile::kMenuPictureOffset);
  std::vector<uint8_t> packed(datafile::kMenuPictureBudget);
  file.read(reinterpret_cast<char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
  if (!file) return titles;
  datafile::IndexedImage menu;
  menu.width = datafile::kScreenWidth;
  menu.height = datafile::kMenuRows;
  menu.pixels = datafile::UnpackRuns(packed, static_cast<size_t>(menu.width) * menu.height).pixels;
  if (const auto read = datafile::ReadMenuTitles(menu)) titles = *read;
  return titles;
}

std::optional<int> MenuItemAt(int x, int y) {
  for (int item = 1; item <= datafile::kQuitItem; ++item) {
    const datafile::MenuTitlePlace place = datafile::TitlePlace(item);
    const int left = place.x - kMarkerLeadPx;
    const int right = place.x + datafile::kTitleRoom * datafile::BitmapFont::kWidth;
    const int top = place.y - kLineAboveTextPx;
    if (x >= left && x < right && y >= top && y < top + kLineStepPx) return item;
  }
  return std::nullopt;
}

std::vector<std::string> KeysToItem(int from, int to) {
  // A breadth-first search over the nine items: the way found first is a shortest one.
  static const std::array<std::string, 4> kArrows = {"Left", "Right", "Up", "Down"};
  std::array<std::vector<std::string>, datafile::kQuitItem + 1> way;
  std::array<bool, datafile::kQuitItem + 1> seen{};
  std::deque<int> next = {from};
  seen.at(static_cast<size_t>(from)) = true;
  while (!next.empty()) {
    const int cursor = next.front();
    next.pop_front();
    if (cursor == to) return way[static_cast<size_t>(cursor)];
    for (const std::string& key : kArrows) {
      const int moved = MovedCursor(cursor, key);
      if (seen[static_cast<size_t>(moved)]) continue;
      seen[static_cast<size_t>(moved)] = true;
      way[static_cast<size_t>(moved)] = way[static_cast<size_t>(cursor)];
      way[static_cast<size_t>(moved)].push_back(key);
      next.push_back(moved);
    }
  }
  return {};
}

}  // namespace host::web
