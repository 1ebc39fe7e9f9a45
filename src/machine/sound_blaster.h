#pragma once
// A Sound Blaster family card at its base port: the DSP (reset, status, commands, the direct
// DAC, 8-bit DMA output single-cycle, high-speed and auto-initialised, the speaker switch) and,
// on the Pro and the 16, the mixer. The DSP's sample clock pulls bytes from its DMA channel
// lazily: whenever anything looks (a port access, a DMA register access, the capture) it first
// takes every byte due by then, each at its own instant, so the level over time is exact.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "machine/audio_capture.h"
#include "machine/constants.h"

namespace machine {

enum class SbModel { kNone, kSb1, kSb2, kSbPro, kSb16 };

// DSP versions as the cards report them.
inline constexpr uint16_t kSb1DspVersion = 0x0105;
inline constexpr uint16_t kSb2DspVersion = 0x0201;
inline constexpr uint16_t kSbProDspVersion = 0x0302;
inline constexpr uint16_t kSb16DspVersion = 0x0405;

// The DSP's answer to a reset comes about 100 us after the reset line falls (Creative's
// programming guide asks software to wait that long).
inline constexpr uint64_t kDspResetClocks = 120;
// After every byte written the DSP reports busy for about 4 us while it takes the byte.
inline constexpr uint64_t kDspBusyClocks = 5;

class SoundBlaster {
 public:
  // What the board wires the card to.
  struct Wiring {
    // Asks for the block-end event at an instant (kNever cancels it).
    std::function<void(uint64_t due_clocks)> schedule;
    // An edge on the card's interrupt line.
    std::function<void()> raise_irq;
    // Up to `count` bytes from the card's DMA channel; returns how many came.
    std::function<size_t(uint8_t* out, size_t count)> dma_read;
  };

  SoundBlaster(AudioCapture& capture, SbModel model, uint16_t base_port, Wiring wiring);
  SoundBlaster(const SoundBlaster&) = delete;
  SoundBlaster& operator=(const SoundBlaster&) = delete;

  bool Handles(uint16_t port) const {
    return model_ != SbModel::kNone && port >= base_port_ && port <= base_port_ + 0x0F;
  }
  void Write(uint16_t port, uint8_t value, uint64_t now_clocks);
  uint8_t Read(uint16_t port, uint64_t now_clocks);

  // The block-end event.
  void OnBlockEnd(uint64_t due_clocks);
  // Takes every DMA byte due by `clocks` and accounts for the level up to there.
  void CatchUp(uint64_t clocks);

  // The DSP interrupt counted from 1 that never reaches the interrupt controller (a lost
  // interrupt, for tests); 0 drops none.
  void set_dropped_interrupt(uint32_t number) { dropped_interrupt_ = number; }

  // The capture source of the card's DAC (only with a card).
  AudioCapture::SourceId audio_source() const { return source_; }
  SbModel model() const { return model_; }
  uint16_t base_port() const { return base_port_; }
  uint16_t dsp_version() const { return dsp_version_; }
  bool has_mixer() const { return model_ == SbModel::kSbPro || model_ == SbModel::kSb16; }
  uint8_t MixerRegister(uint8_t index) const { return mixer_[index]; }
  // The Pro's output control (mixer 0Eh): bit 1 stereo, bit 5 set bypasses the output filter.
  bool ProStereo() const { return model_ == SbModel::kSbPro && (mixer_[0x0E] & 0x02) != 0; }
  bool ProOutputFilterOn() const { return model_ == SbModel::kSbPro && (mixer_[0x0E] & 0x20) == 0; }
  // Runs after every write to mixer register 0Eh or a mixer reset, with the sound rendered up
  // to then.
  std::function<void(uint64_t now_clocks)> output_control_changed;

  bool speaker_on() const { return speaker_on_; }
  bool dma_active() const { return dma_active_; }
  uint32_t interrupts_raised() const { return interrupts_raised_; }
  // DMA bytes the DSP has played since power-on.
  uint64_t bytes_played() const { return bytes_played_; }

 private:
  void WriteDsp(uint8_t value, uint64_t now);
  void RunCommand(uint64_t now);
  void WriteReset(uint8_t value, uint64_t now);
  uint8_t ReadData(uint64_t now);
  bool DataWaiting(uint64_t now);
  void WriteMixer(uint8_t value, uint64_t now);
  void ResetMixer();

  // DMA output.
  void StartBlock(uint32_t length_bytes, bool auto_init, uint64_t now);
  // C6h: an auto-initialised stream, or a new block length for the one running.
  void StartSb16Stream(uint8_t mode, uint32_t length_bytes, uint64_t now);
  void SetTimeConstant(uint8_t tc, uint64_t now);
  // The 16 takes a stereo frame's two bytes on one tick; the others one byte a tick.
  uint64_t BytesPerTick() const { return sb16_stereo_ ? 2 : 1; }
  uint32_t TickShift() const { return sb16_stereo_ ? 1 : 0; }
  // One tick is (256 - time constant) microseconds: this many input clocks times 10^6.
  uint64_t TickNumerator() const { return (256 - uint64_t{time_constant_}) * kPitClockHz; }
  // Instant of the sample tick that takes byte `index` of the stream.
  uint64_t ByteClocks(uint64_t index) const;
  // Rebases the sample clock at byte `index`, so a new rate or block counts from there.
  void Rebase(uint64_t index);
  void ScheduleBlockEnd();
  void RaiseInterrupt();

  // The level: the output of a byte on the side it goes to, muted with the speaker off.
  void Output(uint64_t at_clocks);
  void TakeByte(uint8_t byte);
  int32_t Muted(int32_t level) const;

  AudioCapture& capture_;
  AudioCapture::SourceId source_ = 0;
  SbModel model_;
  uint16_t base_port_;
  uint16_t dsp_version_ = 0;
  Wiring wiring_;
  uint32_t dropped_interrupt_ = 0;

  // DSP interface.
  bool reset_line_ = false;
  uint64_t reset_answer_clocks_ = 0;
  bool reset_answer_due_ = false;
  uint64_t busy_until_clocks_ = 0;
  std::deque<uint8_t> replies_;
  uint8_t last_reply_ = 0xFF;
  uint8_t command_ = 0;
  bool in_command_ = false;
  size_t argument_count_ = 0;
  std::array<uint8_t, 3> arguments_{};
  size_t arguments_taken_ = 0;
  bool speaker_on_ = false;
  bool irq_pending_ = false;
  uint32_t interrupts_raised_ = 0;
  uint64_t bytes_played_ = 0;

  // DMA stream: byte i of the stream is taken at ByteClocks(i); the index runs on across blocks.
  bool dma_active_ = false;
  bool auto_init_ = false;
  bool exit_auto_init_ = false;
  bool high_speed_ = false;
  bool sb16_stereo_ = false;
  bool sb16_signed_ = false;
  uint8_t time_constant_ = 0;
  uint32_t block_length_ = 0;
  uint32_t high_speed_length_ = 0;
  uint64_t base_clocks_ = 0;
  uint64_t base_index_ = 0;
  uint64_t next_index_ = 0;
  uint64_t block_end_index_ = 0;
  // A block ran out by itself at ByteClocks(next_index_): its clock still runs.
  bool stream_ended_ = false;
  // Pro stereo: the side the next byte goes to; each block starts on the left.
  bool next_byte_left_ = true;

  // Output levels, centred on 80h.
  int32_t left_ = 0;
  int32_t right_ = 0;

  // Mixer.
  uint8_t mixer_index_ = 0;
  std::array<uint8_t, 256> mixer_{};
};

}  // namespace machine
