#pragma once
// The text-mode intro screen and the setup dialog: the main menu, and on "Configure" the device
// menu, the rate menu and the save prompt.
#include <array>
#include <cstdint>
#include <string_view>

#include "front/configuration.h"

namespace platform {
class Platform;
}

namespace front {

struct DeviceChoice {
  std::string_view Description;  // 40 characters, as the menu shows it
  std::string_view Name;         // as the file keeps it
  std::string_view Device;       // as the device registers itself
};

inline constexpr std::array<std::string_view, 3> MainMenuItems = {
    " Start The Muzak! ", "     Configure    ", "    Quit To Dos   "};

// The dialog spells the FM card "Adlib"; the registry's lookup ignores case, so it finds "AdLib".
inline constexpr std::array<DeviceChoice, 14> DeviceChoices = {{
    {"          Internal Speaker              ", "Speaker", "Speaker"},
    {"         Adlib FM Sound Card            ", "Adlib", "AdLib"},
    {"             DAC in LPT1                ", "DAC-Mono", "DAC-Mono"},
    {"         Non DMA SoundBlaster           ", "SBlaster-Mono", "SBlaster-Mono"},
    {"           DMA SoundBlaster             ", "DMA-SB-Mono", "DMA-SB-Mono"},
    {"      DAC in LPT1 & LPT2 (stereo)       ", "DAC-Stereo", "DAC-Stereo"},
    {" DAC in LPT1 & LPT2 (stereo,  mild mix) ", "Mix-DAC-Stereo", "Mix-DAC-Stereo"},
    {" DAC in LPT1 & LPT2 (stereo, tough mix) ", "Mix2-DAC-Stereo", "Mix2-DAC-Stereo"},
    {"      DAC & SoundBlaster (stereo)       ", "DAC-SB", "DAC-SB"},
    {" DAC & SoundBlaster (stereo,  mild mix) ", "Mix-DAC-SB", "Mix-DAC-SB"},
    {" DAC & SoundBlaster (stereo, tough mix) ", "Mix2-DAC-SB", "Mix2-DAC-SB"},
    {"        SoundBlaster Pro (stereo)       ", "DMA-SB-Stereo", "DMA-SB-Stereo"},
    {"  SoundBlaster Pro (stereo,  mild mix)  ", "Mix-DMA-SB-Stereo", "Mix-DMA-SB-Stereo"},
    {"  SoundBlaster Pro (stereo, tough mix)  ", "Mix2-DMA-SB-Stereo", "Mix2-DMA-SB-Stereo"},
}};

inline constexpr std::array<std::string_view, 7> RateChoices = {
    "  8000 Hz ", " 10000 Hz ", " 12000 Hz ", " 14000 Hz ",
    " 16000 Hz ", " 18000 Hz ", " 20000 Hz "};

// Rate of entry i of RateChoices.
constexpr uint16_t RateOfChoice(int index) {
  return static_cast<uint16_t>(8000 + 2000 * index);
}

class SetupDialog {
 public:
  SetupDialog(platform::Platform& platform, Configuration& configuration)
      : platform_(platform), configuration_(configuration) {}

  // Returns on "Start The Muzak!"; ends the program on "Quit To Dos".
  void RunSetupDialog();
  void DrawIntroScreen();
  int RunMainMenu();
  int RunDeviceMenu();
  int RunRateMenu();

 private:
  // One vertical menu: items at `column`, from `first_row` every `row_step` rows.
  template <size_t N>
  int RunMenu(const std::array<std::string_view, N>& items, int column, int first_row,
              int row_step);
  void Configure();
  void WriteAt(int column, int row, std::string_view text, uint8_t colour);
  void ClearRows(int first_row, int last_row);
  // The save prompt's answer: true for "y" or "Y", false for "n" or "N".
  bool ReadYesOrNo();

  platform::Platform& platform_;
  Configuration& configuration_;
};

}  // namespace front
