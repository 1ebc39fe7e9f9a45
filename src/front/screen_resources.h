#pragma once
// The pictures, palettes and sprites of the title and menu screens, read once from the data file,
// and the opaque sprite copy into the linear screen.
#include <array>
#include <cstdint>
#include <span>

#include "platform/platform.h"
#include "vga/palette.h"

namespace front {

inline constexpr const char* kDataFileName = "songs.h&b";

// Where the screen resources lie in the data file, and their sizes.
inline constexpr uint32_t kTitlePictureOffset = 735408;
inline constexpr uint16_t kTitlePictureBytes = 27468;
inline constexpr uint32_t kTitlePaletteOffset = 762876;
inline constexpr uint32_t kMenuPictureOffset = 763644;
inline constexpr uint16_t kMenuPictureBytes = 31873;
inline constexpr uint32_t kMenuPaletteOffset = 795517;
inline constexpr uint32_t kSpriteSheetOffset = 796285;
inline constexpr uint16_t kSpriteSheetBytes = 448;
inline constexpr uint32_t kHiddenPictureOffset = 796733;
inline constexpr uint16_t kHiddenPictureBytes = 24320;
inline constexpr uint32_t kHiddenPaletteOffset = 821053;

// The runtime's report when the heap cannot give a block.
inline constexpr uint8_t kHeapOverflowError = 203;

struct Sprite {
  uint16_t first_byte = 0;
  uint8_t width_px = 0;
  uint8_t height_px = 0;
};

inline constexpr Sprite kMarkerLit{0, 6, 6};
inline constexpr Sprite kMarkerUnlit{36, 6, 6};
inline constexpr Sprite kLoadLampLit{72, 23, 6};
inline constexpr Sprite kLoadLampUnlit{210, 23, 6};
inline constexpr Sprite kPlayLampLit{348, 10, 5};
inline constexpr Sprite kPlayLampUnlit{398, 10, 5};

struct ScreenResources {
  platform::HeapBlock TitlePicture;
  platform::HeapBlock MenuPicture;
  vga::Palette TitlePalette{};
  vga::Palette MenuPalette{};
  vga::Palette BlackPalette{};
  std::array<uint8_t, kSpriteSheetBytes> SpriteSheet{};

  std::span<const uint8_t> TitleBytes() const { return {TitlePicture.bytes, kTitlePictureBytes}; }
  std::span<const uint8_t> MenuBytes() const { return {MenuPicture.bytes, kMenuPictureBytes}; }
};

// Reads the title and menu pictures (each into its own heap block), both palettes and the sprite
// sheet. Read results are not checked: a short file leaves the buffers partly filled.
void LoadScreenResources(platform::Platform& platform, ScreenResources& resources);

// Reads `buffer.size()` bytes from `offset` of the open file, ignoring how many came.
void ReadResource(platform::Platform& platform, platform::DosFile file, uint32_t offset,
                  std::span<uint8_t> buffer);

// Copies a sprite of the sheet opaquely to (x, y) of the linear screen.
void DrawSprite(platform::Platform& platform, const ScreenResources& resources,
                const Sprite& sprite, uint16_t x, uint16_t y);

}  // namespace front
