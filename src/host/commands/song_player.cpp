#include "host/commands/song_player.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include "machine/audio_capture.h"
#include "machine/constants.h"
#include "player/player.h"

namespace host {

namespace {

// The replay runs in steps of 20 ms between looks at the song's time.
constexpr uint64_t kReplayStepClocks = machine::kPitClockHz / 50;
// The replay's sound is fast-forwarded but for its last second: the capture then runs whole, so
// that its band-limited steps and filters have settled where a straight play has them.
constexpr uint32_t kSettleTicks = player::TickRate;

// Runs the session until the player has played `ticks` ticks or the song has ended.
void ReplayTo(SongSession& session, uint32_t ticks) {
  while (session.player().TicksPlayed < ticks && !session.Ended())
    session.Run(kReplayStepClocks);
  session.pc().FlushAudio();
}

// Runs the session on to `ticks` with its sound fast-forwarded but for the last second.
void ReplayInSilenceTo(SongSession& session, uint32_t ticks) {
  const uint32_t played = session.player().TicksPlayed;
  if (ticks > played + kSettleTicks) {
    machine::AudioCapture& capture = session.pc().audio();
    capture.set_fast_forward(true);
    ReplayTo(session, ticks - kSettleTicks);
    capture.set_fast_forward(false);
  }
  if (ticks > played) ReplayTo(session, ticks);
}

}  // namespace

uint32_t PlannedTicks(const player::Player& player) {
  return player.TickLimit != 0 ? player.TickLimit : player.WalkSong(/*loop=*/false).ticks;
}

bool SongPlayer::Start(const SongOptions& song, uint32_t passes, SongStartFailure* failure) {
  const uint32_t kept_passes = passes_;
  passes_ = passes;
  if (StartAt(song, 0, /*keep_song_in_play=*/false, failure)) {
    kept_ = {};
    return true;
  }
  passes_ = kept_passes;
  return false;
}

bool SongPlayer::Seek(uint32_t ticks, SongStartFailure* failure) {
  if (!started()) return false;
  // A looping song (passes 0) goes on past its first pass.
  const uint32_t target = passes_ == 0 ? ticks : std::min(ticks, total_ticks_);
  // Far enough ahead, the PC in play is the replay's: it only has the part from here on left.
  SongSession& session = *playing_.song.session;
  if (target >= session.player().TicksPlayed + kSettleTicks) {
    *playing_.heard = false;
    ReplayInSilenceTo(session, target);
    *playing_.heard = true;
    return true;
  }
  return StartAt(playing_.options, target, /*keep_song_in_play=*/false, failure);
}

bool SongPlayer::Change(const SongOptions& song, SongStartFailure* failure) {
  if (!started()) return false;
  return ChangeAt(song, elapsed_ticks(), failure);
}

bool SongPlayer::ChangeAt(const SongOptions& song, uint32_t ticks, SongStartFailure* failure) {
  if (!started()) return false;
  const uint32_t target = passes_ == 0 ? ticks : std::min(ticks, total_ticks_);
  if (ResumeKept(song, target)) return true;
  return StartAt(song, target, /*keep_song_in_play=*/true, failure);
}

void SongPlayer::Stop() {
  if (playing_.heard) *playing_.heard = false;
  kept_ = {};
  playing_ = {};
}

bool SongPlayer::StartAt(const SongOptions& song, uint32_t ticks, bool keep_song_in_play,
                         SongStartFailure* failure) {
  // From the start a song is heard whole, as render records it; a replay is heard from its end.
  auto heard = std::make_shared<bool>(ticks == 0);
  auto attach = [this, heard](SongSession& session) {
    path_.FollowSelections(session.program().device_registry(), session.player().MixRate);
    session.pc().audio().set_sink([this, heard](const float* frames, size_t count) {
      if (*heard) sound_(path_.ToFloat(frames, count), count);
    });
  };
  StartedSong fresh;
  if (!StartSong(song, passes_, attach, &fresh, failure)) {
    // The song in play goes on through the device it had.
    if (playing_.song.session) FollowThroughPath(*playing_.song.session);
    return false;
  }
  SongSession& session = *fresh.session;
  ReplayInSilenceTo(session, ticks);
  *heard = true;
  PlayingPc started{std::move(fresh), song, heard, {}};
  started.blocks =
      session.player().BlockRendered.Subscribe([this, heard](const output::SampleBlock& block) {
        // A replay's blocks are not heard, and their levels are not shown.
        if (*heard) AddChannelPeaks(block);
      });
  PlayingPc left = Replace(std::move(started));
  if (keep_song_in_play) kept_ = std::move(left);
  total_ticks_ = PlannedTicks(session.player());
  return true;
}

bool SongPlayer::ResumeKept(const SongOptions& song, uint32_t ticks) {
  if (kept_.song.session == nullptr || kept_.options != song) return false;
  SongSession& session = *kept_.song.session;
  if (ticks < session.player().TicksPlayed + kSettleTicks) return false;
  FollowThroughPath(session);
  // Its replay runs unheard, as a seek ahead's does.
  ReplayInSilenceTo(session, ticks);
  kept_ = Replace(std::move(kept_));
  return true;
}

void SongPlayer::FollowThroughPath(SongSession& session) {
  path_.FollowSelections(session.program().device_registry(), session.player().MixRate);
  path_.SetDevice(session.device().Name());
}

SongPlayer::PlayingPc SongPlayer::Replace(PlayingPc pc) {
  if (playing_.heard) *playing_.heard = false;
  *pc.heard = true;
  return std::exchange(playing_, std::move(pc));
}

void SongPlayer::Run(uint64_t clocks) {
  if (started()) playing_.song.session->Run(clocks);
}

bool SongPlayer::Ended() {
  return !started() || playing_.song.session->Ended();
}

void SongPlayer::AddChannelPeaks(const output::SampleBlock& block) {
  for (uint16_t frame = 0; frame < block.FrameCount; ++frame) {
    const output::SampleFrame& words = block.Data[frame];
    for (size_t channel = 0; channel < channel_peaks_.size(); ++channel) {
      const int magnitude = std::abs(int{words.Words[channel]});
      channel_peaks_[channel] =
          std::max(channel_peaks_[channel], static_cast<uint16_t>(std::min(magnitude, 32767)));
    }
  }
}

std::array<uint16_t, 8> SongPlayer::TakeChannelPeaks() {
  return std::exchange(channel_peaks_, {});
}

uint32_t SongPlayer::elapsed_ticks() {
  if (!started()) return 0;
  const uint32_t played = playing_.song.session->player().TicksPlayed;
  return passes_ == 0 ? played : std::min(played, total_ticks_);
}

}  // namespace host
