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
  if (StartAt(song, 0, failure)) return true;
  passes_ = kept_passes;
  return false;
}

bool SongPlayer::Seek(uint32_t ticks, SongStartFailure* failure) {
  if (!started()) return false;
  // A looping song (passes 0) goes on past its first pass.
  const uint32_t target = passes_ == 0 ? ticks : std::min(ticks, total_ticks_);
  // Far enough ahead, the PC in play is the replay's: it only has the part from here on left.
  if (target >= song_.session->player().TicksPlayed + kSettleTicks) {
    *heard_ = false;
    ReplayInSilenceTo(*song_.session, target);
    *heard_ = true;
    return true;
  }
  return StartAt(options_, target, failure);
}

bool SongPlayer::Change(const SongOptions& song, SongStartFailure* failure) {
  if (!started()) return false;
  return StartAt(song, elapsed_ticks(), failure);
}

bool SongPlayer::ChangeAt(const SongOptions& song, uint32_t ticks, SongStartFailure* failure) {
  if (!started()) return false;
  return StartAt(song, passes_ == 0 ? ticks : std::min(ticks, total_ticks_), failure);
}

void SongPlayer::Stop() {
  if (heard_) *heard_ = false;
  heard_ = nullptr;
  blocks_.Reset();
  song_ = {};
}

bool SongPlayer::StartAt(const SongOptions& song, uint32_t ticks, SongStartFailure* failure) {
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
    if (song_.session) {
      path_.FollowSelections(song_.session->program().device_registry(),
                             song_.session->player().MixRate);
      path_.SetDevice(song_.session->device().Name());
    }
    return false;
  }
  SongSession& session = *fresh.session;
  ReplayInSilenceTo(session, ticks);
  if (heard_) *heard_ = false;
  *heard = true;
  heard_ = heard;
  blocks_ =
      session.player().BlockRendered.Subscribe([this, heard](const output::SampleBlock& block) {
        // A replay's blocks are not heard, and their levels are not shown.
        if (*heard) AddChannelPeaks(block);
      });
  song_ = std::move(fresh);
  options_ = song;
  total_ticks_ = PlannedTicks(session.player());
  return true;
}

void SongPlayer::Run(uint64_t clocks) {
  if (started()) song_.session->Run(clocks);
}

bool SongPlayer::Ended() {
  return !started() || song_.session->Ended();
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
  const uint32_t played = song_.session->player().TicksPlayed;
  return passes_ == 0 ? played : std::min(played, total_ticks_);
}

}  // namespace host
