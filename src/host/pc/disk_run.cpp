#include "host/pc/disk_run.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "front/exit_codes.h"
#include "host/pc/start_hints.h"

namespace host {

int DiskRun::Run() {
  const int status = platform::RunProgram(platform_, [this] { RunMain(); });
  // The hints name command-line options: the page has none, and shows the program's own text.
#ifndef __EMSCRIPTEN__
  if (status == front::kExitFailure && !ended_by_host_) {
    const std::string hint = StartCheckHint(settings_);
    // After the disk's own message, which the text echo may still hold in its buffer.
    std::fflush(stdout);
    if (!hint.empty()) std::cerr << "harpsbells: " << hint << "\n";
  }
#endif
  return status;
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
