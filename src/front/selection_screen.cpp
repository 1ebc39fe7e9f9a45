#include "front/selection_screen.h"

#include <string>

#include "front/configuration.h"
#include "front/exit_codes.h"
#include "front/song_start.h"
#include "player/player.h"
#include "songdata/song_loader.h"
#include "vga/palette.h"

namespace front {

namespace {

constexpr uint16_t kMenuPictureSize = 62400;
constexpr uint8_t kHighlightUploadColours = 65;
constexpr uint8_t kNormalColourA = 30;
constexpr uint8_t kNormalColourB = 31;
constexpr uint8_t kHighlightColourA = 22;
constexpr uint8_t kHighlightColourB = 20;
constexpr uint8_t kQuitFadeColours = 65;
constexpr uint8_t kQuitFadeSteps = 60;
constexpr uint8_t kFadeLevelDrop = 2;
constexpr uint8_t kItemsPerLeftColumn = 5;
constexpr char kBell = '\a';

void CopyColour(vga::Palette& palette, unsigned to, unsigned from) {
  for (unsigned c = 0; c < 3; ++c)
    palette[to * 3 + c] = palette[from * 3 + c];
}

bool IsLetter(char code, char upper) {
  return code == upper || code == upper + ('a' - 'A');
}

}  // namespace

void SelectionScreen::SetFadeLevel(uint8_t level) {
  FadeLevel = level;
  for (auto& channel : parts_.player.ChannelLevel)
    channel = level;
}

void SelectionScreen::FadeMusicStep() {
  SetFadeLevel(static_cast<uint8_t>(FadeLevel - kFadeLevelDrop));
}

void SelectionScreen::DrawSprite(const Sprite& sprite, uint16_t x, uint16_t y) {
  front::DrawSprite(parts_.platform, Resources, sprite, x, y);
}

void SelectionScreen::DecodeMenuPicture() {
  parts_.display.DecodeRuns(Resources.MenuBytes(), 0, kMenuPictureSize);
}

void SelectionScreen::StartLoadedSong() {
  parts_.song_start.StartLoadedSong(
      {parts_.configuration.ConfiguredDevice, parts_.configuration.ConfiguredRate});
  FadeLevel = 255;
}

void SelectionScreen::PlaySelectedSong() {
  if (SelectedSong == PlayingSong) return;
  if (ScreenReady) DrawSprite(kLoadLampLit, kLoadLampX, kLoadLampY);
  if (!parts_.loader.LoadSong(kDataFileName, SelectedSong)) {
    parts_.display.SetTextMode();
    parts_.platform.WriteLine(std::string(1, kBell) + "Error accesing file!...");
    parts_.platform.Halt(kExitFailure);
  }
  PlayingSong = SelectedSong;
  StartLoadedSong();
  if (!ScreenReady) return;
  DrawSprite(kLoadLampUnlit, kLoadLampX, kLoadLampY);
  DrawSprite(kPlayLampLit, kPlayLampX, kLampY);
  DrawSprite(kPlayLampUnlit, kFadeLampX, kLampY);
  DrawSprite(kMarkerLit, MarkerX, MarkerY);
}

void SelectionScreen::HighlightItem() {
  vga::Palette& palette = Resources.MenuPalette;
  CopyColour(palette, 2u * PreviousCursor + 30, kNormalColourA);
  CopyColour(palette, 2u * PreviousCursor + 31, kNormalColourB);
  CopyColour(palette, 2u * Cursor + 30, kHighlightColourA);
  CopyColour(palette, 2u * Cursor + 31, kHighlightColourB);
  parts_.display.WaitRetrace();
  parts_.display.SetPalette(0, kHighlightUploadColours, palette);
}

void SelectionScreen::MoveCursor(uint8_t to) {
  PreviousCursor = Cursor;
  Cursor = to;
  HighlightItem();
}

void SelectionScreen::UpdateHiddenKeyState(char code) {
  if (IsLetter(code, 'W'))
    HiddenKeyState = HiddenKeyState == 0 ? 1 : 0;
  else if (IsLetter(code, 'I'))
    HiddenKeyState = HiddenKeyState == 1 ? 2 : 0;
  else if (IsLetter(code, 'Z'))
    HiddenKeyState = HiddenKeyState == 2 ? 3 : 0;
  else
    HiddenKeyState = 0;
}

void SelectionScreen::HandleKey(char code, uint8_t extended) {
  UpdateHiddenKeyState(code);
  if (HiddenKeyState == 3 && hidden_ != nullptr) hidden_->RunHiddenScreen();
  if (code == kKeyEnter) SelectedSong = ItemSongOffset[Cursor];
  if (code != 0) return;
  switch (extended) {
    case kScanLeft:
      if (Cursor > kItemsPerLeftColumn) MoveCursor(Cursor - kItemsPerLeftColumn);
      break;
    case kScanRight:
      if (Cursor < kItemsPerLeftColumn) MoveCursor(Cursor + kItemsPerLeftColumn);
      break;
    case kScanUp:
      if (Cursor != 1 && Cursor != 6) MoveCursor(Cursor - 1);
      break;
    case kScanDown:
      if (Cursor == kQuitItem)
        MoveCursor(kItemsPerLeftColumn);
      else if (Cursor != kItemsPerLeftColumn)
        MoveCursor(Cursor + 1);
      break;
    default:
      break;
  }
}

void SelectionScreen::ChangeSong() {
  vga::Display& display = parts_.display;
  DrawSprite(kPlayLampLit, kFadeLampX, kLampY);
  for (uint8_t k = 1; k <= kChangeFadeRetraces; ++k) {
    display.WaitRetrace();
    FadeMusicStep();
    if (Cursor == kQuitItem) {
      vga::FadePalette(Resources.MenuPalette, Resources.BlackPalette, display.WorkBuffer,
                       kQuitFadeColours, kQuitFadeSteps, k / 2);
      display.SetPalette(0, kQuitFadeColours - 1, display.WorkBuffer);
    }
  }
  for (auto& channel : parts_.player.ChannelLevel)
    channel = 0;
  DrawSprite(kPlayLampUnlit, kPlayLampX, kLampY);
  DrawSprite(kMarkerUnlit, MarkerX, MarkerY);
  MarkerX = kMarkerPlaces[Cursor].x;
  MarkerY = kMarkerPlaces[Cursor].y;
  parts_.song_start.StopSong();
}

void SelectionScreen::QuitToDos() {
  parts_.platform.FreeMem(Resources.MenuPicture, kMenuPictureBytes);
  Resources.MenuPicture = {};
  parts_.display.SetTextMode();
  parts_.platform.Halt(kExitQuit);
}

void SelectionScreen::RunSelectionLoop() {
  HiddenKeyState = 0;
  while (true) {
    PlaySelectedSong();
    while (SelectedSong == PlayingSong) {
      const char code = parts_.platform.ReadKey();
      const uint8_t extended = code == 0 ? static_cast<uint8_t>(parts_.platform.ReadKey()) : 0;
      HandleKey(code, extended);
    }
    ChangeSong();
    if (Cursor == kQuitItem) QuitToDos();
  }
}

}  // namespace front
