#include "machine/machine.h"

#include <algorithm>
#include <cstring>

#include "machine/video_bios.h"

namespace machine {

namespace {
bool IsVgaPort(uint16_t port) {
  return (port >= kVgaFirstPort && port <= kVgaLastPort) || port == kVgaCrtcIndexPort ||
         port == kVgaCrtcDataPort || port == kVgaInputStatus1Port;
}
}  // namespace

Machine::Machine(const MachineSettings& settings)
    : settings_(settings),
      memory_(kMemorySizeBytes, 0),
      heap_(kConventionalEndAddress - settings.free_memory_bytes, kConventionalEndAddress),
      console_(memory_.data() + kTextMemoryAddress),
      drive_(settings.drive_root, settings.drive_lower_root),
      audio_(settings.audio_rate_hz),
      speaker_(
          audio_, [this](uint64_t clocks) { return pit_.OutputAt(2, clocks); },
          [this](uint64_t clocks) { return pit_.NextOutputChangeAfter(2, clocks); }),
      parallel_dac_(audio_, "LPT1 DAC", AudioSide::kBoth),
      second_parallel_dac_(audio_, "LPT2 DAC", AudioSide::kRight),
      opl2_(audio_),
      vga_(memory_.data() + kTextMemoryAddress),
      dma_(memory_.data(), kMemorySizeBytes),
      sound_blaster_(audio_, settings.sb_model, settings.sb_base_port,
                     {[this](uint64_t due) { events_.Schedule(EventSlot::kSoundBlaster, due); },
                      [this] { interrupts_.RaiseIrq(kSoundBlasterIrq); },
                      [this](uint8_t* out, size_t count) {
                        return dma_.Transfer(kSoundBlasterDmaChannel, out, count);
                      }}) {
  if (settings.free_memory_bytes > kMaxFreeMemoryBytes) {
    throw std::invalid_argument("free memory exceeds conventional memory");
  }
  const uint16_t sb_port = settings.sb_base_port;
  if (sb_port < kLowestSbBasePort || sb_port > kHighestSbBasePort || (sb_port & 0x0F) != 0) {
    throw std::invalid_argument("the Sound Blaster's base port is one of 210h, 220h ... 280h");
  }
  events_.Bind(EventSlot::kTimerChannel0, &Machine::OnTimerEdge, this);
  pit_.channel0_edge_changed = [this](uint64_t due) {
    events_.Schedule(EventSlot::kTimerChannel0, due);
  };
  events_.Schedule(EventSlot::kTimerChannel0, pit_.NextRisingEdgeAfter(0, 0));
  audio_.set_analog_stages(settings.analog_stages);
  WireSound();
  // The BIOS answers the timer and, for lines nobody claimed, acknowledges stray interrupts.
  for (int line = 0; line < 8; ++line) {
    vectors_[kMasterVectorBase + line] = {&Machine::BiosSpareIrqHandler, this};
    vectors_[kSlaveVectorBase + line] = {&Machine::BiosSpareIrqHandler, this};
  }
  vectors_[kMasterVectorBase] = {&Machine::BiosTimerHandler, this};
  WireVideo();
  SetVideoMode(0x03);
}

void Machine::WireVideo() {
  // The retrace is an event so that waits stop at every frame and the host can show it.
  events_.Bind(EventSlot::kVgaRetrace, &Machine::OnRetraceStart, this);
  vga_.timing_changed = [this](uint64_t now) {
    events_.Schedule(EventSlot::kVgaRetrace, vga_.NextRetraceStartAfter(now));
  };
  console_.cursor_moved = [this](uint16_t cell) {
    ++video_changes_;
    SetCursorLocation(vga_, cell, now_clocks_);
  };
}

void Machine::OnRetraceStart(void* context, uint64_t due_clocks) {
  auto* self = static_cast<Machine*>(context);
  self->events_.Schedule(EventSlot::kVgaRetrace, self->vga_.NextRetraceStartAfter(due_clocks));
  self->retrace_started.Raise(due_clocks);
}

void Machine::WireSound() {
  // Timer channel 2 and port 61h drive the speaker; the parallel port's DAC and the AdLib card's
  // FM chip answer in the port switch.
  pit_.before_change = [this](int channel, uint64_t now) {
    if (channel == 2) speaker_.RenderTo(now);
  };
  // The card on IRQ 7 and DMA channel 1: it takes the bytes due before anyone reads the
  // controller's count, so the count is the card's real progress.
  events_.Bind(EventSlot::kSoundBlaster, &Machine::OnSoundBlasterEvent, this);
  dma_.before_access = [this] { sound_blaster_.CatchUp(now_clocks_); };
  sound_blaster_.set_dropped_interrupt(settings_.sb_dropped_interrupt);
  WireSoundBlasterOutputStage();
}

void Machine::WireSoundBlasterOutputStage() {
  if (settings_.sb_model == SbModel::kNone) return;
  const AudioCapture::SourceId source = sound_blaster_.audio_source();
  switch (settings_.sb_model) {
    case SbModel::kSb1:
    case SbModel::kSb2:
      audio_.SetAnalogStage(source, &analog_presets::kSoundBlaster1, now_clocks_);
      return;
    case SbModel::kSb16:
      audio_.SetAnalogStage(source, &analog_presets::kSoundBlaster16, now_clocks_);
      return;
    case SbModel::kSbPro:
      break;
    case SbModel::kNone:
      return;
  }
  // The Pro's output filter follows mixer register 0Eh bit 5, as the card's switch does.
  auto follow_mixer = [this, source](uint64_t now) {
    audio_.SetAnalogStage(source,
                          sound_blaster_.ProOutputFilterOn()
                              ? &analog_presets::kSoundBlasterProFiltered
                              : &analog_presets::kSoundBlasterProBypassed,
                          now);
  };
  follow_mixer(now_clocks_);
  sound_blaster_.output_control_changed = follow_mixer;
}

void Machine::SetSpeakerCabling(SpeakerCabling cabling) {
  FlushAudio();
  const bool lpt1_left = cabling != SpeakerCabling::kEachOutputOnBothSides;
  audio_.SetSide(parallel_dac_.source(), lpt1_left ? AudioSide::kLeft : AudioSide::kBoth);
  if (settings_.sb_model != SbModel::kNone) {
    const bool card_right = cabling == SpeakerCabling::kPrinterDacLeftCardRight;
    audio_.SetSide(sound_blaster_.audio_source(),
                   card_right ? AudioSide::kRight : AudioSide::kBoth);
  }
}

void Machine::OnSoundBlasterEvent(void* context, uint64_t due_clocks) {
  static_cast<Machine*>(context)->sound_blaster_.OnBlockEnd(due_clocks);
}

void Machine::OnTimerEdge(void* context, uint64_t due_clocks) {
  auto* self = static_cast<Machine*>(context);
  self->pit_.Settle(0, due_clocks);
  self->interrupts_.RaiseIrq(0);
  self->events_.Schedule(EventSlot::kTimerChannel0,
                         self->pit_.NextRisingEdgeAfterEdge(0, due_clocks));
}

void Machine::BiosTimerHandler(void* context) {
  auto* self = static_cast<Machine*>(context);
  uint8_t* count_bytes = self->Memory(kBiosTickCountAddress);
  uint32_t ticks;
  std::memcpy(&ticks, count_bytes, sizeof ticks);
  if (++ticks >= kBiosTicksPerDay) {
    ticks = 0;
    *self->Memory(kBiosMidnightFlagAddress) = 1;
  }
  std::memcpy(count_bytes, &ticks, sizeof ticks);
  self->Out8(0x20, 0x20);
}

void Machine::BiosSpareIrqHandler(void* context) {
  auto* self = static_cast<Machine*>(context);
  if (self->interrupts_.slave.InService() != 0) self->Out8(0xA0, 0x20);
  self->Out8(0x20, 0x20);
}

uint32_t Machine::BiosTickCount() const {
  uint32_t ticks;
  std::memcpy(&ticks, memory_.data() + kBiosTickCountAddress, sizeof ticks);
  return ticks;
}

void Machine::TakeInterrupts() {
  while (interrupt_flag_) {
    const int vector = interrupts_.AcknowledgePending();
    if (vector < 0) return;
    CallAsInterrupt(vectors_[static_cast<uint8_t>(vector)]);
  }
}

void Machine::CallAsInterrupt(VectorEntry entry) {
  const bool saved_flag = interrupt_flag_;
  interrupt_flag_ = false;
  ++interrupt_depth_;
  struct DepthGuard {
    int& depth;
    ~DepthGuard() { --depth; }
  } guard{interrupt_depth_};
  if (entry.routine) entry.routine(entry.context);
  // IRET restores the flags; interrupts that came meanwhile are taken at the next sync.
  interrupt_flag_ = saved_flag;
}

void Machine::Idle() {
  EndIfRequested();
  const uint64_t next = events_.NextDueClocks();
  if (next == kNever) throw MachineStalled("the program waits, but nothing is scheduled");
  if (next > now_clocks_) now_clocks_ = next;
  Sync();
  FlushAudioIfDue();
}

void Machine::AdvanceClocks(uint64_t clocks) {
  const uint64_t target = now_clocks_ + clocks;
  while (events_.NextDueClocks() <= target) {
    if (events_.NextDueClocks() > now_clocks_) now_clocks_ = events_.NextDueClocks();
    Sync();
    FlushAudioIfDue();
  }
  now_clocks_ = target;
  Sync();
  FlushAudioIfDue();
}

Key Machine::WaitKey() {
  while (keys_.empty()) {
    EndIfRequested();
    waiting_for_key.Raise();
    if (!keys_.empty()) break;
    Idle();
  }
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void Machine::SetVideoMode(uint8_t mode) {
  const uint8_t number = mode & 0x7F;
  const bool keep_memory = (mode & 0x80) != 0;
  status_poll_clocks_ = kNever;
  ++video_changes_;
  if (!LoadVideoMode(vga_, number, now_clocks_)) return;
  video_mode_ = number;
  if (number == 0x03) {
    SetCursorShape(0x06, 0x07);
    console_.SetAttribute(0x07);
    if (!keep_memory) console_.Clear();
  } else if (!keep_memory) {
    ClearGraphicsMemory(vga_);
  }
}

void Machine::SetCursorShape(uint8_t start_line, uint8_t end_line) {
  cursor_shape_ = static_cast<uint16_t>((start_line << 8) | end_line);
  ++video_changes_;
  SetCursorType(vga_, start_line, end_line, now_clocks_);
}

void Machine::WriteVideoMemory(uint16_t offset, uint8_t value) {
  status_poll_clocks_ = kNever;
  ++video_changes_;
  if (vga_.MapsSegmentA000()) vga_.WriteMemory(offset, value);
}

uint8_t Machine::ReadVideoMemory(uint16_t offset) {
  status_poll_clocks_ = kNever;
  return vga_.MapsSegmentA000() ? vga_.ReadMemory(offset) : 0xFF;
}

uint8_t Machine::ReadInputStatus1() {
  // A read right after a read that saw the same value, with nothing in between, stands for a
  // CPU spinning on the bit: the clock runs to the status's next change instead.
  uint8_t value = vga_.ReadPort(kVgaInputStatus1Port, now_clocks_);
  if (status_poll_clocks_ == now_clocks_ && value == status_poll_value_) {
    RunToStatusChange();
    value = vga_.ReadPort(kVgaInputStatus1Port, now_clocks_);
  }
  status_poll_clocks_ = now_clocks_ + kPortAccessClocks;
  status_poll_value_ = value;
  return value;
}

void Machine::RunToStatusChange() {
  EndIfRequested();
  for (;;) {
    const uint64_t change = vga_.NextStatusChangeAfter(now_clocks_);
    const uint64_t event = events_.NextDueClocks();
    if (change == kNever && event == kNever) {
      throw MachineStalled("the program polls a status that never changes");
    }
    if (change <= event) {
      now_clocks_ = change;
      Sync();
      FlushAudioIfDue();
      return;
    }
    now_clocks_ = std::max(now_clocks_, event);
    Sync();
    FlushAudioIfDue();
    // A status that never changes gives the program back its loop after each event.
    if (change == kNever) return;
  }
}

bool Machine::PollKey() {
  if (keys_.empty() && key_poll_clocks_ == now_clocks_) {
    waiting_for_key.Raise();
    if (keys_.empty()) Idle();
  }
  key_poll_clocks_ = now_clocks_;
  return !keys_.empty();
}

void Machine::WriteSystemControl(uint8_t value) {
  speaker_.SetConnected((value & 0x02) != 0, now_clocks_);
  pit_.SetGate(2, (value & 0x01) != 0, now_clocks_);
  system_control_ = value;
}

void Machine::WritePort(uint16_t port, uint8_t value) {
  // The timer applies a waiting count on its next access to channel 2, so the speaker first
  // accounts for the time the old one still ruled.
  if (port == 0x42 || (port == 0x43 && (value >> 6) == 2)) speaker_.RenderTo(now_clocks_);
  // Out8 takes the master controller's command port and LPT1's DAC itself.
  switch (port) {
    case 0x21:
      interrupts_.master.WriteData(value);
      return;
    case 0xA0:
      interrupts_.slave.WriteCommand(value);
      interrupts_.UpdateCascade();
      return;
    case 0xA1:
      interrupts_.slave.WriteData(value);
      interrupts_.UpdateCascade();
      return;
    case 0x40:
    case 0x41:
    case 0x42:
      pit_.WriteCount(port - 0x40, value, now_clocks_);
      return;
    case 0x43:
      pit_.WriteControl(value, now_clocks_);
      return;
    case 0x61:
      WriteSystemControl(value);
      return;
    // The DACs and the FM chip sit on the board's own switch.
    case kSecondParallelDataPort:
      second_parallel_dac_.Write(value, now_clocks_);
      return;
    case kOplAddressPort:
      opl2_.WriteAddress(value);
      return;
    case kOplDataPort:
      opl2_.WriteData(value, now_clocks_);
      return;
    default:
      break;
  }
  if (IsVgaPort(port)) {
    vga_.WritePort(port, value, now_clocks_);
    return;
  }
  if (DmaControllers::Handles(port)) {
    dma_.Write(port, value);
    return;
  }
  if (sound_blaster_.Handles(port)) {
    sound_blaster_.Write(port, value, now_clocks_);
    return;
  }
}

uint8_t Machine::ReadPort(uint16_t port) {
  if (port == 0x42) speaker_.RenderTo(now_clocks_);
  switch (port) {
    case 0x20:
      return interrupts_.master.ReadCommand();
    case 0x21:
      return interrupts_.master.ReadData();
    case 0xA0:
      return interrupts_.slave.ReadCommand();
    case 0xA1:
      return interrupts_.slave.ReadData();
    case 0x40:
    case 0x41:
    case 0x42:
      return pit_.ReadCount(port - 0x40, now_clocks_);
    case 0x61: {
      // Bit 5 mirrors timer channel 2's output; bit 4 toggles with memory refresh (every 15 us).
      const bool out2 = pit_.OutputAt(2, now_clocks_);
      const bool refresh = ((now_clocks_ / 18) & 1) != 0;
      return static_cast<uint8_t>((system_control_ & 0x0F) | (refresh ? 0x10 : 0) |
                                  (out2 ? 0x20 : 0));
    }
    case kParallelDataPort:
      return parallel_dac_.Read();
    case kSecondParallelDataPort:
      return second_parallel_dac_.Read();
    case kOplAddressPort:
      return opl2_.ReadStatus(now_clocks_);
    case kOplDataPort:
      return 0xFF;  // only the status read (A0 low) drives the bus; the data port floats high
    case kVgaInputStatus1Port:
      return ReadInputStatus1();
    default:
      break;
  }
  if (IsVgaPort(port)) return vga_.ReadPort(port, now_clocks_);
  if (DmaControllers::Handles(port)) return dma_.Read(port);
  if (sound_blaster_.Handles(port)) return sound_blaster_.Read(port, now_clocks_);
  return 0xFF;  // nothing answers: the bus floats high
}

}  // namespace machine
