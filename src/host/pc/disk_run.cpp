#include "host/pc/disk_run.h"

#include <string_view>

namespace host {

int DiskRun::Run() {
  return platform::RunProgram(platform_, [this] { RunMain(); });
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
  if (timer.state().Running != 0) timer.StopOutput();
}

void DiskRun::NoticeGainLimit() {
  if (output_.device() == gain_noticed_for_) return;
  gain_noticed_for_ = output_.device();
  ReportGainLimit(output_);
}

}  // namespace host
