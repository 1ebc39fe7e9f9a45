// Packed pictures from arbitrary bytes: DecodeRuns and UnpackPlanarPicture with random sizes
// write nothing outside their destination, read nothing past the stream, and give the row buffer
// back to the heap.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "fuzz_support.h"

#include "machine/constants.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "vga/display.h"

namespace {

using fuzz_support::Require;

constexpr size_t kHeaderBytes = 6;

struct Rig {
  Rig() {
    pc = std::make_unique<machine::Machine>();
    platform = std::make_unique<platform::Platform>(*pc);
    display = std::make_unique<vga::Display>(*platform);
    display->InitPlanarMode();
    free_at_start = platform->MaxAvail();
  }
  std::unique_ptr<machine::Machine> pc;
  std::unique_ptr<platform::Platform> platform;
  std::unique_ptr<vga::Display> display;
  uint32_t free_at_start = 0;
};

bool WithinStream(std::span<const uint8_t> rest, std::span<const uint8_t> src) {
  return rest.data() >= src.data() && rest.data() + rest.size() == src.data() + src.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  if (size < kHeaderBytes) return 0;
  // The header picks the sizes: mostly small rows, sometimes rows at the heap's block limit.
  uint16_t bytes_per_plane = static_cast<uint16_t>(1 + (data[0] | (data[1] << 8)) % 400);
  uint16_t rows = data[2] % 64;
  if (data[1] == 0xFF) {
    bytes_per_plane = static_cast<uint16_t>(16376 + data[0] % 8);  // 4 * 16380 = 65520
    rows = data[2] % 3;
  }
  const uint16_t extra = data[3];
  const auto dst = static_cast<uint16_t>(data[4] | (data[5] << 8));
  const std::span<const uint8_t> src(data + kHeaderBytes, size - kHeaderBytes);

  // Into a buffer of exactly the count: AddressSanitizer sees any write past it.
  const uint16_t count = static_cast<uint16_t>(bytes_per_plane * 4u);
  std::vector<uint8_t> buffer(count);
  const auto rest = rig.display->DecodeRuns(src, buffer, count);
  Require(WithinStream(rest, src), "DecodeRuns returned a position outside the stream");

  // Through the heap's row buffer: nothing else in conventional memory may change.
  const platform::HeapBlock probe = rig.platform->GetMem(count);
  if (probe) rig.platform->FreeMem(probe, count);
  static std::vector<uint8_t> before;
  before.assign(rig.pc->Memory(0), rig.pc->Memory(machine::kConventionalEndAddress));
  const auto after_picture =
      rig.display->UnpackPlanarPicture(src, dst, bytes_per_plane, rows, extra);
  Require(WithinStream(after_picture, src), "UnpackPlanarPicture returned a position outside");
  Require(rig.platform->MaxAvail() == rig.free_at_start, "the row buffer was not given back");
  const size_t buffer_start = probe ? probe.address : before.size();
  const size_t buffer_end = probe ? probe.address + count : before.size();
  const uint8_t* now = rig.pc->Memory(0);
  Require(std::memcmp(now, before.data(), buffer_start) == 0 &&
              std::memcmp(now + buffer_end, before.data() + buffer_end,
                          before.size() - buffer_end) == 0,
          "a write outside the row buffer");
  return 0;
}
