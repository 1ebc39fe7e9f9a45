#include "host/datafile/screen_colours.h"

#include <libimagequant.h>

#include <map>
#include <memory>
#include <vector>

#include "host/datafile/default_pictures.h"
#include "host/datafile/layout.h"

namespace datafile {

namespace {

constexpr int kFirstItemEntry = 32;
constexpr int kLastItemEntry = 49;

// A colour in the VGA's 6-bit levels, red in the top bits.
using VgaColour = uint32_t;

VgaColour FromPng(uint8_t red, uint8_t green, uint8_t blue) {
  return (VgaColour{PngLevelToVga(red)} << 12) | (VgaColour{PngLevelToVga(green)} << 6) |
         PngLevelToVga(blue);
}

VgaColour EntryColour(const PngPalette& rgb, int entry) {
  const auto at = static_cast<size_t>(entry) * 3;
  return FromPng(rgb[at], rgb[at + 1], rgb[at + 2]);
}

void SetEntry(PngPalette& rgb, int entry, VgaColour colour) {
  const auto at = static_cast<size_t>(entry) * 3;
  rgb[at] = VgaLevelToPng(static_cast<uint8_t>(colour >> 12));
  rgb[at + 1] = VgaLevelToPng(static_cast<uint8_t>((colour >> 6) & 63));
  rgb[at + 2] = VgaLevelToPng(static_cast<uint8_t>(colour & 63));
}

// The item (1..9) whose title place holds (x, y), or 0.
int ItemAt(int x, int y) {
  for (int item = 1; item <= kQuitItem; ++item) {
    const MenuTitlePlace place = TitlePlace(item);
    if (x >= place.x && x <= place.x + kTitleRoom * 8 && y >= place.y &&
        y <= place.y + kTitleHeight)
      return item;
  }
  return 0;
}

uint8_t SheetEntry(const IndexedImage& sheet, int x, int y) {
  return sheet
      .pixels[static_cast<size_t>(y) * static_cast<size_t>(sheet.width) + static_cast<size_t>(x)];
}

// Where the menu shows its unlit sprites: (sheet sprite, x, y), as the disk draws them.
struct ShownSprite {
  size_t sprite;
  int x;
  int y;
};

std::vector<ShownSprite> UnlitSpritesOnTheMenu() {
  constexpr size_t kUnlitMarker = 1;
  constexpr size_t kUnlitLoadLamp = 3;
  constexpr size_t kUnlitPlayLamp = 5;
  std::vector<ShownSprite> shown;
  for (int item = 1; item <= kItemCount; ++item) {
    const MenuTitlePlace place = TitlePlace(item);
    shown.push_back({kUnlitMarker, place.x - 12, place.y + 5});
  }
  shown.push_back({kUnlitPlayLamp, 119, 169});
  shown.push_back({kUnlitLoadLamp, 146, 172});
  shown.push_back({kUnlitPlayLamp, 185, 169});  // the fade lamp
  return shown;
}

// Whether the menu shows every unlit sprite in the sheet's colours, somewhere in other entries:
// the picture is the sheet's menu with its palette reordered.
bool SpritesInOtherEntries(const ScreenColours& screen, const IndexedImage& menu) {
  const IndexedImage& sheet = screen.sprite_sheet;
  bool other_entries = false;
  for (const ShownSprite& shown : UnlitSpritesOnTheMenu()) {
    const SpritePlace& place = kSpritePlaces[shown.sprite];
    for (int row = 0; row < place.height; ++row) {
      for (int col = 0; col < place.width; ++col) {
        const uint8_t drawn = SheetEntry(sheet, place.x + col, place.y + row);
        const uint8_t pictured =
            menu.pixels[static_cast<size_t>(shown.y + row) * static_cast<size_t>(menu.width) +
                        static_cast<size_t>(shown.x + col)];
        if (EntryColour(sheet.rgb, drawn) != EntryColour(menu.rgb, pictured)) return false;
        if (drawn != pictured) other_entries = true;
      }
    }
  }
  return other_entries;
}

std::vector<VgaColour> PixelColours(const PictureFile& file) {
  std::vector<VgaColour> colours;
  if (file.indexed) {
    for (uint8_t index : file.image.pixels)
      colours.push_back(EntryColour(file.image.rgb, index));
  } else {
    for (uint32_t c : file.colours)
      colours.push_back(FromPng(static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                                static_cast<uint8_t>(c)));
  }
  return colours;
}

std::string Plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Owners of libimagequant's objects.
struct LiqDeleter {
  void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
  void operator()(liq_image* image) const { liq_image_destroy(image); }
  void operator()(liq_result* result) const { liq_result_destroy(result); }
};

// Reduces `colours` to at most `count` colours with libimagequant; false when it cannot.
bool Reduce(std::vector<VgaColour>& colours, int count) {
  if (count < 2 || colours.empty()) return false;
  std::vector<liq_color> rgba;
  for (VgaColour c : colours) {
    rgba.push_back({VgaLevelToPng(static_cast<uint8_t>(c >> 12)),
                    VgaLevelToPng(static_cast<uint8_t>((c >> 6) & 63)),
                    VgaLevelToPng(static_cast<uint8_t>(c & 63)), 255});
  }
  std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
  if (!attr || liq_set_max_colors(attr.get(), count) != LIQ_OK) return false;
  std::unique_ptr<liq_image, LiqDeleter> image(
      liq_image_create_rgba(attr.get(), rgba.data(), static_cast<int>(rgba.size()), 1, 0));
  if (!image) return false;
  liq_result* raw_result = nullptr;
  if (liq_image_quantize(image.get(), attr.get(), &raw_result) != LIQ_OK) return false;
  std::unique_ptr<liq_result, LiqDeleter> result(raw_result);
  std::vector<unsigned char> remapped(colours.size());
  if (liq_write_remapped_image(result.get(), image.get(), remapped.data(), remapped.size()) !=
      LIQ_OK)
    return false;
  const liq_palette* palette = liq_get_palette(result.get());
  for (size_t i = 0; i < colours.size(); ++i) {
    const liq_color& c = palette->entries[remapped[i]];
    colours[i] = FromPng(c.r, c.g, c.b);
  }
  return true;
}

}  // namespace

ScreenColours ColoursOf(const PictureKind& kind, const IndexedImage& sprite_sheet) {
  ScreenColours screen;
  screen.shown = kind.shown_colours;
  if (&kind != &kMenuPicture) return screen;
  screen.item_titles = true;
  screen.sprite_sheet = sprite_sheet;
  screen.fixed_rgb = sprite_sheet.rgb;
  for (const SpritePlace& place : kSpritePlaces) {
    for (int y = place.y; y < place.y + place.height; ++y) {
      for (int x = place.x; x < place.x + place.width; ++x)
        screen.fixed[SheetEntry(sprite_sheet, x, y)] = true;
    }
  }
  for (int entry : {kHighlightShadowLook, kHighlightLook, kItemLook, kItemShadowLook})
    screen.fixed[static_cast<size_t>(entry)] = true;
  for (int entry = kFirstItemEntry; entry <= kLastItemEntry; ++entry)
    screen.fixed[static_cast<size_t>(entry)] = true;
  DeriveItemColours(screen.fixed_rgb);
  return screen;
}

FittedPicture FitToScreen(const ScreenColours& screen, const PictureFile& file,
                          bool reduce_colours) {
  FittedPicture fitted;
  const IndexedImage& source = file.image;
  std::array<bool, 256> unshown{};
  bool any_unshown = false;
  bool reordered = false;
  if (file.indexed) {
    for (uint8_t index : source.pixels) {
      if (index >= screen.shown) unshown[index] = any_unshown = true;
    }
    reordered = !any_unshown && screen.item_titles && SpritesInOtherEntries(screen, source);
    if (!any_unshown && !reordered) {
      fitted.ok = true;
      fitted.image = source;
      return fitted;
    }
  }

  // Colours of fixed entries go to the lowest such entry; item title colours to their item's.
  std::map<VgaColour, int> fixed_entry;
  for (int entry = screen.shown - 1; entry >= 0; --entry) {
    const bool item_entry = entry >= kFirstItemEntry && entry <= kLastItemEntry;
    if (screen.fixed[static_cast<size_t>(entry)] && !item_entry)
      fixed_entry[EntryColour(screen.fixed_rgb, entry)] = entry;
  }
  std::vector<int> free_entries;
  for (int entry = 0; entry < screen.shown; ++entry) {
    if (!screen.fixed[static_cast<size_t>(entry)]) free_entries.push_back(entry);
  }

  std::vector<VgaColour> colours = PixelColours(file);
  std::vector<int> placed(colours.size(), -1);
  std::vector<size_t> loose;  // pixels for the free entries
  for (size_t i = 0; i < colours.size(); ++i) {
    const int x = static_cast<int>(i % static_cast<size_t>(source.width));
    const int y = static_cast<int>(i / static_cast<size_t>(source.width));
    if (const int item = screen.item_titles ? ItemAt(x, y) : 0; item != 0) {
      if (colours[i] == EntryColour(screen.fixed_rgb, 2 * item + 30)) placed[i] = 2 * item + 30;
      if (colours[i] == EntryColour(screen.fixed_rgb, 2 * item + 31)) placed[i] = 2 * item + 31;
    }
    if (placed[i] < 0) {
      const auto fixed = fixed_entry.find(colours[i]);
      if (fixed != fixed_entry.end()) placed[i] = fixed->second;
    }
    if (placed[i] < 0) loose.push_back(i);
  }
  std::map<VgaColour, int> loose_colours;
  for (size_t i : loose)
    loose_colours.emplace(colours[i], 0);

  std::string unshown_text;
  if (reordered) {
    unshown_text =
        "shows the sprites in other entries than the sprite sheet's (its palette is in "
        "another order)";
  } else if (file.indexed) {
    unshown_text = "uses entries " + EntryList(unshown) + ", which its screen never shows";
  }
  if (loose_colours.size() > free_entries.size()) {
    const std::string too_many = Plural(loose_colours.size(), "colour", "colours") +
                                 " besides the screen's fixed ones, " + "more than its " +
                                 Plural(free_entries.size(), "free entry", "free entries");
    if (file.indexed) {
      fitted.problem =
          unshown_text + ", and its colours cannot be moved onto shown entries: " + too_many;
      return fitted;
    }
    if (!reduce_colours) {
      fitted.problem = "is a true-colour picture of " + too_many +
                       "; an indexed PNG keeping to them, or pack --reduce-colours, fits";
      return fitted;
    }
    std::vector<VgaColour> loose_pixels;
    for (size_t i : loose)
      loose_pixels.push_back(colours[i]);
    if (!Reduce(loose_pixels, static_cast<int>(free_entries.size()))) {
      fitted.problem = "is a true-colour picture of " + too_many + ", and it cannot be reduced";
      return fitted;
    }
    fitted.note = "reduced from " + Plural(loose_colours.size(), "colour", "colours") + " to " +
                  std::to_string(free_entries.size()) + " (its screen's free entries)";
    for (size_t n = 0; n < loose.size(); ++n)
      colours[loose[n]] = loose_pixels[n];
    loose_colours.clear();
    for (size_t i : loose)
      loose_colours.emplace(colours[i], 0);
  } else if (file.indexed) {
    fitted.note = unshown_text + "; its colours are moved onto shown entries, exactly";
  }

  fitted.image.width = source.width;
  fitted.image.height = source.height;
  fitted.image.rgb.fill(0);
  for (int entry = 0; entry < screen.shown; ++entry) {
    if (screen.fixed[static_cast<size_t>(entry)])
      SetEntry(fitted.image.rgb, entry, EntryColour(screen.fixed_rgb, entry));
  }
  size_t next_free = 0;
  for (auto& [colour, entry] : loose_colours) {
    entry = free_entries[next_free++];
    SetEntry(fitted.image.rgb, entry, colour);
  }
  fitted.image.pixels.resize(colours.size());
  for (size_t i = 0; i < colours.size(); ++i) {
    fitted.image.pixels[i] =
        static_cast<uint8_t>(placed[i] >= 0 ? placed[i] : loose_colours.at(colours[i]));
  }
  fitted.ok = true;
  return fitted;
}

std::string SpriteSheetProblem(const IndexedImage& sheet) {
  std::array<bool, 256> unshown{};
  bool any = false;
  for (const SpritePlace& place : kSpritePlaces) {
    for (int y = place.y; y < place.y + place.height; ++y) {
      for (int x = place.x; x < place.x + place.width; ++x) {
        const uint8_t entry = SheetEntry(sheet, x, y);
        if (entry >= kScreenColours) unshown[entry] = any = true;
      }
    }
  }
  if (!any) return "";
  return "sprites use entries " + EntryList(unshown) + " of the menu palette, which the menu " +
         "never shows; they keep to entries 0.." + std::to_string(kScreenColours - 1);
}

std::string EntryList(const std::array<bool, 256>& entries) {
  std::string text;
  for (int entry = 0; entry < 256; ++entry) {
    if (!entries[static_cast<size_t>(entry)]) continue;
    int last = entry;
    while (last + 1 < 256 && entries[static_cast<size_t>(last + 1)])
      ++last;
    if (!text.empty()) text += ", ";
    text += std::to_string(entry);
    if (last > entry + 1) {
      text += ".." + std::to_string(last);
      entry = last;
    }
  }
  return text;
}

}  // namespace datafile
