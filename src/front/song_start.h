#pragma once
// The one way a song starts, for the disk and for the host's commands alike: the output made
// ready, the device and rate chosen, then, once the song is loaded, the device selected again,
// the mixing rate picked, the player started and the channel levels set.
#include <array>
#include <cstdint>

namespace output {
class DeviceRegistry;
class OutputDevice;
class TimerService;
}  // namespace output
namespace player {
class Player;
}
namespace songdata {
class SongStore;
}

namespace front {

using ChannelLevels = std::array<uint8_t, 8>;
inline constexpr ChannelLevels kFullLevels = {255, 255, 255, 255, 255, 255, 255, 255};

struct SongChoice {
  // Null keeps the current device.
  output::OutputDevice* device;
  uint16_t rate_hz;
  // The levels once the song has started; its first blocks render with the levels in force
  // before (after a fade, the faded ones).
  ChannelLevels levels = kFullLevels;
};

struct SongStartParts {
  output::DeviceRegistry& registry;
  output::TimerService& timer;
  player::Player& player;
  songdata::SongStore& store;
};

class SongStart {
 public:
  explicit SongStart(const SongStartParts& parts) : parts_(parts) {}

  // Once before the first song: no timer overlay, the loop rule, the output's default callback
  // and producer with its DMA buffer, and an empty song store.
  void PrepareOutput(bool loop);
  // The device the next song plays through (null keeps the current one) and the rate its blocks
  // are sized for.
  void ChooseDevice(output::OutputDevice* device, uint16_t rate_hz);
  // Starts the song the loader has just loaded.
  void StartLoadedSong(const SongChoice& choice);
  // Stops the player, then the output.
  void StopSong();

 private:
  SongStartParts parts_;
};

}  // namespace front
