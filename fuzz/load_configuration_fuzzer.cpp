// Arbitrary bytes as config.h&b through LoadConfiguration: a device is always selected, the name
// never exceeds 20 characters, and the rate is the first byte (or 26 for an empty file) times
// 1000 in 16 bits.
#include <cstdint>
#include <fstream>

#include "front/program.h"
#include "fuzz_support.h"
#include "machine/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path dir = fuzz_support::MakeScratchDir();
  {
    std::ofstream out(dir / "config.h&b", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<long>(size));
  }
  machine::MachineSettings settings;
  settings.drive_root = dir;
  machine::Machine pc(settings);
  platform::Platform platform(pc);
  front::Program program(platform);
  program.StartUnits();
  program.timer_service().InitOutput();
  front::Configuration& configuration = program.configuration();
  const int exit_code = platform::RunProgram(platform, [&] { configuration.LoadConfiguration(); });

  fuzz_support::Require(exit_code == 0, "the configuration ended the program");
  fuzz_support::Require(configuration.ConfiguredDevice != nullptr, "no device configured");
  fuzz_support::Require(program.device_registry().CurrentDevice == configuration.ConfiguredDevice,
                        "the configured device is not the current one");
  fuzz_support::Require(configuration.ConfiguredDeviceName.size() <= 20, "name longer than 20");
  const uint8_t code = size > 0 ? data[0] : 26;
  fuzz_support::Require(program.player().MaxMixRate == static_cast<uint16_t>(code * 1000u),
                        "rate is not the first byte in kHz");
  return 0;
}
