#include "front/start_checks.h"

#include <string>

#include "front/exit_codes.h"
#include "platform/platform.h"

namespace front {

namespace {
constexpr char kBell = '\a';
constexpr uint8_t kVgaDisplayCombination = 0x1A;
}  // namespace

void StartChecks::CheckVga() {
  vga_found_ = platform_.ReadDisplayCombination() == kVgaDisplayCombination ? 1 : 0;
  if (vga_found_) return;
  platform_.WriteLine(std::string(1, kBell) + "Sorry. You need a VGA to run \"Harps & Bells\"....");
  platform_.Halt(kExitFailure);
}

void StartChecks::CheckMemory() {
  largest_free_block_ = static_cast<int32_t>(platform_.MaxAvail());
  if (largest_free_block_ >= MinimumFreeMemory) return;
  platform_.WriteLine(std::string(1, kBell) +
                      "Sorry. More free memory is needed to run \"Harps & Bells\"...");
  platform_.WriteLine("You need " + std::to_string(MinimumFreeMemory - largest_free_block_) +
                      " Bytes of extra memory.");
  platform_.Halt(kExitFailure);
}

void StartChecks::CheckDataFile() {
  const auto file = platform_.OpenFile("songs.h&b");
  if (file) {
    platform_.CloseFile(*file);
    return;
  }
  platform_.WriteLine(std::string(1, kBell) + "Datafile (Songs.h&b) is missing...");
  platform_.Halt(kExitFailure);
}

}  // namespace front
