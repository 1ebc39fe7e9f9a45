#include "machine/sound_blaster.h"

#include <algorithm>

#include "machine/constants.h"
#include "machine/event_queue.h"

namespace machine {

namespace {

// Card ports, from the base.
constexpr uint16_t kMixerIndexPort = 0x04;
constexpr uint16_t kMixerDataPort = 0x05;
constexpr uint16_t kResetPort = 0x06;
constexpr uint16_t kReadDataPort = 0x0A;
constexpr uint16_t kWritePort = 0x0C;
constexpr uint16_t kReadStatusPort = 0x0E;
constexpr uint16_t kAck16BitPort = 0x0F;

// Status reads: bit 7 is the flag, the other bits float high.
constexpr uint8_t kStatusSet = 0xFF;
constexpr uint8_t kStatusClear = 0x7F;

constexpr uint8_t kMixerReset = 0x00;
constexpr uint8_t kMixerOutputControl = 0x0E;

// The converter's whole range, 00h to FFh, spans 1.8 of full scale, as the parallel DAC's.
constexpr double kDacGain = 0.9 / 128.0;
constexpr uint64_t kMicrosecondsPerSecond = 1000000;
// CatchUp runs on every port access: its buffers for a chunk stay well within a page of stack.
constexpr size_t kFetchChunkBytes = 128;

// The identification text E3h gives (the card's own words).
constexpr char kIdentification[] = "HARPS & BELLS EMULATED SOUND BLASTER 16";

uint16_t VersionOf(SbModel model) {
  switch (model) {
    case SbModel::kSb1:
      return kSb1DspVersion;
    case SbModel::kSb2:
      return kSb2DspVersion;
    case SbModel::kSbPro:
      return kSbProDspVersion;
    case SbModel::kSb16:
      return kSb16DspVersion;
    case SbModel::kNone:
      break;
  }
  return 0;
}

// Bytes that follow each command in the DSP's command set, so that a command this model does
// not know still takes its arguments and the stream stays in step.
size_t ArgumentCount(uint8_t command) {
  switch (command) {
    case 0x10:  // direct 8-bit output
    case 0x38:  // MIDI output
    case 0x40:  // time constant
    case 0xE0:  // invert a byte
    case 0xE4:  // write test register
      return 1;
    case 0x14:  // 8-bit single-cycle output
    case 0x16:
    case 0x17:
    case 0x24:  // 8-bit input
    case 0x41:  // output rate
    case 0x42:  // input rate
    case 0x48:  // high-speed block length
    case 0x74:
    case 0x75:
    case 0x76:
    case 0x77:
    case 0x80:  // silence
      return 2;
    default:
      break;
  }
  if (command >= 0xB0 && command <= 0xCF) return 3;  // the 16's mode and length commands
  return 0;
}

}  // namespace

SoundBlaster::SoundBlaster(AudioCapture& capture, SbModel model, uint16_t base_port, Wiring wiring)
    : capture_(capture),
      model_(model),
      base_port_(base_port),
      dsp_version_(VersionOf(model)),
      wiring_(std::move(wiring)) {
  ResetMixer();
  if (model_ == SbModel::kNone) return;
  source_ = capture_.AddSource({"Sound Blaster DAC", kDacGain, true},
                               [this](uint64_t to_clocks) { CatchUp(to_clocks); });
}

void SoundBlaster::Write(uint16_t port, uint8_t value, uint64_t now_clocks) {
  switch (port - base_port_) {
    case kResetPort:
      WriteReset(value, now_clocks);
      return;
    case kWritePort:
      WriteDsp(value, now_clocks);
      return;
    case kMixerIndexPort:
      if (has_mixer()) mixer_index_ = value;
      return;
    case kMixerDataPort:
      if (has_mixer()) WriteMixer(value, now_clocks);
      return;
    default:
      return;
  }
}

uint8_t SoundBlaster::Read(uint16_t port, uint64_t now_clocks) {
  switch (port - base_port_) {
    case kReadDataPort:
      return ReadData(now_clocks);
    case kWritePort:
      return now_clocks < busy_until_clocks_ ? kStatusSet : kStatusClear;
    case kReadStatusPort:
      // Reading it acknowledges the 8-bit DMA interrupt.
      irq_pending_ = false;
      return DataWaiting(now_clocks) ? kStatusSet : kStatusClear;
    case kAck16BitPort:
      return model_ == SbModel::kSb16 ? kStatusClear : 0xFF;
    case kMixerIndexPort:
      return has_mixer() ? mixer_index_ : 0xFF;
    case kMixerDataPort:
      return has_mixer() ? mixer_[mixer_index_] : 0xFF;
    default:
      return 0xFF;
  }
}

void SoundBlaster::WriteReset(uint8_t value, uint64_t now) {
  if (value & 1) {
    // Reset held: the DSP drops what it was doing.
    CatchUp(now);
    reset_line_ = true;
    dma_active_ = false;
    auto_init_ = false;
    exit_auto_init_ = false;
    high_speed_ = false;
    stream_ended_ = false;
    wiring_.schedule(kNever);
    replies_.clear();
    reset_answer_due_ = false;
    in_command_ = false;
    Output(now);
    speaker_on_ = false;
    return;
  }
  if (!reset_line_) return;
  reset_line_ = false;
  reset_answer_due_ = true;
  reset_answer_clocks_ = now + kDspResetClocks;
}

bool SoundBlaster::DataWaiting(uint64_t now) {
  if (reset_answer_due_ && now >= reset_answer_clocks_) {
    reset_answer_due_ = false;
    replies_.push_back(0xAA);
  }
  return !replies_.empty();
}

uint8_t SoundBlaster::ReadData(uint64_t now) {
  if (DataWaiting(now)) {
    last_reply_ = replies_.front();
    replies_.pop_front();
  }
  // With nothing new the data latch keeps the byte read last.
  return last_reply_;
}

void SoundBlaster::WriteDsp(uint8_t value, uint64_t now) {
  if (reset_line_) return;
  busy_until_clocks_ = now + kDspBusyClocks;
  CatchUp(now);
  // In high-speed mode the DSP hears nothing until the block ends or a reset.
  if (dma_active_ && high_speed_) return;
  if (!in_command_) {
    command_ = value;
    argument_count_ = ArgumentCount(value);
    arguments_taken_ = 0;
    in_command_ = true;
  } else {
    arguments_[arguments_taken_++] = value;
  }
  if (arguments_taken_ < argument_count_) return;
  in_command_ = false;
  RunCommand(now);
}

void SoundBlaster::RunCommand(uint64_t now) {
  const bool high_speed_commands = dsp_version_ >= 0x0200;
  const bool sb16_commands = dsp_version_ >= 0x0400;
  const uint32_t length = static_cast<uint32_t>(arguments_[0] | (arguments_[1] << 8)) + 1;
  switch (command_) {
    case 0x10:
      Output(now);
      left_ = right_ = int32_t{arguments_[0]} - 0x80;
      return;
    case 0x14:
      high_speed_ = false;
      sb16_stereo_ = false;
      sb16_signed_ = false;
      StartBlock(length, false, now);
      return;
    case 0x40:
      SetTimeConstant(arguments_[0], now);
      return;
    case 0x48:
      if (high_speed_commands) high_speed_length_ = length;
      return;
    case 0x91:
      if (!high_speed_commands) return;
      sb16_stereo_ = false;
      sb16_signed_ = false;
      StartBlock(high_speed_length_, false, now);
      high_speed_ = true;
      return;
    case 0xC6:
      if (!sb16_commands) return;
      StartSb16Stream(arguments_[0],
                      static_cast<uint32_t>(arguments_[1] | (arguments_[2] << 8)) + 1, now);
      return;
    case 0x45:
      if (sb16_commands && dma_active_ && auto_init_) exit_auto_init_ = false;
      return;
    case 0xDA:
      if (sb16_commands && dma_active_ && auto_init_) exit_auto_init_ = true;
      return;
    case 0xD1:
    case 0xD3:
      Output(now);
      speaker_on_ = command_ == 0xD1;
      return;
    case 0xE1:
      replies_.push_back(static_cast<uint8_t>(dsp_version_ >> 8));
      replies_.push_back(static_cast<uint8_t>(dsp_version_));
      return;
    case 0xE3:
      if (!sb16_commands) return;
      for (const char c : kIdentification)
        replies_.push_back(static_cast<uint8_t>(c));  // the terminating zero too
      return;
    default:
      return;  // a command the disk never sends: taken and ignored
  }
}

void SoundBlaster::WriteMixer(uint8_t value, uint64_t now) {
  CatchUp(now);
  mixer_[mixer_index_] = value;
  if (mixer_index_ == kMixerReset) ResetMixer();
  // A mixer reset clears the output control too (filter on, mono).
  const bool output_control = mixer_index_ == kMixerOutputControl || mixer_index_ == kMixerReset;
  if (output_control && output_control_changed) output_control_changed(now);
}

void SoundBlaster::ResetMixer() {
  mixer_.fill(0);
  // Volumes at reset sit a little above the middle of their range.
  const uint8_t volume = model_ == SbModel::kSb16 ? 0xCC : 0x99;
  for (const uint8_t reg : {0x04, 0x22, 0x26})
    mixer_[reg] = volume;
}

void SoundBlaster::StartBlock(uint32_t length_bytes, bool auto_init, uint64_t now) {
  CatchUp(now);
  // A block asked for before the sample clock's next tick (a driver answering the last block's
  // interrupt at once) continues the stream on that clock, so the card keeps its time constant's
  // rate across blocks; a later one starts the clock anew.
  const bool continues = stream_ended_ && now < ByteClocks(next_index_ + BytesPerTick());
  if (!continues) {
    base_clocks_ = now;
    base_index_ = next_index_;
  }
  stream_ended_ = false;
  dma_active_ = true;
  auto_init_ = auto_init;
  exit_auto_init_ = false;
  block_length_ = length_bytes;
  block_end_index_ = next_index_ + length_bytes;
  next_byte_left_ = true;
  ScheduleBlockEnd();
}

void SoundBlaster::StartSb16Stream(uint8_t mode, uint32_t length_bytes, uint64_t now) {
  CatchUp(now);
  high_speed_ = false;
  if (dma_active_ && auto_init_) {
    // A running stream keeps its sample clock: the new block counts from the next byte.
    Rebase(next_index_);
    sb16_stereo_ = (mode & 0x20) != 0;
    sb16_signed_ = (mode & 0x10) != 0;
    exit_auto_init_ = false;
    block_length_ = length_bytes;
    block_end_index_ = next_index_ + length_bytes;
    ScheduleBlockEnd();
    return;
  }
  sb16_stereo_ = (mode & 0x20) != 0;
  sb16_signed_ = (mode & 0x10) != 0;
  StartBlock(length_bytes, true, now);
}

void SoundBlaster::SetTimeConstant(uint8_t tc, uint64_t now) {
  CatchUp(now);
  if (dma_active_ || stream_ended_) Rebase(next_index_);
  time_constant_ = tc;
  if (dma_active_) ScheduleBlockEnd();
}

uint64_t SoundBlaster::ByteClocks(uint64_t index) const {
  const uint64_t ticks = (index - base_index_) >> TickShift();
  return base_clocks_ + ticks * TickNumerator() / kMicrosecondsPerSecond;
}

void SoundBlaster::Rebase(uint64_t index) {
  base_clocks_ = ByteClocks(index);
  base_index_ = index;
}

void SoundBlaster::ScheduleBlockEnd() {
  // The block ends when the sample clock would take the byte after its last.
  wiring_.schedule(ByteClocks(block_end_index_ + BytesPerTick() - 1));
}

void SoundBlaster::OnBlockEnd(uint64_t due_clocks) {
  // The sample clock runs on unrebased, so the blocks of a stream keep its exact rate (the
  // 64-bit products last for hundreds of hours).
  CatchUp(due_clocks);
  next_index_ = block_end_index_;
  if (auto_init_ && !exit_auto_init_) {
    block_end_index_ += block_length_;
    ScheduleBlockEnd();
  } else {
    dma_active_ = false;
    auto_init_ = false;
    exit_auto_init_ = false;
    high_speed_ = false;
    stream_ended_ = true;
  }
  RaiseInterrupt();
}

void SoundBlaster::RaiseInterrupt() {
  // The line stays up until the program reads the status port: no new edge before that.
  if (irq_pending_) return;
  irq_pending_ = true;
  ++interrupts_raised_;
  if (interrupts_raised_ != dropped_interrupt_ && wiring_.raise_irq) wiring_.raise_irq();
}

void SoundBlaster::CatchUp(uint64_t clocks) {
  if (model_ == SbModel::kNone) return;
  if (dma_active_ && next_index_ < block_end_index_ && clocks >= base_clocks_) {
    // Sample ticks due by `clocks`: tick j comes at base + floor(j * numerator / 10^6).
    const uint64_t ticks =
        ((clocks - base_clocks_ + 1) * kMicrosecondsPerSecond - 1) / TickNumerator() + 1;
    const uint64_t limit = std::min(block_end_index_, base_index_ + ticks * BytesPerTick());
    uint8_t bytes[kFetchChunkBytes];
    // The level before each byte, held up to the byte's instant.
    uint64_t instants[kFetchChunkBytes];
    int32_t lefts[kFetchChunkBytes];
    int32_t rights[kFetchChunkBytes];
    while (next_index_ < limit) {
      const size_t want =
          static_cast<size_t>(std::min<uint64_t>(limit - next_index_, kFetchChunkBytes));
      const size_t got = wiring_.dma_read ? wiring_.dma_read(bytes, want) : 0;
      for (size_t i = 0; i < got; ++i) {
        instants[i] = ByteClocks(next_index_ + i);
        lefts[i] = Muted(left_);
        rights[i] = Muted(right_);
        TakeByte(bytes[i]);
      }
      capture_.Hold(source_, instants, lefts, rights, got);
      next_index_ += got;
      bytes_played_ += got;
      if (got < want) {
        // A masked channel answers no request: the DSP's clock runs on and its level holds.
        next_index_ = limit;
        break;
      }
    }
  }
  Output(clocks);
}

void SoundBlaster::TakeByte(uint8_t byte) {
  const int32_t level = int32_t{static_cast<uint8_t>(sb16_signed_ ? byte ^ 0x80 : byte)} - 0x80;
  if (!sb16_stereo_ && !ProStereo()) {
    left_ = right_ = level;
    return;
  }
  if (next_byte_left_) {
    left_ = level;
  } else {
    right_ = level;
  }
  next_byte_left_ = !next_byte_left_;
}

void SoundBlaster::Output(uint64_t at_clocks) {
  if (model_ == SbModel::kNone) return;
  capture_.Hold(source_, at_clocks, Muted(left_), Muted(right_));
}

int32_t SoundBlaster::Muted(int32_t level) const {
  // The 16's speaker commands leave its output on.
  return speaker_on_ || model_ == SbModel::kSb16 ? level : 0;
}

}  // namespace machine
