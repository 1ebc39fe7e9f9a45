#include "front/setup_dialog.h"

#include <string>

#include "front/exit_codes.h"
#include "platform/platform.h"

namespace front {

namespace {

constexpr uint8_t kTextMode = 3;
constexpr char kHorizontalLine = '\xC4';
constexpr char kLowerHalfBlock = '\xDC';
constexpr char kUpperHalfBlock = '\xDF';
constexpr char kBullet = '\xF9';

constexpr char kEnter = 13;
constexpr char kUpArrow = 72;
constexpr char kDownArrow = 80;

constexpr uint8_t kBlack = 0;
constexpr uint8_t kBlue = 1;
constexpr uint8_t kGreen = 2;
constexpr uint8_t kLightGrey = 7;
constexpr uint8_t kDarkGrey = 8;
constexpr uint8_t kLightBlue = 9;
constexpr uint8_t kLightGreen = 10;
constexpr uint8_t kLightCyan = 11;
constexpr uint8_t kYellow = 14;
constexpr uint8_t kWhite = 15;

// Width of the blank strip that clears the dialog below the intro.
constexpr int kClearWidth = 67;

std::string Line() {
  return std::string(12, kHorizontalLine);
}

// The three-row letter V in front of the group name: 8, 7 and 5 characters wide.
std::string LetterRow(int row) {
  const char u = kUpperHalfBlock;
  const char l = kLowerHalfBlock;
  switch (row) {
    case 0:
      return {u, l, ' ', ' ', ' ', ' ', l, u};
    case 1:
      return {' ', u, l, ' ', ' ', l, u};
    default:
      return {' ', ' ', ' ', u, u};
  }
}

std::string FramedTitle() {
  std::string title = " ";
  for (char c : std::string_view("HARPS & BELLS")) {
    title += kBullet;
    title += c;
  }
  title += kBullet;
  title += ' ';
  return title;
}

}  // namespace

void SetupDialog::WriteAt(int column, int row, std::string_view text, uint8_t colour) {
  platform_.GotoXY(column, row);
  platform_.TextColor(colour);
  platform_.Write(text);
}

void SetupDialog::ClearRows(int first_row, int last_row) {
  platform_.TextBackground(kBlack);
  const std::string blanks(kClearWidth, ' ');
  for (int row = first_row; row <= last_row; ++row) {
    platform_.GotoXY(1, row);
    platform_.Write(blanks);
  }
}

void SetupDialog::DrawIntroScreen() {
  platform_.SetVideoMode(kTextMode);
  platform_.SetCursorShape(0xFF, 0xFF);  // CX = FFFFh hides the cursor
  platform_.TextBackground(kBlack);
  WriteAt(15, 2, Line(), kWhite);
  WriteAt(27, 2, Line(), kYellow);
  WriteAt(39, 2, Line(), kLightGreen);
  WriteAt(51, 2, Line(), kGreen);
  for (int row = 0; row < 3; ++row)
    WriteAt(23, 3 + row, LetterRow(row), kLightGrey);
  WriteAt(30, 4, "O R T E X !  productions", kWhite);
  WriteAt(15, 6, Line(), kGreen);
  WriteAt(27, 6, Line(), kLightGreen);
  WriteAt(39, 6, Line(), kYellow);
  WriteAt(51, 6, Line(), kWhite);
  WriteAt(35, 7, "presents:", kDarkGrey);
  WriteAt(25, 9, FramedTitle(), kLightCyan);
  WriteAt(16, 10, "- a sophisticated collection of lovely musique -", kLightBlue);
}

template <size_t N>
int SetupDialog::RunMenu(const std::array<std::string_view, N>& items, int column, int first_row,
                         int row_step) {
  int selected = 0;
  while (true) {
    for (int i = 0; i < static_cast<int>(N); ++i) {
      platform_.TextBackground(i == selected ? kBlue : kBlack);
      WriteAt(column, first_row + row_step * i, items[static_cast<size_t>(i)],
              i == selected ? kWhite : kLightGrey);
    }
    const char key = platform_.ReadKey();
    if (key == kEnter) return selected;
    if (key != 0) continue;
    const char scan = platform_.ReadKey();
    if (scan == kUpArrow && selected > 0) --selected;
    if (scan == kDownArrow && selected < static_cast<int>(N) - 1) ++selected;
  }
}

int SetupDialog::RunMainMenu() {
  return RunMenu(MainMenuItems, 31, 14, 2);
}

int SetupDialog::RunDeviceMenu() {
  std::array<std::string_view, DeviceChoices.size()> descriptions;
  for (size_t i = 0; i < DeviceChoices.size(); ++i)
    descriptions[i] = DeviceChoices[i].Description;
  return RunMenu(descriptions, 20, 12, 1);
}

int SetupDialog::RunRateMenu() {
  return RunMenu(RateChoices, 35, 16, 1);
}

bool SetupDialog::ReadYesOrNo() {
  while (true) {
    const char key = platform_.ReadKey();
    // An extended key is one key: its scan code is not taken for a letter (Alt+2 gives 0, 121).
    if (key == 0) {
      platform_.ReadKey();
      continue;
    }
    if (key == 'y' || key == 'Y') return true;
    if (key == 'n' || key == 'N') return false;
  }
}

void SetupDialog::Configure() {
  const DeviceChoice& device = DeviceChoices[static_cast<size_t>(RunDeviceMenu())];
  ClearRows(12, 25);
  WriteAt(20, 14, device.Description, kWhite);
  configuration_.ConfiguredDeviceName = std::string(device.Name);

  const int rate_index = RunRateMenu();
  const uint16_t rate_hz = RateOfChoice(rate_index);
  ClearRows(15, 23);
  WriteAt(35, 15, RateChoices[static_cast<size_t>(rate_index)], kWhite);
  WriteAt(27, 17, "Save Configuration ? [Y/N]", kDarkGrey);

  if (ReadYesOrNo()) {
    // A failed save is not reported; the choice still holds for this run.
    const std::string text = Configuration::FileText(rate_hz, std::string(device.Name));
    if (const auto file = platform_.CreateFile(kConfigurationSaveName)) {
      platform_.WriteFile(*file, text.data(), static_cast<uint16_t>(text.size()));
      platform_.CloseFile(*file);
    }
  }
  configuration_.ConfiguredInSession = true;
  configuration_.ConfiguredRate = rate_hz;
  ClearRows(12, 25);
}

void SetupDialog::RunSetupDialog() {
  configuration_.ConfiguredInSession = false;
  DrawIntroScreen();
  while (true) {
    const int choice = RunMainMenu();
    if (choice == 2) {
      platform_.SetVideoMode(kTextMode);
      platform_.Halt(kExitQuit);
    }
    if (choice == 0) return;
    Configure();
  }
}

}  // namespace front
