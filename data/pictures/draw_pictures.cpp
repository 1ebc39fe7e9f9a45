// Draws the default disk's pictures as indexed PNGs into a folder, with the program's own
// drawing (the same that pack uses for pictures a manifest leaves out).
//
//   draw_pictures OUTPUT_FOLDER
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/datafile/default_pictures.h"
#include "host/png/indexed_png.h"

namespace {

bool Save(const std::filesystem::path& path, const datafile::IndexedImage& image) {
  std::string error;
  if (!datafile::WriteIndexedPng(path, image, &error)) {
    std::fprintf(stderr, "draw_pictures: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_pictures OUTPUT_FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const bool ok = Save(folder / "title.png", datafile::DrawTitlePicture()) &&
                  Save(folder / "menu.png", datafile::DrawMenuPicture(datafile::kDefaultTitles)) &&
                  Save(folder / "hidden.png", datafile::DrawHiddenPicture()) &&
                  Save(folder / "sprites.png", datafile::DrawSpriteSheet());
  return ok ? 0 : 1;
}
