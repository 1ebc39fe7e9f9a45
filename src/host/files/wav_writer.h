#pragma once
// A WAV file written through libsndfile: 16-bit samples, or 32-bit floats (full scale +-1).
// Samples gather in batches of about 64 KiB, so the file sees a few large writes rather than one
// per capture flush. The samples come as they are stored: conversion is the output path's.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

enum class WavFormat { kPcm16, kFloat32 };

class WavWriter {
 public:
  // Writes into `descriptor` (a StagedFile's, which stays open and owned by it); nothing, with
  // `error` set to the reason, when the header cannot be started.
  static std::unique_ptr<WavWriter> Create(int descriptor, uint32_t rate_hz, int channels,
                                           std::string* error,
                                           WavFormat format = WavFormat::kPcm16);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  WavFormat format() const { return format_; }
  // Interleaved frames in the file's own format. False if the disk refused them (or an earlier
  // batch), or if they are not the file's format.
  bool Write(const int16_t* frames, size_t frame_count);
  bool Write(const float* frames, size_t frame_count);
  // Writes what is left and finishes the header; false if either failed.
  bool Close();

  // Frames taken so far, written or waiting in the batch.
  uint64_t frames_written() const { return frames_written_; }
  // Why a write or the close failed, in words (empty while all is well).
  const std::string& failure() const { return failure_; }

 private:
  WavWriter(void* file, int channels, WavFormat format)
      : file_(file), channels_(channels), format_(format) {}
  // Hands the batch to the file; false once any write fell short.
  bool WritePending();
  bool Refuse(const char* why);

  static constexpr size_t kBatchSamples = 32 * 1024;

  void* file_ = nullptr;
  int channels_ = 2;
  WavFormat format_ = WavFormat::kPcm16;
  uint64_t frames_written_ = 0;
  bool ok_ = true;
  std::string failure_;
  std::vector<int16_t> pending_;
  std::vector<float> pending_floats_;
};

}  // namespace host
