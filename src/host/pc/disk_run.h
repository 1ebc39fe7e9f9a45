#pragma once
// The music disk on a fresh emulated PC, shared by the live and the headless paths. The run ends
// when the program ends itself, or when the host asks (window closed, time up): the program is
// then stopped at its next wait, its playback and timer put back as its shutdown does, and the
// exit code is 0.
#include <string>

#include "front/program.h"
#include "host/pc/dac_pair_cabling.h"
#include "host/sound/output_path.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "wiring/hook.h"

namespace host {

class DiskRun {
 public:
  explicit DiskRun(const machine::MachineSettings& settings, LevelSetting level = {})
      : pc_(settings), platform_(pc_), program_(platform_), output_(level), settings_(settings) {
    output_.FollowSelections(program_.device_registry(), program_.player().MixRate);
    gain_notices_ = program_.device_registry().device_selected.Subscribe(
        [this](const output::OutputDevice&) { NoticeGainLimit(); });
  }
  DiskRun(const DiskRun&) = delete;
  DiskRun& operator=(const DiskRun&) = delete;

  // Runs the start order to the end; returns the exit code. When the start checks end it, a
  // line on standard error after the disk's message says what to change (StartCheckHint).
  int Run();

  machine::Machine& pc() { return pc_; }
  const machine::Machine& pc() const { return pc_; }
  front::Program& program() { return program_; }
  bool ended_by_host() const { return ended_by_host_; }
  // The host's path to speakers and files; its device gain follows the device the disk chose.
  // The user's gain may change at any time (SetUserGainDb), from the machine's thread.
  OutputPath& output() { return output_; }

 private:
  // The program's main, with the host's end of a run caught. Its own name, never inlined,
  // because the browser build lets only the functions that catch exceptions pay for them.
  [[gnu::noinline]] void RunMain();
  void StopWhatStillPlays();
  // Says once per device when the user's gain is held lower for it.
  void NoticeGainLimit();

  machine::Machine pc_;
  platform::Platform platform_;
  front::Program program_;
  OutputPath output_;
  DacPairCabling cabling_{pc_, program_.device_registry()};
  wiring::Subscription gain_notices_;
  std::string gain_noticed_for_;
  bool ended_by_host_ = false;
  machine::MachineSettings settings_;
};

}  // namespace host
