#pragma once
// The menu's item titles as text: made from a module's song name or file name, checked against
// the room the menu has, and read back from a menu picture drawn with them.
#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "host/datafile/layout.h"
#include "host/png/indexed_png.h"

namespace datafile {

struct DerivedTitle {
  std::string text;
  bool cut = false;  // the name was longer than the room and was cut
};

// A title from a module's song name: characters the font lacks become spaces, the padding and
// decoration around the name (spaces, dashes, stars, dots and the like) go, runs of spaces
// become one, and a name longer than the room is cut, at a space where one is near the end.
DerivedTitle TitleFromSongName(const std::string& name);
// A title from a file name: its stem, underscores as spaces, made as from a song name.
DerivedTitle TitleFromFileName(const std::filesystem::path& path);

// What is wrong with a title the manifest gives; empty when it fits its place.
std::string TitleProblem(const std::string& title);

// The titles a menu picture drawn by DrawMenuPicture shows, when it is such a picture: the
// pictures drawn with them are then identical.
std::optional<std::array<std::string, kItemCount>> ReadMenuTitles(const IndexedImage& menu);

}  // namespace datafile
