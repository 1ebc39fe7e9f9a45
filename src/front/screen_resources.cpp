#include "front/screen_resources.h"

#include <cstring>

namespace front {

namespace {

constexpr uint16_t kScreenWidthPx = 320;

platform::HeapBlock ObtainBlock(platform::Platform& platform, uint16_t size_bytes) {
  const platform::HeapBlock block = platform.GetMem(size_bytes);
  if (!block) platform.RuntimeError(kHeapOverflowError);
  // Bytes a short file leaves unread stay zero rather than whatever the heap held.
  std::memset(block.bytes, 0, size_bytes);
  return block;
}

}  // namespace

void ReadResource(platform::Platform& platform, platform::DosFile file, uint32_t offset,
                  std::span<uint8_t> buffer) {
  if (!platform.SeekFile(file, offset)) return;
  platform.ReadFile(file, buffer.data(), static_cast<uint16_t>(buffer.size()));
}

void LoadScreenResources(platform::Platform& platform, ScreenResources& resources) {
  const std::optional<platform::DosFile> file = platform.OpenFile(kDataFileName);
  // The file was found at start; if it has gone since, the runtime reports it.
  if (!file) platform.RuntimeError(platform::kFileNotFoundError);
  resources.TitlePicture = ObtainBlock(platform, kTitlePictureBytes);
  ReadResource(platform, *file, kTitlePictureOffset,
               {resources.TitlePicture.bytes, kTitlePictureBytes});
  ReadResource(platform, *file, kTitlePaletteOffset, resources.TitlePalette);
  resources.MenuPicture = ObtainBlock(platform, kMenuPictureBytes);
  ReadResource(platform, *file, kMenuPictureOffset,
               {resources.MenuPicture.bytes, kMenuPictureBytes});
  ReadResource(platform, *file, kMenuPaletteOffset, resources.MenuPalette);
  ReadResource(platform, *file, kSpriteSheetOffset, resources.SpriteSheet);
  platform.CloseFile(*file);
}

void DrawSprite(platform::Platform& platform, const ScreenResources& resources,
                const Sprite& sprite, uint16_t x, uint16_t y) {
  uint16_t from = sprite.first_byte;
  for (uint16_t row = 0; row < sprite.height_px; ++row) {
    const auto line = static_cast<uint16_t>((y + row) * kScreenWidthPx + x);
    for (uint16_t column = 0; column < sprite.width_px; ++column)
      platform.VideoWrite(static_cast<uint16_t>(line + column), resources.SpriteSheet[from++]);
  }
}

}  // namespace front
