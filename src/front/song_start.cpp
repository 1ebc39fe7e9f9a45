#include "front/song_start.h"

#include "output/device_registry.h"
#include "output/timer_service.h"
#include "player/player.h"
#include "songdata/song_store.h"

namespace front {

void SongStart::PrepareOutput(bool loop) {
  parts_.timer.SetDebugOverlay(false);
  parts_.player.LoopIfRestartValid = loop ? 1 : 0;
  parts_.player.AlwaysLoop = loop ? 1 : 0;
  parts_.timer.InitOutput();
  parts_.store.InitSongStore();
}

void SongStart::ChooseDevice(output::OutputDevice* device, uint16_t rate_hz) {
  parts_.registry.SelectDevice(device);
  parts_.player.MaxMixRate = rate_hz;
}

void SongStart::StartLoadedSong(const SongChoice& choice) {
  parts_.registry.SelectDevice(choice.device);
  parts_.player.SelectMixRate(choice.rate_hz);
  parts_.player.PlayerStart();
  parts_.timer.ResetDmaTrim();
  parts_.player.ChannelLevel = choice.levels;
}

void SongStart::StopSong() {
  parts_.player.PlayerStop();
  parts_.timer.StopOutput();
}

}  // namespace front
