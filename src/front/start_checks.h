#pragma once
#include <cstdint>

namespace platform {
class Platform;
}

namespace front {

inline constexpr int32_t MinimumFreeMemory = 328000;

// The three preconditions of the start order, in their fixed order: VGA, memory, data file.
// Each failure writes its message and ends the program with exit code 1.
class StartChecks {
 public:
  explicit StartChecks(platform::Platform& platform) : platform_(platform) {}

  void CheckVga();
  void CheckMemory();
  void CheckDataFile();

  bool VgaFound() const { return vga_found_ != 0; }
  int32_t LargestFreeBlock() const { return largest_free_block_; }

 private:
  platform::Platform& platform_;
  uint8_t vga_found_ = 0;
  int32_t largest_free_block_ = 0;
};

}  // namespace front
