#pragma once
// What the user asks of a playing player, from a key or from the desktop.
namespace host {

enum class PlayerAction {
  kPauseOrResume,
  kPause,
  kResume,
  kNextSong,
  kPreviousSong,
  kForward,
  kBack,
  kLouder,
  kSofter,
  kNextDevice,
  kPreviousDevice,
  kHigherRate,
  kLowerRate,
  kFilter,
  kLevelMode,
  kKeys,
  kQuit,
};

}  // namespace host
