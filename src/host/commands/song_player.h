#pragma once
// One song at a time for a player: started through StartSong as render starts it, heard through
// the output path, and moved in time or to another device or rate by replaying an emulated PC to
// the song's time with the sound dropped (as fast as the machine runs), then heard again: the
// PC in play for a seek ahead, the PC a change left behind for a change back to its settings
// (when it is a second or more behind), a fresh one otherwise.
// Nothing here knows of terminals or sound cards: `sound` gets the path's frames.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/commands/song_options.h"
#include "host/sound/output_path.h"
#include "wiring/hook.h"

namespace host {

class SongPlayer {
 public:
  using SoundOut = std::function<void(const float* frames, size_t frame_count)>;

  SongPlayer(OutputPath& path, SoundOut sound) : path_(path), sound_(std::move(sound)) {}

  // Starts the song `song` names from its beginning, to play `passes` passes (as SongRequest).
  // False with the failure, the song in play (if any) kept.
  bool Start(const SongOptions& song, uint32_t passes, SongStartFailure* failure);
  // The song in play from `ticks` on (clamped to its end): the PC in play runs on to there when
  // it is a second or more behind, else a fresh PC is replayed to there.
  bool Seek(uint32_t ticks, SongStartFailure* failure);
  // The song in play with other settings (device, rate, filter), from where it is now. The PC
  // it leaves is kept, one at a time, for a change back.
  bool Change(const SongOptions& song, SongStartFailure* failure);
  // The same from `ticks` on (clamped as Seek clamps): for a player whose sound runs ahead of
  // what is heard.
  bool ChangeAt(const SongOptions& song, uint32_t ticks, SongStartFailure* failure);
  // Drops the song in play (and the PC kept for a change back).
  void Stop();

  bool started() const { return playing_.song.session != nullptr; }
  // Lets the emulated PC run for `clocks` input clocks, heard.
  void Run(uint64_t clocks);
  bool Ended();

  // Player ticks (1/50 s) of the song played so far, and in all (one pass, or the tick limit).
  uint32_t elapsed_ticks();
  uint32_t total_ticks() const { return total_ticks_; }
  const SongOptions& options() const { return playing_.options; }
  SongSession& session() { return *playing_.song.session; }
  // The loudest word of each of the player's eight channels since the last call, 0 to 32767.
  std::array<uint16_t, 8> TakeChannelPeaks();

 private:
  // A song's PC with what hears it: the song in play, or the one a change left.
  struct PlayingPc {
    StartedSong song;
    SongOptions options;
    // Whether it is heard; a PC being replayed, kept or going is not.
    std::shared_ptr<bool> heard;
    wiring::Subscription blocks;
  };

  // A fresh PC with the song replayed to `ticks` in silence; replaces the song in play, which is
  // kept for a change back when `keep_song_in_play`.
  bool StartAt(const SongOptions& song, uint32_t ticks, bool keep_song_in_play,
               SongStartFailure* failure);
  // The kept PC, run on to `ticks`, in place of the song in play (which is kept instead); false
  // when there is none for these settings or it is less than a second behind.
  bool ResumeKept(const SongOptions& song, uint32_t ticks);
  // Points the output path at a started session's device and rate (StartSong's attach does it
  // for a fresh one).
  void FollowThroughPath(SongSession& session);
  // Makes `pc` the song in play, heard through the output path; the one in play is returned.
  PlayingPc Replace(PlayingPc pc);
  void AddChannelPeaks(const output::SampleBlock& block);

  OutputPath& path_;
  SoundOut sound_;
  uint32_t passes_ = 1;
  uint32_t total_ticks_ = 0;
  PlayingPc playing_;
  // The PC the last change of settings left, or none.
  PlayingPc kept_;
  std::array<uint16_t, 8> channel_peaks_ = {};
};

// The ticks of one pass of the started song, or its tick limit.
uint32_t PlannedTicks(const player::Player& player);

}  // namespace host
