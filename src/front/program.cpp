#include "front/program.h"

namespace front {

Program::Program(platform::Platform& platform) : platform_(platform), start_checks_(platform) {
  selection_screen_.SetHiddenScreen(&hidden_screen_);
}

void Program::StartUnits() {
  // The device modules register in their start order; the list ends up most recent first.
  speaker_device_.Register(device_registry_);
  sound_blaster_devices_.Register(device_registry_);
  lpt_dac_devices_.Register(device_registry_);
  dac_sb_devices_.Register(device_registry_);
  adlib_device_.Register(device_registry_);
  player_.PlayerInit();
}

void Program::Main() {
  StartUnits();
  start_checks_.CheckVga();
  start_checks_.CheckMemory();
  start_checks_.CheckDataFile();
  setup_dialog_.RunSetupDialog();
  selection_screen_.RunTitleSequence();
  selection_screen_.RunSelectionLoop();
}

}  // namespace front
