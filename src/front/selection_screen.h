#pragma once
// The graphic part of the disk: the title sequence, the song-selection menu with its cursor, lamps
// and song changes, and the way out. The hidden screen is entered from here.
#include <array>
#include <cstdint>

#include "front/screen_resources.h"
#include "vga/display.h"

namespace player {
class Player;
}
namespace songdata {
class SongLoader;
}

namespace front {

class Configuration;
class SongStart;

// Song offsets of the menu items 1..9 in the data file; item 9 is the quit item and no song.
inline constexpr std::array<uint32_t, 10> ItemSongOffset = {0,      0,      103496, 426406, 292008,
                                                            594560, 490838, 712834, 141438, 666};
inline constexpr uint8_t kFirstItem = 5;
inline constexpr uint8_t kQuitItem = 9;
inline constexpr uint8_t kChangeFadeRetraces = 120;

struct MarkerPlace {
  uint16_t x = 0;
  uint16_t y = 0;
};
// Items 1..8; item 0 and the quit item have no marker.
inline constexpr std::array<MarkerPlace, 10> kMarkerPlaces = {{{0, 0},
                                                               {18, 55},
                                                               {18, 75},
                                                               {18, 95},
                                                               {18, 115},
                                                               {18, 135},
                                                               {166, 55},
                                                               {166, 75},
                                                               {166, 95},
                                                               {0, 0}}};

// The lamps: load lamp in the middle, play lamp left of it, fade lamp right of it.
inline constexpr uint16_t kLoadLampX = 146;
inline constexpr uint16_t kLoadLampY = 172;
inline constexpr uint16_t kPlayLampX = 119;
inline constexpr uint16_t kFadeLampX = 185;
inline constexpr uint16_t kLampY = 169;

inline constexpr char kKeyEnter = 13;
inline constexpr char kKeyEsc = 27;
inline constexpr uint8_t kScanLeft = 75;
inline constexpr uint8_t kScanRight = 77;
inline constexpr uint8_t kScanUp = 72;
inline constexpr uint8_t kScanDown = 80;

// The hidden screen, as the menu enters it; it builds on the menu, so the menu knows only this.
class HiddenEntrance {
 public:
  virtual void RunHiddenScreen() = 0;

 protected:
  ~HiddenEntrance() = default;
};

struct ScreenParts {
  platform::Platform& platform;
  vga::Display& display;
  songdata::SongLoader& loader;
  SongStart& song_start;
  player::Player& player;
  Configuration& configuration;
};

class SelectionScreen {
 public:
  explicit SelectionScreen(const ScreenParts& parts) : parts_(parts) {}

  void SetHiddenScreen(HiddenEntrance* hidden) { hidden_ = hidden; }

  // Title picture in and out while the first song starts, then the menu faded in.
  void RunTitleSequence();
  // Makes the playback side ready and starts the first song, item 5's.
  void PrepareAudio();
  // Keys, song changes and hidden visits until the quit item ends the program.
  [[noreturn]] void RunSelectionLoop();
  // Loads and starts the song of SelectedSong unless it is already playing; a song that does not
  // load ends the program.
  void PlaySelectedSong();
  // Moves the highlight from PreviousCursor to Cursor in the menu palette and uploads it.
  void HighlightItem();

  // One key of the key loop: the hidden sequence, Enter and the cursor moves.
  void HandleKey(char code, uint8_t extended);
  // The 120-retrace fade of a song change (with the picture on the quit item), then the stop.
  void ChangeSong();

  // Starts a loaded song on the configured device and rate at full volume.
  void StartLoadedSong();
  // Sets FadeLevel and copies it to the eight channel levels.
  void SetFadeLevel(uint8_t level);
  // One retrace of a song fade: FadeLevel drops by 2.
  void FadeMusicStep();
  void DrawSprite(const Sprite& sprite, uint16_t x, uint16_t y);
  // Puts the menu picture on the linear screen from offset 0.
  void DecodeMenuPicture();

  ScreenResources Resources;
  uint32_t SelectedSong = 0;
  uint32_t PlayingSong = 0;
  uint8_t Cursor = kFirstItem;
  uint8_t PreviousCursor = 0;
  uint16_t MarkerX = 0;
  uint16_t MarkerY = 0;
  bool ScreenReady = false;
  uint8_t FadeLevel = 255;
  uint8_t HiddenKeyState = 0;

  ScreenParts& parts() { return parts_; }

 private:
  void MoveCursor(uint8_t to);
  void UpdateHiddenKeyState(char code);
  [[noreturn]] void QuitToDos();

  ScreenParts parts_;
  HiddenEntrance* hidden_ = nullptr;
};

}  // namespace front
