/*
 * Paints the default title, menu and hidden-tune pictures and the menu's sprite sheet as indexed
 * images, each with its own palette built entry by entry. The small helpers set palette entries
 * and paint sky bands, hills, stars, bells and a harp through FillRect, FillCircle and Plot,
 * always by palette index. Each picture's palette and its drawing calls must therefore be changed
 * together. The menu and the sprite sheet both use MenuPalette, so sprites copied from the sheet
 * show the same colours on the menu, and DrawMenuTitles gives every menu item its own pair of text
 * and shadow entries.
 */
#include "host/datafile/default_pictures.h"

#include <cmath>

#include "host/datafile/bitmap_font.h"
#include "host/datafile/canvas.h"
#include "host/datafile/pictures.h"

namespace datafile {

namespace {

// The palette holds three bytes per entry, red then green then blue, so entry `index` starts at
// byte index*3; the values passed throughout this file stay within 0..63.
void SetColour(VgaPalette& palette, int index, int red, int green, int blue) {
  palette[static_cast<size_t>(index) * 3] = static_cast<uint8_t>(red);
  palette[static_cast<size_t>(index) * 3 + 1] = static_cast<uint8_t>(green);
  palette[static_cast<size_t>(index) * 3 + 2] = static_cast<uint8_t>(blue);
}

// Colours first..first+count-1 run evenly from one colour to another.
void SetRamp(VgaPalette& palette, int first, int count, std::array<int, 3> from,
             std::array<int, 3> to) {
  for (int i = 0; i < count; ++i) {
    // A single-entry ramp uses step 0 over span 1, so it takes `from` and never divides by zero; a
    // count of zero or less sets nothing.
    const int step = count > 1 ? i : 0;
    const int span = count > 1 ? count - 1 : 1;
    // Integer division truncates toward zero. Example for the title sky (1, 12, {2,0,12} to
    // {40,10,30}): entry 1 is {2,0,12}, entry 12 is {40,10,30}, and i=5 gives red 2 + 38*5/11 = 2
    // + 17 = 19.
    SetColour(palette, first + i, from[0] + (to[0] - from[0]) * step / span,
              from[1] + (to[1] - from[1]) * step / span, from[2] + (to[2] - from[2]) * step / span);
  }
}

// Horizontal bands of colours first..first+count-1 from y0 down to y1.
void SkyBands(IndexedImage& image, int y0, int y1, int first, int count) {
  for (int y = y0; y < y1; ++y) {
    // Each band covers an equal share of the rows. Example for the title (y0 0, y1 190, count 12):
    // y=189 gives 189*12/190 = 11, colour 12. When y1 equals y0 the loop does not run, so there is
    // no division by zero.
    const int band = (y - y0) * count / (y1 - y0);
    FillRect(image, 0, y, image.width, 1, static_cast<uint8_t>(first + band));
  }
}

// Rolling hills as flat steps eight pixels wide.
void Hills(IndexedImage& image, int base_y, int height, double phase, uint8_t colour) {
  for (int x = 0; x < image.width; x += 8) {
    // Both sines lie in -1..1 and their weights add to 1, so `wave` stays in -1..1 and the top
    // lands between base_y-height and base_y.
    const double wave = std::sin(x / 37.0 + phase) * 0.6 + std::sin(x / 17.0 + phase * 2) * 0.4;
    // Example for the far title hills (base 204, height 40, phase 0.5) at x=0: wave is about
    // 0.624, giving 32 and a top at row 172.
    const int top = base_y - static_cast<int>((wave + 1.0) * 0.5 * height);
    // Each step is filled down to the image bottom, so a later call with a lower base covers the
    // lower part of an earlier range.
    FillRect(image, x, top, 8, image.height - top, colour);
  }
}

// A few stars at fixed, scattered places.
void Stars(IndexedImage& image, int y0, int y1, int count, uint8_t first_colour) {
  // A fixed seed makes the stars land at the same places on every call and every run. The unsigned
  // arithmetic wraps modulo 2^32, and y1 must be greater than y0 for the modulo.
  uint32_t seed = 12345;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int x = static_cast<int>((seed >> 8) % static_cast<uint32_t>(image.width));
    seed = seed * 1103515245u + 12345u;
    const int y = y0 + static_cast<int>((seed >> 8) % static_cast<uint32_t>(y1 - y0));
    // Star colours cycle through three entries, first_colour to first_colour+2.
    Plot(image, x, y, static_cast<uint8_t>(first_colour + i % 3));
  }
}

// A bell: a dome on a flared skirt with a clapper, in three shades.
void Bell(IndexedImage& image, int cx, int top, uint8_t light, uint8_t mid, uint8_t dark) {
  FillRect(image, cx - 2, top, 4, 4, dark);
  FillCircle(image, cx, top + 14, 10, mid);
  FillRect(image, cx - 10, top + 14, 20, 12, mid);
  FillRect(image, cx - 14, top + 24, 28, 4, dark);
  FillRect(image, cx - 6, top + 8, 3, 14, light);
  FillCircle(image, cx, top + 30, 3, dark);
}

// A harp: a pillar on the left, a curved neck on top, the sound box running diagonally down
// to the pillar's foot, and strings between neck and sound box.
void Harp(IndexedImage& image, int x, int y, uint8_t frame, uint8_t string) {
  constexpr int kWidth = 44;
  constexpr int kHeight = 72;
  auto neck_y = [y](int dx) {
    // 6.2832 is close to 2π, so the neck makes one full sine wave, up to five pixels high, across
    // the harp's width.
    return y + 6 - static_cast<int>(std::sin(dx / static_cast<double>(kWidth) * 6.2832) * 5.0);
  };
  // The sound box falls from y+kHeight at the pillar to y+12 at dx = kWidth; for example, dx=5
  // gives y + 72 - 300/44 = y + 66.
  auto box_y = [y](int dx) { return y + kHeight - dx * (kHeight - 12) / kWidth; };
  // Strings sit at dx 5, 10, …, 40 and are drawn before the frame, so the neck and sound box cover
  // their ends.
  for (int s = 1; s < 9; ++s) {
    const int dx = s * 5;
    FillRect(image, x + dx, neck_y(dx) + 2, 1, box_y(dx) - neck_y(dx) - 2, string);
  }
  for (int dx = 0; dx < kWidth; ++dx) {
    FillRect(image, x + dx, neck_y(dx) - 2, 1, 5, frame);
    FillRect(image, x + dx, box_y(dx) - 3, 1, 6, frame);
  }
  // The pillar and its foot come last and overlap the left ends of the neck and sound box.
  FillRect(image, x - 3, y, 6, kHeight + 4, frame);
  FillRect(image, x - 6, y + kHeight + 2, 14, 3, frame);
}

IndexedImage DrawTitle() {
  const BitmapFont& big = kFont8x16;
  IndexedImage image = BlankImage(kScreenWidth, kTitleRows);
  VgaPalette palette{};
  SetRamp(palette, 1, 12, {2, 0, 12}, {40, 10, 30});  // night sky into dusk
  SetColour(palette, 13, 63, 63, 63);                 // stars
  SetColour(palette, 14, 44, 48, 63);
  SetColour(palette, 15, 58, 56, 40);
  SetColour(palette, 16, 10, 4, 18);                   // far hills
  SetColour(palette, 17, 4, 2, 10);                    // near hills
  SetColour(palette, 18, 60, 58, 46);                  // moon
  SetRamp(palette, 20, 4, {63, 60, 28}, {54, 30, 4});  // gold letters
  SetColour(palette, 24, 12, 4, 0);                    // rim of the letters
  SetColour(palette, 25, 48, 52, 63);                  // subtitle
  SetColour(palette, 26, 63, 52, 16);                  // bell, light
  SetColour(palette, 27, 50, 36, 6);                   // bell
  SetColour(palette, 28, 30, 18, 2);                   // bell, dark
  SetColour(palette, 29, 40, 24, 8);                   // harp frame
  SetColour(palette, 30, 63, 56, 30);                  // harp strings
  image.rgb = FromVgaPalette(palette);

  // Rows 0..13 lie above the displayed area; everything is placed from row 14 on.
  constexpr int kTop = 14;
  // The sky runs past the hills' highest possible tops (190 - 40 = 150 below kTop), so no gap is
  // left between sky and hills.
  SkyBands(image, 0, kTop + 176, 1, 12);
  Stars(image, kTop, kTop + 110, 70, 13);
  FillCircle(image, 262, kTop + 42, 22, 18);
  FillCircle(image, 252, kTop + 36, 20, 3);  // the dark side makes a crescent
  // The far hills are drawn first so the nearer, lower range covers their foot.
  Hills(image, kTop + 190, 40, 0.5, 16);
  Hills(image, kTop + 222, 30, 2.0, 17);

  const std::string title = "Harps & Bells";
  const int scale = 3;
  // TextWidth at the same scale as the drawing centres the title; integer division puts any odd
  // pixel on the right.
  const int x = (image.width - TextWidth(title, scale)) / 2;
  DrawRimmedText(image, big, x, kTop + 60, title, scale, 24,
                 [](int row) { return static_cast<uint8_t>(20 + row / 4); });
  const std::string subtitle = "a music disk for the VGA";
  DrawText(image, big, (image.width - TextWidth(subtitle, 1)) / 2, kTop + 124, subtitle, 1, 25);
  Bell(image, 60, kTop + 150, 26, 27, 28);
  Bell(image, 96, kTop + 162, 26, 27, 28);
  Harp(image, 232, kTop + 150, 29, 30);
  return image;
}

// Menu colours.
constexpr uint8_t kMenuPanel = 16;
constexpr uint8_t kLampPanel = 17;
constexpr uint8_t kLabel = 18;
constexpr uint8_t kMarkerLight = 50;
constexpr uint8_t kMarkerMid = 51;
constexpr uint8_t kMarkerDim = 52;
constexpr uint8_t kLoadLit = 54;
constexpr uint8_t kLoadUnlit = 55;
constexpr uint8_t kPlayLit = 56;
constexpr uint8_t kPlayUnlit = 57;
constexpr uint8_t kLampRim = 58;

// The palette is built on its own because both the menu and the sprite sheet use it, and the
// sheet's pixels only make sense with the same entries.
VgaPalette MenuPalette() {
  VgaPalette palette{};
  SetRamp(palette, 1, 12, {2, 0, 14}, {30, 6, 30});
  SetColour(palette, 13, 40, 40, 56);  // frame, light edge
  SetColour(palette, 14, 20, 20, 36);  // frame
  SetColour(palette, 15, 6, 6, 16);    // frame, dark edge
  SetColour(palette, kMenuPanel, 4, 4, 18);
  SetColour(palette, kLampPanel, 10, 10, 14);
  SetColour(palette, kLabel, 36, 36, 44);
  SetColour(palette, 20, 30, 10, 0);                   // highlighted item, shadow
  SetColour(palette, 21, 12, 4, 0);                    // rim of the heading
  SetColour(palette, 22, 63, 60, 24);                  // highlighted item
  SetRamp(palette, 23, 5, {63, 60, 28}, {54, 30, 4});  // heading
  SetColour(palette, 30, 36, 42, 58);                  // item
  SetColour(palette, 31, 0, 0, 6);                     // item, shadow
  // Item k owns entries 2k+30 (text) and 2k+31 (shadow), so changing those two entries recolours
  // just that item. Item 1 uses 32/33 and item 9 uses 48/49, which stay below the marker entries
  // from 50.
  for (int k = 1; k <= 9; ++k) {
    // Item 5 plays first and the cursor starts on it, so its colours start highlighted.
    const int text = k == 5 ? 22 : 30;
    const int shadow = k == 5 ? 20 : 31;
    for (int c = 0; c < 3; ++c) {
      // Example: k=5 copies entry 22 into 40 and entry 20 into 41; every other item copies 30 and
      // 31.
      palette[static_cast<size_t>(2 * k + 30) * 3 + c] = palette[static_cast<size_t>(text) * 3 + c];
      palette[static_cast<size_t>(2 * k + 31) * 3 + c] =
          palette[static_cast<size_t>(shadow) * 3 + c];
    }
  }
  SetColour(palette, kMarkerLight, 50, 63, 40);
  SetColour(palette, kMarkerMid, 16, 48, 16);
  SetColour(palette, kMarkerDim, 10, 12, 30);
  SetColour(palette, kLoadLit, 63, 16, 8);
  SetColour(palette, kLoadUnlit, 22, 6, 4);
  SetColour(palette, kPlayLit, 24, 63, 16);
  SetColour(palette, kPlayUnlit, 6, 20, 6);
  SetColour(palette, kLampRim, 2, 2, 4);
  return palette;
}

// The sprites, drawn once into the sheet; the menu shows the unlit ones at their places.
IndexedImage DrawSprites(const VgaPalette& palette) {
  IndexedImage sheet = BlankImage(kSpriteSheetWidth, kSpriteSheetHeight);
  sheet.rgb = FromVgaPalette(palette);
  const auto& places = kSpritePlaces;
  // Markers: a round dot on the item panel.
  for (int lit = 0; lit < 2; ++lit) {
    // Sprite 0 is the lit marker and sprite 1 the unlit one.
    const auto& place = places[lit == 1 ? 0 : 1];
    // The corners keep the item panel colour, so the dot looks round when it is copied onto that
    // panel.
    FillRect(sheet, place.x, place.y, 6, 6, kMenuPanel);
    FillRect(sheet, place.x + 1, place.y, 4, 6, lit ? kMarkerMid : kMarkerDim);
    FillRect(sheet, place.x, place.y + 1, 6, 4, lit ? kMarkerMid : kMarkerDim);
    if (lit) FillRect(sheet, place.x + 1, place.y + 1, 2, 2, kMarkerLight);
  }
  // Lamps: a bar with a dark rim on the lamp panel.
  const struct {
    int lit_place, unlit_place;
    uint8_t lit, unlit;
  } lamps[] = {{2, 3, kLoadLit, kLoadUnlit}, {4, 5, kPlayLit, kPlayUnlit}};
  for (const auto& lamp : lamps) {
    for (int lit = 0; lit < 2; ++lit) {
      const auto& place = places[static_cast<size_t>(lit ? lamp.lit_place : lamp.unlit_place)];
      // The two overlapping rim rects leave the four corner pixels in the lamp panel colour,
      // rounding the lamp on its panel.
      FillRect(sheet, place.x, place.y, place.width, place.height, kLampPanel);
      FillRect(sheet, place.x + 1, place.y, place.width - 2, place.height, kLampRim);
      FillRect(sheet, place.x, place.y + 1, place.width, place.height - 2, kLampRim);
      FillRect(sheet, place.x + 1, place.y + 1, place.width - 2, place.height - 2,
               lit ? lamp.lit : lamp.unlit);
    }
  }
  return sheet;
}

// Copies sprite `index` of the sheet into the picture at (x, y), as the program does.
void PutSprite(IndexedImage& image, const IndexedImage& sheet, size_t index, int x, int y) {
  const auto& place = kSpritePlaces[index];
  for (int row = 0; row < place.height; ++row) {
    for (int col = 0; col < place.width; ++col) {
      // Every pixel is copied, with none treated as transparent. This is why each sprite carries
      // its panel's colour in its corners.
      Plot(image, x + col, y + row,
           sheet.pixels[static_cast<size_t>(place.y + row) * sheet.width + place.x + col]);
    }
  }
}

void Bevel(IndexedImage& image, int x, int y, int width, int height, uint8_t fill) {
  // Painting the dark colour over the whole rect and the light one over all but the last row and
  // column leaves a one-pixel dark edge on the right and bottom. The frame colour then fills
  // inside, and `fill` goes three pixels in.
  FillRect(image, x, y, width, height, 15);
  FillRect(image, x, y, width - 1, height - 1, 13);
  FillRect(image, x + 1, y + 1, width - 2, height - 2, 14);
  FillRect(image, x + 3, y + 3, width - 6, height - 6, fill);
}

IndexedImage DrawMenu(const std::array<std::string, kItemCount>& titles) {
  const BitmapFont& big = kFont8x16;
  const BitmapFont& small = kFont8x8;
  // The sheet is drawn here only to copy sprites from it, with the same palette as the menu, so
  // its indices match.
  const IndexedImage sheet = DrawSprites(MenuPalette());
  IndexedImage image = BlankImage(kScreenWidth, kMenuRows);
  const VgaPalette palette = MenuPalette();
  image.rgb = FromVgaPalette(palette);
  SkyBands(image, 0, image.height, 1, 12);

  const std::string heading = "Harps & Bells";
  DrawRimmedText(image, big, (image.width - TextWidth(heading, 2)) / 2, 6, heading, 2, 21,
                 [](int row) { return static_cast<uint8_t>(23 + row * 5 / 16); });

  Bevel(image, 8, 44, 304, 114, kMenuPanel);
  // The titles are drawn before the markers, and each marker is placed twelve pixels left of its
  // title.
  DrawMenuTitles(image, titles);
  for (int k = 1; k <= kItemCount; ++k) {
    const MenuTitlePlace place = TitlePlace(k);
    PutSprite(image, sheet, 1, place.x - 12, place.y + 5);
  }

  Bevel(image, 72, 161, 176, 32, kLampPanel);
  // The play and fade lamps both show sprite 5, the unlit play lamp; the load lamp shows sprite 3,
  // the unlit load lamp.
  PutSprite(image, sheet, 5, 119, 169);  // play lamp
  PutSprite(image, sheet, 3, 146, 172);  // load lamp
  PutSprite(image, sheet, 5, 185, 169);  // fade lamp
  DrawText(image, small, 84, 168, "PLAY", 1, kLabel);
  DrawText(image, small, 141, 181, "LOAD", 1, kLabel);
  DrawText(image, small, 201, 168, "FADE", 1, kLabel);
  return image;
}

IndexedImage DrawHidden() {
  const BitmapFont& big = kFont8x16;
  IndexedImage image = BlankImage(kScreenWidth, kHiddenRows);
  VgaPalette palette{};
  SetRamp(palette, 1, 10, {0, 8, 10}, {8, 30, 28});  // deep sea
  SetColour(palette, 11, 50, 63, 60);                // bubbles
  SetColour(palette, 12, 30, 50, 50);
  SetColour(palette, 13, 20, 40, 44);
  SetColour(palette, 14, 40, 30, 10);  // sand
  SetColour(palette, 15, 30, 20, 6);
  SetRamp(palette, 20, 4, {63, 56, 20}, {63, 28, 8});  // letters
  SetColour(palette, 24, 4, 2, 0);
  SetColour(palette, 25, 56, 63, 63);
  SetColour(palette, 26, 63, 52, 16);
  SetColour(palette, 27, 50, 36, 6);
  SetColour(palette, 28, 30, 18, 2);
  image.rgb = FromVgaPalette(palette);

  SkyBands(image, 0, image.height, 1, 10);
  // Here Stars scatters bubbles in entries 11 to 13.
  Stars(image, 0, 110, 50, 11);
  // The sand ranges use entry 15 first and then entry 14 in front, over a shallower band.
  Hills(image, 150, 16, 1.0, 15);
  Hills(image, 156, 8, 3.0, 14);
  const std::string found = "You found the hidden tune!";
  DrawRimmedText(image, big, (image.width - TextWidth(found, 1)) / 2, 30, found, 1, 24,
                 [](int row) { return static_cast<uint8_t>(20 + row / 4); });
  Bell(image, 130, 66, 26, 27, 28);
  Bell(image, 190, 66, 26, 27, 28);
  const std::string leave = "Esc returns to the menu";
  DrawText(image, big, (image.width - TextWidth(leave, 1)) / 2, 118, leave, 1, 25);
  return image;
}

}  // namespace

