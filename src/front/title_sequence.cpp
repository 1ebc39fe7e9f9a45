#include "front/selection_screen.h"

#include "front/configuration.h"
#include "front/song_start.h"
#include "vga/palette.h"

namespace front {

namespace {

constexpr uint16_t kTitleDestination = 0xFBA0;
constexpr uint16_t kTitleBytesPerPlane = 80;
constexpr uint16_t kTitleRows = 254;
constexpr uint16_t kTitleShowRetraces = 240;
constexpr uint8_t kFadeSteps = 63;
constexpr uint8_t kFullPaletteCount = 255;
// The fades compute one colour more than they upload.
constexpr uint8_t kTitleFadeColours = 33;
constexpr uint8_t kMenuFadeColours = 65;

}  // namespace

void SelectionScreen::PrepareAudio() {
  parts_.song_start.PrepareOutput(/*loop=*/true);
  parts_.configuration.LoadConfiguration();
  SelectedSong = ItemSongOffset[kFirstItem];
  PlayingSong = 0;
  ScreenReady = false;
  PlaySelectedSong();
  ScreenReady = true;
}

void SelectionScreen::RunTitleSequence() {
  vga::Display& display = parts_.display;
  Resources.BlackPalette.fill(0);
  display.WaitRetrace();
  display.InitPlanarMode();
  display.SetPalette(0, kFullPaletteCount, Resources.BlackPalette);
  LoadScreenResources(parts_.platform, Resources);
  // Drawn from near the segment's end: the first 14 rows wrap above the displayed lines.
  display.UnpackPlanarPicture(Resources.TitleBytes(), kTitleDestination, kTitleBytesPerPlane,
                              kTitleRows, 0);
  for (uint8_t step = 0; step <= kFadeSteps; ++step) {
    vga::FadePalette(Resources.BlackPalette, Resources.TitlePalette, display.WorkBuffer,
                     kTitleFadeColours, kFadeSteps, step);
    display.WaitRetrace();
    display.SetPalette(0, kTitleFadeColours - 1, display.WorkBuffer);
  }
  parts_.platform.FreeMem(Resources.TitlePicture, kTitlePictureBytes);
  Resources.TitlePicture = {};

  PrepareAudio();

  for (uint16_t retrace = 1; retrace <= kTitleShowRetraces; ++retrace)
    display.WaitRetrace();
  for (uint8_t step = 0; step <= kFadeSteps; ++step) {
    vga::FadePalette(Resources.TitlePalette, Resources.BlackPalette, display.WorkBuffer,
                     kTitleFadeColours, kFadeSteps, step);
    display.WaitRetrace();
    display.SetPalette(0, kTitleFadeColours - 1, display.WorkBuffer);
  }

  display.SetLinearMode();
  display.SetPalette(0, kFullPaletteCount, Resources.BlackPalette);
  DecodeMenuPicture();
  const MarkerPlace first = kMarkerPlaces[kFirstItem];
  DrawSprite(kMarkerLit, first.x, first.y);
  DrawSprite(kPlayLampLit, kPlayLampX, kLampY);
  Cursor = kFirstItem;
  MarkerX = first.x;
  MarkerY = first.y;
  for (uint8_t step = 0; step <= kFadeSteps; ++step) {
    vga::FadePalette(Resources.BlackPalette, Resources.MenuPalette, display.WorkBuffer,
                     kMenuFadeColours, kFadeSteps, step);
    display.WaitRetrace();
    display.SetPalette(0, kMenuFadeColours - 1, display.WorkBuffer);
  }
}

}  // namespace front
