#include "host/files/wav_writer.h"

#include <sndfile.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {

// Why a write failed, in our words: the system's cause when there is one, else the library's.
std::string WriteFailure(int error_number, SNDFILE* file) {
  switch (error_number) {
    case EFBIG:
      return "the file would pass the file-size limit (ulimit -f)";
    case ENOSPC:
      return "the disk is full";
    case 0:
      return std::string("the WAV library failed: ") + sf_strerror(file);
    default:
      return std::strerror(error_number);
  }
}

}  // namespace

std::unique_ptr<WavWriter> WavWriter::Create(int descriptor, uint32_t rate_hz, int channels,
                                             std::string* error, WavFormat format) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate_hz);
  info.channels = channels;
  info.format =
      SF_FORMAT_WAV | (format == WavFormat::kFloat32 ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_16);
  struct stat target {};
  if (fstat(descriptor, &target) == 0 && (S_ISFIFO(target.st_mode) || S_ISSOCK(target.st_mode))) {
    if (error) {
      *error =
          "a WAV file cannot be written into a pipe (its header is finished last); name a file";
    }
    return nullptr;
  }
  errno = 0;
  SNDFILE* file = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
  if (!file) {
    const int cause = errno;
    if (error) *error = WriteFailure(cause, nullptr);
    return nullptr;
  }
  return std::unique_ptr<WavWriter>(new WavWriter(file, channels, format));
}

WavWriter::~WavWriter() {
  Close();
}

bool WavWriter::Refuse(const char* why) {
  if (ok_) failure_ = why;
  ok_ = false;
  return false;
}

bool WavWriter::Write(const int16_t* frames, size_t frame_count) {
  if (!file_) return false;
  if (format_ != WavFormat::kPcm16) return Refuse("16-bit samples for a float file");
  pending_.insert(pending_.end(), frames, frames + frame_count * static_cast<size_t>(channels_));
  frames_written_ += frame_count;
  return pending_.size() < kBatchSamples ? ok_ : WritePending();
}

bool WavWriter::Write(const float* frames, size_t frame_count) {
  if (!file_) return false;
  if (format_ != WavFormat::kFloat32) return Refuse("float samples for a 16-bit file");
  pending_floats_.insert(pending_floats_.end(), frames,
                         frames + frame_count * static_cast<size_t>(channels_));
  frames_written_ += frame_count;
  return pending_floats_.size() < kBatchSamples ? ok_ : WritePending();
}

bool WavWriter::WritePending() {
  auto* file = static_cast<SNDFILE*>(file_);
  const size_t samples = pending_.size() + pending_floats_.size();
  if (samples == 0) return ok_;
  const sf_count_t frames = static_cast<sf_count_t>(samples / static_cast<size_t>(channels_));
  errno = 0;
  const sf_count_t done = format_ == WavFormat::kFloat32
                              ? sf_writef_float(file, pending_floats_.data(), frames)
                              : sf_writef_short(file, pending_.data(), frames);
  pending_.clear();
  pending_floats_.clear();
  if (done != frames && ok_) {
    ok_ = false;
    failure_ = WriteFailure(errno, file);
  }
  return ok_;
}

bool WavWriter::Close() {
  if (!file_) return true;
  const bool written = WritePending();
  errno = 0;
  const int closed = sf_close(static_cast<SNDFILE*>(file_));
  if (closed != 0 && failure_.empty()) failure_ = WriteFailure(errno, nullptr);
  const bool ok = closed == 0;
  file_ = nullptr;
  return written && ok;
}

}  // namespace host