const std::array<std::string, kItemCount> kDefaultTitles = {
    "TecnoballZ", "High Score", "Area Three",   "Crew Comm",
    "In Game",    "Area Two",   "Anarchy Menu", "Sengzhac",
};

void DrawMenuTitles(IndexedImage& menu, const std::array<std::string, kItemCount>& titles) {
  // The loop goes past the kItemCount titles to kQuitItem, and every item past the titles shows
  // kQuitTitle.
  for (int k = 1; k <= kQuitItem; ++k) {
    const MenuTitlePlace place = TitlePlace(k);
    const std::string& name =
        k <= kItemCount ? titles[static_cast<size_t>(k - 1)] : std::string(kQuitTitle);
    // These are the per-item text entries set in MenuPalette; text + 1 is the item's shadow.
    const auto text = static_cast<uint8_t>(2 * k + 30);
    // The shadow goes first, one pixel down and right, so the text drawn after it covers the
    // overlap.
    DrawText(menu, kFont8x16, place.x + 1, place.y + 1, name, 1, static_cast<uint8_t>(text + 1));
    DrawText(menu, kFont8x16, place.x, place.y, name, 1, text);
  }
}

IndexedImage DrawTitlePicture() {
  return DrawTitle();
}

IndexedImage DrawMenuPicture(const std::array<std::string, kItemCount>& titles) {
  return DrawMenu(titles);
}

IndexedImage DrawHiddenPicture() {
  return DrawHidden();
}

// The sheet is built with MenuPalette, so its indices match the menu picture's.
IndexedImage DrawSpriteSheet() {
  return DrawSprites(MenuPalette());
}

}  // namespace datafile
