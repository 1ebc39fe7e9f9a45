#include "host/datafile/pictures.h"

#include <algorithm>

#include "host/datafile/layout.h"
#include "host/datafile/run_length.h"

namespace datafile {

namespace {

std::string SizeText(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace

bool EncodePicture(const PictureKind& kind, const IndexedImage& image, std::vector<uint8_t>& stored,
                   std::string* error) {
  if (image.width != kScreenWidth || image.height != kind.rows) {
    *error =
        "is " + SizeText(image.width, image.height) + ", not " + SizeText(kScreenWidth, kind.rows);
    return false;
  }
  // Rows keep screen order: the planar screen's CopyToPlanes deals each decoded row to the planes.
  const std::vector<uint8_t> packed =
      kind.packed_by_rows ? PackRows(image.pixels, kScreenWidth) : PackRuns(image.pixels);
  if (packed.size() > kind.budget_bytes) {
    *error = "packs to " + std::to_string(packed.size()) + " bytes, " +
             std::to_string(packed.size() - kind.budget_bytes) + " bytes over its budget of " +
             std::to_string(kind.budget_bytes) + " bytes";
    return false;
  }
  stored.assign(StoredBytes(kind), 0);
  std::copy(packed.begin(), packed.end(), stored.begin());
  PngPalette rgb = image.rgb;
  if (kind.item_colours) DeriveItemColours(rgb);
  const VgaPalette palette = ToVgaPalette(rgb);
  std::copy(palette.begin(), palette.end(), stored.begin() + kind.budget_bytes);
  return true;
}

IndexedImage DecodePicture(const PictureKind& kind, std::span<const uint8_t> stored) {
  const std::span<const uint8_t> packed =
      stored.first(std::min<size_t>(stored.size(), kind.budget_bytes));
  IndexedImage image;
  image.width = kScreenWidth;
  image.height = kind.rows;
  image.pixels = kind.packed_by_rows
                     ? UnpackRows(packed, kScreenWidth, kind.rows).pixels
                     : UnpackRuns(packed, static_cast<size_t>(kScreenWidth) * kind.rows).pixels;
  VgaPalette palette{};
  if (stored.size() >= StoredBytes(kind))
    std::copy_n(stored.begin() + kind.budget_bytes, palette.size(), palette.begin());
  image.rgb = FromVgaPalette(palette);
  return image;
}

bool EncodeSprites(const IndexedImage& sheet, std::vector<uint8_t>& stored, std::string* error) {
  if (sheet.width != kSpriteSheetWidth || sheet.height != kSpriteSheetHeight) {
    *error = "is " + SizeText(sheet.width, sheet.height) + ", not " +
             SizeText(kSpriteSheetWidth, kSpriteSheetHeight);
    return false;
  }
  stored.assign(kSpriteSheetBytes, 0);
  for (const SpritePlace& place : kSpritePlaces) {
    uint32_t at = place.first_byte;
    for (int y = 0; y < place.height; ++y) {
      for (int x = 0; x < place.width; ++x) {
        stored[at++] = sheet.pixels[static_cast<size_t>(place.y + y) * kSpriteSheetWidth +
                                    static_cast<size_t>(place.x + x)];
      }
    }
  }
  return true;
}

IndexedImage DecodeSprites(std::span<const uint8_t> stored, const PngPalette& rgb) {
  IndexedImage sheet;
  sheet.width = kSpriteSheetWidth;
  sheet.height = kSpriteSheetHeight;
  sheet.pixels.assign(static_cast<size_t>(kSpriteSheetWidth) * kSpriteSheetHeight, 0);
  sheet.rgb = rgb;
  for (const SpritePlace& place : kSpritePlaces) {
    uint32_t at = place.first_byte;
    for (int y = 0; y < place.height; ++y) {
      for (int x = 0; x < place.width && at < stored.size(); ++x) {
        sheet.pixels[static_cast<size_t>(place.y + y) * kSpriteSheetWidth +
                     static_cast<size_t>(place.x + x)] = stored[at++];
      }
    }
  }
  return sheet;
}

void DeriveItemColours(PngPalette& rgb) {
  for (int item = 1; item <= kQuitItem; ++item) {
    const int text = item == kStartItem ? kHighlightLook : kItemLook;
    const int shadow = item == kStartItem ? kHighlightShadowLook : kItemShadowLook;
    for (size_t c = 0; c < 3; ++c) {
      rgb[static_cast<size_t>(2 * item + 30) * 3 + c] = rgb[static_cast<size_t>(text) * 3 + c];
      rgb[static_cast<size_t>(2 * item + 31) * 3 + c] = rgb[static_cast<size_t>(shadow) * 3 + c];
    }
  }
}

}  // namespace datafile
