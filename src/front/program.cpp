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

void Program::PrepareAudio() {
  timer_service_.DebugOverlay = 0;
  player_.LoopIfRestartValid = 1;
  player_.AlwaysLoop = 1;
  timer_service_.InitOutput();
  song_store_.InitSongStore();
  configuration_.LoadConfiguration();
  selection_screen_.SelectedSong = ItemSongOffset[kFirstItem];
  selection_screen_.PlayingSong = 0;
  selection_screen_.ScreenReady = false;
  selection_screen_.PlaySelectedSong();
  selection_screen_.ScreenReady = true;
}

}  // namespace front
