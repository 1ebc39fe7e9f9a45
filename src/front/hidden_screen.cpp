#include "front/hidden_screen.h"

#include "front/song_start.h"
#include "songdata/song_loader.h"

namespace front {

namespace {

constexpr uint16_t kHiddenLoadLampY = 173;
constexpr uint16_t kHiddenPictureDestination = 0x1900;
constexpr uint16_t kHiddenPictureSize = 50560;
constexpr uint32_t kScreenBytes = 64000;
constexpr uint8_t kFadeSteps = 63;
constexpr uint8_t kFullPaletteCount = 255;

}  // namespace

platform::HeapBlock HiddenScreen::ReadHiddenPicture() {
  platform::Platform& platform = menu_.parts().platform;
  const std::optional<platform::DosFile> file = platform.OpenFile(kDataFileName);
  if (!file) platform.RuntimeError(platform::kFileNotFoundError);
  if (!platform.SeekFile(*file, kHiddenPictureOffset))
    platform.RuntimeError(platform::kDiskReadError);
  const platform::HeapBlock picture = platform.GetMem(kHiddenPictureBytes);
  if (!picture) platform.RuntimeError(kHeapOverflowError);
  // A block read that brings fewer bytes than asked is an input/output error.
  if (platform.ReadFile(*file, picture.bytes, kHiddenPictureBytes) != kHiddenPictureBytes)
    platform.RuntimeError(platform::kDiskReadError);
  if (!platform.SeekFile(*file, kHiddenPaletteOffset))
    platform.RuntimeError(platform::kDiskReadError);
  const auto palette_bytes = static_cast<uint16_t>(HiddenPalette.size());
  if (platform.ReadFile(*file, HiddenPalette.data(), palette_bytes) != palette_bytes)
    platform.RuntimeError(platform::kDiskReadError);
  platform.CloseFile(*file);
  return picture;
}

void HiddenScreen::ShowHiddenPicture(platform::HeapBlock picture) {
  platform::Platform& platform = menu_.parts().platform;
  vga::Display& display = menu_.parts().display;
  for (uint32_t offset = 0; offset < kScreenBytes; ++offset)
    platform.VideoWrite(static_cast<uint16_t>(offset), 0);
  display.SetPalette(0, kFullPaletteCount, menu_.Resources.BlackPalette);
  display.DecodeRuns({picture.bytes, kHiddenPictureBytes}, kHiddenPictureDestination,
                     kHiddenPictureSize);
  platform.FreeMem(picture, kHiddenPictureBytes);
  for (uint8_t step = 0; step <= kFadeSteps; ++step)
    display.FadeStep(step, HiddenPalette, menu_.Resources.BlackPalette);
}

void HiddenScreen::ShowMenuAgain(bool song_playing) {
  vga::Display& display = menu_.parts().display;
  for (uint8_t step = 0; step <= kFadeSteps; ++step)
    display.FadeStep(step, menu_.Resources.BlackPalette, HiddenPalette);
  display.SetPalette(0, kFullPaletteCount, menu_.Resources.BlackPalette);
  menu_.DecodeMenuPicture();
  if (song_playing) menu_.DrawSprite(kPlayLampLit, kPlayLampX, kLampY);
  for (uint8_t step = 0; step <= kFadeSteps; ++step)
    display.FadeStep(step, menu_.Resources.MenuPalette, menu_.Resources.BlackPalette);
}

void HiddenScreen::RunHiddenScreen() {
  ScreenParts& parts = menu_.parts();
  menu_.DrawSprite(kPlayLampLit, kFadeLampX, kLampY);
  for (uint8_t k = 1; k <= kChangeFadeRetraces; ++k) {
    parts.display.WaitRetrace();
    menu_.FadeMusicStep();
  }
  parts.song_start.StopSong();
  menu_.DrawSprite(kPlayLampUnlit, kPlayLampX, kLampY);
  menu_.DrawSprite(kLoadLampLit, kLoadLampX, kHiddenLoadLampY);

  const platform::HeapBlock picture = ReadHiddenPicture();
  const bool song_loaded = parts.loader.LoadSong(kDataFileName, HiddenSongOffset);
  menu_.PlayingSong = kHiddenPlayingSong;
  menu_.SelectedSong = kHiddenPlayingSong;
  menu_.DrawSprite(kLoadLampUnlit, kLoadLampX, kHiddenLoadLampY);
  for (uint8_t step = 0; step <= kFadeSteps; ++step)
    parts.display.FadeStep(step, menu_.Resources.BlackPalette, menu_.Resources.MenuPalette);
  menu_.HiddenKeyState = 0;

  ShowHiddenPicture(picture);
  // A hidden song that did not load is not started: the screens go on in silence until the next
  // song change, which loads its song as usual.
  if (song_loaded)
    menu_.StartLoadedSong();
  else
    menu_.SetFadeLevel(0);
  while (parts.platform.ReadKey() != kKeyEsc) {
  }
  ShowMenuAgain(song_loaded);
}

}  // namespace front
