#include "machine/opl2.h"

namespace machine {

namespace {
// One operator at full level (4084 in the chip's units) reaches 0.9 of full scale. The chip's
// nine channels together could go further; the chip clips them at 16 bits.
constexpr double kOplGain = 0.9 / 4096.0;
constexpr uint8_t kWaveformEnableBit = 0x20;

bool IsWaveformRegister(uint8_t index) {
  if (index < 0xE0 || index > 0xF5) return false;
  const uint8_t slot = index & 0x07;
  return slot <= 5;
}
}  // namespace

void Opl2::Timer::Update(uint64_t now_clocks) {
  if (!running || next_overflow_clocks > now_clocks) return;
  if (!masked) flag = true;
  const uint64_t period = (256 - uint64_t{preset}) * tick_clocks;
  next_overflow_clocks += ((now_clocks - next_overflow_clocks) / period + 1) * period;
}

void Opl2::Timer::Start(uint64_t now_clocks) {
  running = true;
  // The counter steps on the chip's own grid of ticks and overflows after 256 - preset of them.
  const uint64_t next_tick = (now_clocks / tick_clocks + 1) * tick_clocks;
  next_overflow_clocks = next_tick + (255 - uint64_t{preset}) * tick_clocks;
}

Opl2::Opl2(AudioCapture& capture) : capture_(capture) {
  source_ = capture_.AddSource({"OPL2", kOplGain, false, &analog_presets::kFmCard},
                               [this](uint64_t to_clocks) { RenderTo(to_clocks); });
}

void Opl2::RenderTo(uint64_t clocks) {
  if (!active_) {
    capture_.Hold(source_, clocks, 0);
    next_sample_clocks_ = (clocks + kOplSampleClocks - 1) / kOplSampleClocks * kOplSampleClocks;
    return;
  }
  if (capture_.fast_forward()) {
    // Nobody hears these samples: the chip only steps over them, and the capture learns where
    // it is (the level held is no longer the chip's: fast-forward settles it when it ends).
    if (next_sample_clocks_ < clocks) {
      const uint64_t samples = (clocks - next_sample_clocks_ - 1) / kOplSampleClocks + 1;
      chip_.Skip(static_cast<uint32_t>(samples));
      next_sample_clocks_ += samples * kOplSampleClocks;
    }
    capture_.Hold(source_, clocks, level_);
    return;
  }
  // The holds reach the capture in batches; a batch is held as its single holds would be.
  constexpr size_t kBatch = 256;
  std::array<uint64_t, kBatch> until;
  std::array<int32_t, kBatch> levels;
  size_t count = 0;
  uint64_t at = capture_.RenderedClocks(source_);
  while (at < clocks) {
    if (at == next_sample_clocks_) {
      level_ = chip_.Generate();
      next_sample_clocks_ += kOplSampleClocks;
    }
    at = next_sample_clocks_ < clocks ? next_sample_clocks_ : clocks;
    until[count] = at;
    levels[count] = level_;
    if (++count == kBatch) {
      capture_.Hold(source_, until.data(), levels.data(), levels.data(), count);
      count = 0;
    }
  }
  if (count > 0) capture_.Hold(source_, until.data(), levels.data(), levels.data(), count);
}

void Opl2::WriteData(uint8_t value, uint64_t now_clocks) {
  RenderTo(now_clocks);
  active_ = true;
  const uint8_t index = address_;
  const uint8_t old = registers_[index];
  registers_[index] = value;
  switch (index) {
    case 0x02:
      timer1_.Update(now_clocks);
      timer1_.preset = value;
      return;
    case 0x03:
      timer2_.Update(now_clocks);
      timer2_.preset = value;
      return;
    case 0x04:
      WriteTimerControl(value, now_clocks);
      return;
    default:
      break;
  }
  if (IsWaveformRegister(index)) {
    SendWaveform(index);
    return;
  }
  chip_.Write(index, value);
  if (index == 0x01 && ((old ^ value) & kWaveformEnableBit) != 0) {
    for (int reg = 0xE0; reg <= 0xF5; ++reg) {
      if (IsWaveformRegister(static_cast<uint8_t>(reg))) SendWaveform(static_cast<uint8_t>(reg));
    }
  }
}

void Opl2::SendWaveform(uint8_t index) {
  const bool enabled = (registers_[0x01] & kWaveformEnableBit) != 0;
  chip_.Write(index, enabled ? registers_[index] & 0x03 : 0);
}

void Opl2::WriteTimerControl(uint8_t value, uint64_t now_clocks) {
  timer1_.Update(now_clocks);
  timer2_.Update(now_clocks);
  if (value & 0x80) {
    // The IRQ reset clears both flags; the other bits of this write are ignored.
    timer1_.flag = false;
    timer2_.flag = false;
    return;
  }
  timer1_.masked = (value & 0x40) != 0;
  timer2_.masked = (value & 0x20) != 0;
  const bool start1 = (value & 0x01) != 0;
  const bool start2 = (value & 0x02) != 0;
  if (start1 && !timer1_.running) timer1_.Start(now_clocks);
  if (!start1) timer1_.running = false;
  if (start2 && !timer2_.running) timer2_.Start(now_clocks);
  if (!start2) timer2_.running = false;
}

uint8_t Opl2::ReadStatus(uint64_t now_clocks) {
  timer1_.Update(now_clocks);
  timer2_.Update(now_clocks);
  uint8_t status = 0x06;
  if (timer1_.flag) status |= 0x40;
  if (timer2_.flag) status |= 0x20;
  if (timer1_.flag || timer2_.flag) status |= 0x80;
  return status;
}

}  // namespace machine
