#pragma once
// The manifest that `pack` reads and `unpack` writes: one "key = value" per line, '#' starts a
// comment, paths relative to the manifest's folder.
//
//   item1 .. item8   the songs of the menu items
//   item1-title .. item8-title   (optional) the text the menu shows for the item, drawn when
//                    the manifest names no menu picture; in double quotes it may hold '#' and
//                    keep its spaces, with \" for a quote and \\ for a backslash
//   hidden-song      the song of the hidden screen
//   title, menu, hidden-picture, sprites   (optional) PNGs; the default disk's are drawn for
//                    those left out
//   menu-titles      (optional) "drawn" (the default): the titles are drawn on the menu, on a
//                    given menu picture too; "picture": the menu picture carries its own
//   title-stored, menu-stored, hidden-picture-stored   (optional) the bytes a picture had in
//                    the data file it was unpacked from, kept while its PNG still shows them
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace datafile {

// Nine songs and a handful of pictures take a few lines; anything far larger is no manifest.
inline constexpr uint64_t kLargestManifestBytes = 64 * 1024;

struct Manifest {
  std::array<std::filesystem::path, 8> items;        // item k at [k-1]
  std::array<std::string, 8> item_values;            // the same as the manifest writes them
  std::array<std::optional<std::string>, 8> titles;  // item k's title line, when given
  std::filesystem::path hidden_song;
  std::filesystem::path title;
  std::filesystem::path menu;
  std::filesystem::path hidden_picture;
  std::filesystem::path sprites;
  std::filesystem::path title_stored;
  std::filesystem::path menu_stored;
  std::filesystem::path hidden_picture_stored;
  // "menu-titles = picture": the menu picture carries its own titles, so none are drawn on it.
  bool titles_in_menu_picture = false;
};

// Reads the manifest, with every path made relative to the manifest's folder; false with a
// message naming the line when a line is malformed or a required key is missing: every such
// problem, one a line.
bool ReadManifest(const std::filesystem::path& path, Manifest& manifest, std::string* error);
// The manifest's text, paths as they stand.
std::string ManifestText(const Manifest& manifest);

}  // namespace datafile
