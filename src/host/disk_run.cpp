#include "host/disk_run.h"

#include <string_view>

#include "host/dac_pair_cabling.h"

namespace host {

int DiskRun::Run() {
  // Each retrace also checks the chosen device, so a "DAC-SB" pair is heard left and right from
  // its first sample: the choice is made at least a fade's retraces before playing starts.
  auto host_retrace = pc_.retrace_started;
  pc_.retrace_started = [this, host_retrace](uint64_t now_clocks) {
    FollowChosenDevice();
    if (host_retrace) host_retrace(now_clocks);
  };
  const int exit_code = platform::RunProgram(platform_, [this] { RunMain(); });
  pc_.retrace_started = host_retrace;
  return exit_code;
}

void DiskRun::FollowChosenDevice() {
  const output::OutputDevice* device = program_.device_registry().CurrentDevice;
  if (device == cabled_for_) return;
  cabled_for_ = device;
  CableForDevice(pc_, device ? std::string_view(device->Name()) : std::string_view());
}

void DiskRun::RunMain() {
  try {
    program_.Main();
  } catch (const machine::RunEnded&) {
    ended_by_host_ = true;
    StopWhatStillPlays();
  }
}

void DiskRun::StopWhatStillPlays() {
  player::Player& player = program_.player();
  output::TimerService& timer = program_.timer_service();
  if (player.Playing != 0) player.PlayerStop();
  if (timer.Running != 0) timer.StopOutput();
}

}  // namespace host
