#include "host/files/wav_writer.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "host/files/pcm16.h"

namespace host {

std::unique_ptr<WavWriter> WavWriter::Create(int descriptor, uint32_t rate_hz, int channels,
                                             std::string* error) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate_hz);
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
  if (!file) {
    if (error) *error = sf_strerror(nullptr);
    return nullptr;
  }
  return std::unique_ptr<WavWriter>(new WavWriter(file, channels));
}

WavWriter::~WavWriter() {
  Close();
}

bool WavWriter::Write(const float* frames, size_t frame_count) {
  if (!file_) return false;
  const size_t samples = frame_count * static_cast<size_t>(channels_);
  const size_t start = pending_.size();
  pending_.resize(start + samples);
  int16_t* out = pending_.data() + start;
  int32_t highest = 0;
  for (size_t i = 0; i < samples; ++i) {
    const int32_t sample = Pcm16FromLevel(frames[i]);
    out[i] = static_cast<int16_t>(sample);
    const int32_t magnitude = sample < 0 ? -sample : sample;
    highest = magnitude > highest ? magnitude : highest;
  }
  if (highest == 32767) {
    for (size_t i = 0; i < samples; ++i)
      clipped_samples_ += std::fabs(frames[i]) > 1.0f;
  }
  peak_ = std::max(peak_, static_cast<float>(highest) / 32767.0f);
  frames_written_ += frame_count;
  return pending_.size() < kBatchSamples ? ok_ : WritePending();
}

bool WavWriter::Write(const int16_t* frames, size_t frame_count) {
  if (!file_) return false;
  pending_.insert(pending_.end(), frames, frames + frame_count * static_cast<size_t>(channels_));
  frames_written_ += frame_count;
  return pending_.size() < kBatchSamples ? ok_ : WritePending();
}

bool WavWriter::WritePending() {
  if (pending_.empty()) return ok_;
  const sf_count_t frames =
      static_cast<sf_count_t>(pending_.size() / static_cast<size_t>(channels_));
  const sf_count_t done = sf_writef_short(static_cast<SNDFILE*>(file_), pending_.data(), frames);
  pending_.clear();
  if (done != frames && ok_) {
    ok_ = false;
    failure_ = sf_strerror(static_cast<SNDFILE*>(file_));
  }
  return ok_;
}

bool WavWriter::Close() {
  if (!file_) return true;
  const bool written = WritePending();
  const int closed = sf_close(static_cast<SNDFILE*>(file_));
  if (closed != 0 && failure_.empty()) failure_ = sf_error_number(closed);
  const bool ok = closed == 0;
  file_ = nullptr;
  return written && ok;
}

}  // namespace host
