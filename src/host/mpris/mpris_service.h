#pragma once
// The player on the desktop's session bus as an MPRIS media player
// (org.mpris.MediaPlayer2.harpsbells), so that media keys, lock screens and playerctl show
// what plays and can pause, resume, skip and go back. Without a session bus there is none.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/player/player_action.h"

namespace host {

// What the desktop is told.
struct MprisState {
  std::string title;
  std::string file;
  // Microseconds.
  int64_t length_us = 0;
  int64_t position_us = 0;
  bool paused = false;
  bool playing = false;
  // A number that changes with every song, for the track's object path.
  uint64_t track = 0;
  bool can_go_next = false;
  bool can_go_previous = false;
};

class MprisService {
 public:
  // Nothing when there is no session bus or the name cannot be had.
  static std::unique_ptr<MprisService> Connect();
  ~MprisService();
  MprisService(const MprisService&) = delete;
  MprisService& operator=(const MprisService&) = delete;

  // Answers what the bus asks; never waits. Returns the actions the desktop asked for.
  std::vector<PlayerAction> Process();
  // Tells the desktop of any change (title, playing or paused).
  void Update(const MprisState& state);

  // The bus connection and what it was last told.
  struct Bus;

 private:
  explicit MprisService(std::unique_ptr<Bus> bus);
  std::unique_ptr<Bus> bus_;
};

}  // namespace host
