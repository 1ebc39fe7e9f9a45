#pragma once
// A WAV file of 16-bit samples written through libsndfile, fed with float frames (full scale
// +-1, clipped at the edges). Frames gather in batches of about 64 KiB, so the file sees a few
// large writes rather than one per capture flush.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

class WavWriter {
 public:
  // Writes into `descriptor` (a StagedFile's, which stays open and owned by it); nothing, with
  // `error` set to the reason, when the header cannot be started.
  static std::unique_ptr<WavWriter> Create(int descriptor, uint32_t rate_hz, int channels,
                                           std::string* error);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Interleaved frames. False if the disk refused them (or an earlier batch).
  bool Write(const float* frames, size_t frame_count);
  // 16-bit frames as they are.
  bool Write(const int16_t* frames, size_t frame_count);
  // Writes what is left and finishes the header; false if either failed.
  bool Close();

  // Frames taken so far, written or waiting in the batch.
  uint64_t frames_written() const { return frames_written_; }
  // Largest magnitude written (as written, so at most 1), and how many samples went past full
  // scale.
  float peak() const { return peak_; }
  uint64_t clipped_samples() const { return clipped_samples_; }
  // Why a write or the close failed, in words (empty while all is well).
  const std::string& failure() const { return failure_; }

 private:
  WavWriter(void* file, int channels) : file_(file), channels_(channels) {}
  // Hands the batch to the file; false once any write fell short.
  bool WritePending();

  static constexpr size_t kBatchSamples = 32 * 1024;

  void* file_ = nullptr;
  int channels_ = 2;
  uint64_t frames_written_ = 0;
  float peak_ = 0;
  uint64_t clipped_samples_ = 0;
  bool ok_ = true;
  std::string failure_;
  std::vector<int16_t> pending_;
};

}  // namespace host
