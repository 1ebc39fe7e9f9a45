#pragma once
// The music disk as one object: every subsystem's state, wired to what it builds on. A test
// builds a fresh Program on a fresh machine.
#include "devices/adlib_device.h"
#include "devices/dac_sb_devices.h"
#include "devices/lpt_dac.h"
#include "devices/sb_access.h"
#include "devices/sb_devices.h"
#include "devices/speaker_device.h"
#include "front/configuration.h"
#include "front/hidden_screen.h"
#include "front/selection_screen.h"
#include "front/setup_dialog.h"
#include "front/song_start.h"
#include "front/start_checks.h"
#include "output/device_registry.h"
#include "output/timer_service.h"
#include "platform/platform.h"
#include "player/player.h"
#include "songdata/song_loader.h"
#include "songdata/song_store.h"
#include "vga/display.h"

namespace front {

class Program {
 public:
  explicit Program(platform::Platform& platform);

  // The start order: units started, preconditions tested, then the screens.
  void Main();
  // The units' own start-up, before any check: the devices registered, the player reset.
  void StartUnits();

  platform::Platform& platform() { return platform_; }
  output::DeviceRegistry& device_registry() { return device_registry_; }
  output::TimerService& timer_service() { return timer_service_; }
  songdata::SongStore& song_store() { return song_store_; }
  songdata::SongLoader& song_loader() { return song_loader_; }
  player::Player& player() { return player_; }
  devices::SbAccess& sb_access() { return sb_access_; }
  devices::SbDevices& sound_blaster_devices() { return sound_blaster_devices_; }
  SongStart& song_start() { return song_start_; }
  Configuration& configuration() { return configuration_; }
  SetupDialog& setup_dialog() { return setup_dialog_; }
  vga::Display& display() { return display_; }
  SelectionScreen& selection_screen() { return selection_screen_; }
  HiddenScreen& hidden_screen() { return hidden_screen_; }

 private:
  platform::Platform& platform_;
  StartChecks start_checks_;
  songdata::SongStore song_store_{platform_};
  songdata::SongLoader song_loader_{platform_, song_store_};
  output::DeviceRegistry device_registry_;
  output::TimerService timer_service_{platform_, device_registry_};
  devices::SpeakerDevice speaker_device_{platform_, timer_service_};
  devices::SbAccess sb_access_{platform_};
  devices::SbDevices sound_blaster_devices_{platform_, timer_service_, device_registry_,
                                            sb_access_};
  devices::LptDacDevices lpt_dac_devices_{platform_, timer_service_};
  devices::DacSbDevices dac_sb_devices_{platform_, sb_access_, timer_service_};
  devices::AdlibDevice adlib_device_{platform_, timer_service_};
  player::Player player_{platform_, song_store_, timer_service_, device_registry_};
  SongStart song_start_{{device_registry_, timer_service_, player_, song_store_}};
  Configuration configuration_{platform_, device_registry_, song_start_};
  SetupDialog setup_dialog_{platform_, configuration_};
  vga::Display display_{platform_};
  SelectionScreen selection_screen_{
      {platform_, display_, song_loader_, song_start_, player_, configuration_}};
  HiddenScreen hidden_screen_{selection_screen_};
};

}  // namespace front
