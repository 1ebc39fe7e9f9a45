#include "host/datafile/menu_titles.h"

#include <algorithm>
#include <cctype>

#include "host/datafile/bitmap_font.h"
#include "host/datafile/layout.h"

namespace datafile {

namespace {

bool IsLetterOrDigit(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Whether a title of this length shorter than the room, cut at a space, still says enough.
constexpr size_t kShortestCutTitle = kTitleRoom / 2;

DerivedTitle MakeTitle(std::string name) {
  for (char& c : name) {
    if (!BitmapFont::Has(c)) c = ' ';
  }
  const auto first = std::find_if(name.begin(), name.end(), IsLetterOrDigit);
  const auto last = std::find_if(name.rbegin(), name.rend(), IsLetterOrDigit).base();
  std::string title;
  for (auto it = first; it < last; ++it) {
    if (*it == ' ' && !title.empty() && title.back() == ' ') continue;
    title += *it;
  }
  DerivedTitle derived;
  if (title.size() > static_cast<size_t>(kTitleRoom)) {
    derived.cut = true;
    const size_t space = title.rfind(' ', kTitleRoom);
    title.resize(space != std::string::npos && space >= kShortestCutTitle ? space : kTitleRoom);
    while (!title.empty() && !IsLetterOrDigit(title.back()))
      title.pop_back();
  }
  derived.text = title;
  return derived;
}

// The character drawn in colour `colour` in the 8x16 cell at (x, y), if the cell shows one.
std::optional<char> ReadCell(const IndexedImage& menu, int x, int y, uint8_t colour) {
  uint8_t rows[kTitleHeight] = {};
  for (int row = 0; row < kTitleHeight; ++row) {
    for (int bit = 0; bit < BitmapFont::kWidth; ++bit) {
      const int px = x + bit;
      const int py = y + row;
      if (px >= menu.width || py >= menu.height) return std::nullopt;
      if (menu.pixels[static_cast<size_t>(py) * static_cast<size_t>(menu.width) +
                      static_cast<size_t>(px)] == colour)
        rows[row] |= static_cast<uint8_t>(0x80 >> bit);
    }
  }
  for (unsigned char c = BitmapFont::kFirstChar; c <= BitmapFont::kLastChar; ++c) {
    const uint8_t* glyph = kFont8x16.Glyph(static_cast<char>(c));
    if (std::equal(rows, rows + kTitleHeight, glyph)) return static_cast<char>(c);
  }
  return std::nullopt;
}

}  // namespace

DerivedTitle TitleFromSongName(const std::string& name) {
  return MakeTitle(name);
}

DerivedTitle TitleFromFileName(const std::filesystem::path& path) {
  std::string stem = path.stem().string();
  for (char& c : stem) {
    if (c == '_') c = ' ';
  }
  return MakeTitle(stem);
}

std::string TitleProblem(const std::string& title) {
  for (char c : title) {
    if (!BitmapFont::Has(c)) {
      return "title \"" + title +
             "\" has a character the menu's font lacks (it has the printable ASCII characters)";
    }
  }
  if (title.size() > static_cast<size_t>(kTitleRoom)) {
    return "title \"" + title + "\" is " + std::to_string(title.size()) +
           " characters; its place on the menu has room for " + std::to_string(kTitleRoom);
  }
  return "";
}

std::optional<std::array<std::string, kItemCount>> ReadMenuTitles(const IndexedImage& menu) {
  if (menu.width != kScreenWidth || menu.height != kMenuRows) return std::nullopt;
  std::array<std::string, kItemCount> titles;
  for (int item = 1; item <= kItemCount; ++item) {
    const MenuTitlePlace place = TitlePlace(item);
    const auto colour = static_cast<uint8_t>(2 * item + 30);
    std::string& title = titles[static_cast<size_t>(item - 1)];
    for (int i = 0; i < kTitleRoom; ++i) {
      const std::optional<char> c =
          ReadCell(menu, place.x + i * BitmapFont::kWidth, place.y, colour);
      if (!c) return std::nullopt;
      title += *c;
    }
    while (!title.empty() && title.back() == ' ')
      title.pop_back();
  }
  return titles;
}

}  // namespace datafile
