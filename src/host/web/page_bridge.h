#pragma once
// The calls into the page's side of the emulated PC (pc-worker.js installs them on the module as
// `hbPage`, in the Web Worker the program runs in). Each hands over a view of wasm memory that is
// valid only during the call; the worker copies it.
#include <cstdint>

namespace host::web {

// Interleaved stereo frames for the AudioWorklet's queue.
void PageQueueSound(const float* frames, uint32_t frame_count);
// Frames played so far, as the AudioWorklet counts them (the wall clock without one).
double PagePlayedFrames();
// Blocks the program's thread for `ms` milliseconds, or less when the page sends something (a key,
// a request) meanwhile.
void PageWait(double ms);
// A picture (RGBA, row-major) to be shown once `audio_frame` frames of sound have played.
void PageShowPicture(const uint8_t* rgba, int32_t width_px, int32_t height_px, double audio_frame);
// A picture taken by the key script under its file name; it is shown at once.
void PageTakeShot(const char* file, const uint8_t* rgba, int32_t width_px, int32_t height_px);
// The next key the user typed, by name ("Enter", "Up", "a", ...), into `name` (a buffer of
// `capacity` bytes); false when there is none.
bool PageTakeKey(char* name, int32_t capacity);
// What plays now: the song's title (empty when no song plays), the output device's name, the
// menu's item of the song (1..8; 0 for none or the hidden song) and the configured mixing rate.
void PageShowNowPlaying(const char* title, const char* device, int32_t item, uint32_t rate_hz);
// The next request for the module that plays ("seek 1200", "device Adlib", "rate 16000", "end")
// into `text` (a buffer of `capacity` bytes); false when there is none.
bool PageTakeSongCommand(char* text, int32_t capacity);
// The module's time as heard and its length, in player ticks (1/50 s).
void PageShowSongTime(uint32_t heard_ticks, uint32_t total_ticks);
// What plays now from a module: its device and rate.
void PageShowSongDevice(const char* device, uint32_t rate_hz);
// The sound queued so far is dropped and the count of frames played starts again from zero.
void PageRestartSound();
// Whether the page asks the run to end (it is being reset with other settings).
bool PageWantsEnd();
// The wall clock in milliseconds, for keeping an unpaced run responsive.
double PageNowMs();

}  // namespace host::web
