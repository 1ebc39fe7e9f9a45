#include "host/live/live_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "host/live/quiet_stderr.h"

namespace host {

namespace {

// About 10 ms at 48 kHz.
constexpr uint16_t kDeviceBufferFrames = 512;

}  // namespace

std::unique_ptr<LiveAudio> LiveAudio::Open(uint32_t rate_hz, std::string* error) {
  // Ctrl-C and termination stay the command's own business.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<LiveAudio> audio(new LiveAudio(rate_hz));
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(rate_hz);
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 2;
  wanted.samples = kDeviceBufferFrames;
  wanted.callback = &LiveAudio::Callback;
  wanted.userdata = audio.get();
  SDL_AudioSpec obtained{};
  // SDL converts if the card wants another rate or format.
  audio->device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (audio->device_ == 0) {
    if (error) *error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  audio->driver_name_ = driver ? driver : "";
  SDL_PauseAudioDevice(audio->device_, 0);
  return audio;
}

LiveAudio::~LiveAudio() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void LiveAudio::set_volume_db(double db) {
  volume_ = static_cast<float>(std::pow(10.0, db / 20.0));
}

void LiveAudio::Callback(void* self, uint8_t* stream, int bytes) {
  LiveAudio& audio = *static_cast<LiveAudio*>(self);
  float* out = reinterpret_cast<float*>(stream);
  const size_t samples = static_cast<size_t>(bytes) / sizeof(float);
  audio.ring_.Fill(out, samples / 2);
  const float volume = audio.volume_;
  if (volume == 1.0f) return;
  for (size_t i = 0; i < samples; ++i)
    out[i] = std::clamp(out[i] * volume, -1.0f, 1.0f);
}

}  // namespace host
