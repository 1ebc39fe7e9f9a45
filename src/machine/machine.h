#pragma once
// The emulated PC: one virtual clock in timer input clocks, the chips wired as on the AT
// motherboard, memory, the BIOS services the program uses and a DOS drive. The program reaches
// it only through platform/.
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

#include "machine/audio_capture.h"
#include "machine/constants.h"
#include "machine/display_frame.h"
#include "machine/dma_controller.h"
#include "machine/dos_drive.h"
#include "machine/event_queue.h"
#include "machine/heap.h"
#include "machine/interrupt_vector.h"
#include "machine/opl2.h"
#include "machine/parallel_dac.h"
#include "machine/pic.h"
#include "machine/pit.h"
#include "machine/sound_blaster.h"
#include "machine/speaker.h"
#include "machine/text_console.h"
#include "machine/vga.h"
#include "wiring/hook.h"

namespace machine {

struct MachineSettings {
  std::filesystem::path drive_root = ".";
  // When set, C: is an overlay: drive_root on top (read first, written), this read-only below.
  std::filesystem::path drive_lower_root;
  // Largest free heap block at start. A 640 KiB machine with DOS, drivers and the program
  // loaded typically leaves about half a megabyte.
  uint32_t free_memory_bytes = 512000;
  bool has_vga = true;
  // Each sound source heard through its analogue output stage; off, the raw chip signals.
  bool analog_stages = true;
  // The host frames the capture makes per second (tests compare rates; the host plays 48 kHz).
  uint32_t audio_rate_hz = kHostSampleRateHz;
  // The sound card in the ISA slot and its base port (210h to 280h).
  SbModel sb_model = SbModel::kSb16;
  uint16_t sb_base_port = 0x220;
  // For tests: the card's interrupt with this number (from 1) is lost on the way; 0 = none.
  uint32_t sb_dropped_interrupt = 0;

  bool operator==(const MachineSettings&) const = default;
};

enum class SpeakerCabling {
  // Every mono output on both sides, the card in stereo on its own sides.
  kEachOutputOnBothSides,
  // The DAC on LPT1 on the left, the card on the right.
  kPrinterDacLeftCardRight,
  // The DAC on LPT1 on the left, the one on LPT2 on the right.
  kPrinterDacsLeftAndRight,
};

// The base ports a Sound Blaster's jumpers offer.
inline constexpr uint16_t kLowestSbBasePort = 0x210;
inline constexpr uint16_t kHighestSbBasePort = 0x280;

// Largest heap a setting may ask for: conventional memory above DOS and the program's image.
inline constexpr uint32_t kLowestHeapAddress = 0x10000;
inline constexpr uint32_t kMaxFreeMemoryBytes = kConventionalEndAddress - kLowestHeapAddress;

// A wait that nothing can ever end: no event is scheduled and time cannot move.
class MachineStalled : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown at the program's next wait once the host has asked the run to end (the window closed,
// a script's time ran out). The host catches it, stops what still runs and ends with exit code 0.
class RunEnded : public std::exception {
 public:
  const char* what() const noexcept override { return "the run was ended"; }
};

struct Key {
  uint8_t ascii = 0;
  uint8_t scan = 0;
};

class Machine {
 public:
  explicit Machine(const MachineSettings& settings = {});
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineSettings& settings() const { return settings_; }

  // --- Time ---
  uint64_t Now() const { return now_clocks_; }
  // Runs due events and takes pending interrupts: what happens at every platform call.
  void Sync() {
    if (events_.NextDueClocks() <= now_clocks_) events_.RunDue(now_clocks_);
    if (interrupt_flag_ && interrupts_.master.PendingLine() >= 0) TakeInterrupts();
  }
  // Lets the clock run to the next scheduled event (a CPU waiting in a loop).
  void Idle();
  // Lets the clock run for a number of input clocks, taking events and interrupts on the way.
  void AdvanceClocks(uint64_t clocks);

  // --- Ports ---
  void Out8(uint16_t port, uint8_t value) {
    // Out of line: only the live window listens, and the raise would crowd this fast path.
    if (!port_written.empty()) RaisePortWritten(port, value);
    // The DAC and the end of interrupt come at every timer tick: straight to their chips.
    if (port == kParallelDataPort) {
      parallel_dac_.Write(value, now_clocks_);
    } else if (port == kMasterPicCommandPort) {
      interrupts_.master.WriteCommand(value);
    } else {
      WritePort(port, value);
    }
    now_clocks_ += kPortAccessClocks;
    Sync();
  }
  uint8_t In8(uint16_t port) {
    const uint8_t value = ReadPort(port);
    now_clocks_ += kPortAccessClocks;
    Sync();
    return value;
  }
  // Every port write with its time, before the chip sees it (tests log device output here).
  wiring::Hook<uint16_t, uint8_t, uint64_t> port_written;
  // Port 61h bits as last written (bit 0 timer 2 gate, bit 1 speaker data).
  uint8_t SystemControl() const { return system_control_; }

  // --- CPU interrupt state ---
  bool InterruptFlag() const { return interrupt_flag_; }
  void SetInterruptFlag(bool enabled) {
    interrupt_flag_ = enabled;
    if (enabled) Sync();
  }
  VectorEntry Vector(uint8_t number) const { return vectors_[number]; }
  void SetVector(uint8_t number, VectorEntry entry) { vectors_[number] = entry; }
  // Calls a routine as INT does: flags saved, interrupt flag cleared, restored on return.
  void CallAsInterrupt(VectorEntry entry);

  // --- Chips ---
  Pit8254& pit() { return pit_; }
  InterruptControllers& interrupt_controllers() { return interrupts_; }
  EventQueue& events() { return events_; }

  // --- Sound ---
  AudioCapture& audio() { return audio_; }
  PcSpeaker& speaker() { return speaker_; }
  ParallelDac& parallel_dac() { return parallel_dac_; }
  ParallelDac& second_parallel_dac() { return second_parallel_dac_; }
  Opl2& opl2() { return opl2_; }
  Vga& vga() { return vga_; }
  SoundBlaster& sound_blaster() { return sound_blaster_; }
  DmaControllers& dma() { return dma_; }
  // How the sound outputs are cabled to the host's sides. The DAC on LPT2 is always the right
  // side; the others follow the cabling.
  void SetSpeakerCabling(SpeakerCabling cabling);
  // Hands every host frame finished by now to the audio sink; waits call it on their own.
  void FlushAudio() {
    audio_.Flush(now_clocks_);
    last_audio_flush_clocks_ = now_clocks_;
  }

  // --- Memory ---
  uint8_t* Memory(uint32_t physical_address) { return memory_.data() + physical_address; }
  Heap& heap() { return heap_; }
  uint32_t BiosTickCount() const;

  // --- Video memory at segment A000h (the VGA's graphics window) ---
  void WriteVideoMemory(uint16_t offset, uint8_t value);
  uint8_t ReadVideoMemory(uint16_t offset);

  // --- Picture ---
  // The picture the VGA shows now.
  void CaptureDisplay(DisplayFrame& out) const { vga_.Capture(out, now_clocks_); }
  // Counts the changes to the VGA that bypass its ports: video memory writes and the BIOS's mode,
  // cursor shape and cursor moves (port writes are seen on port_written). Wraps around.
  uint32_t VideoChanges() const { return video_changes_; }
  // Raised when each vertical retrace begins, with its clock (the host shows a frame there).
  wiring::Hook<uint64_t> retrace_started;

  // --- BIOS ---
  uint8_t DisplayCombinationCode() const { return settings_.has_vga ? 0x1A : 0x00; }
  void SetVideoMode(uint8_t mode);
  uint8_t VideoMode() const { return video_mode_; }
  void SetCursorShape(uint8_t start_line, uint8_t end_line);
  uint16_t CursorShape() const { return cursor_shape_; }
  TextConsole& console() { return console_; }

  void PushKey(Key key) { keys_.push_back(key); }
  bool HasKey() const { return !keys_.empty(); }
  // INT 16h function 01h: asked again with nothing else happening, the clock runs to the next
  // event instead of spinning on the same instant.
  bool PollKey();
  // Waits for a key, letting the clock run.
  Key WaitKey();
  // Raised while the program waits for a key with an empty buffer; a listener may push keys.
  wiring::Hook<> waiting_for_key;

  // --- Ending a run from the host ---
  // The program's next wait outside an interrupt handler throws RunEnded, once.
  void RequestEnd() { end_requested_ = true; }
  bool EndRequested() const { return end_requested_; }

  // --- DOS ---
  DosDrive& drive() { return drive_; }

 private:
  // Every port but the two that Out8 writes itself.
  void WritePort(uint16_t port, uint8_t value);
  [[gnu::noinline]] void RaisePortWritten(uint16_t port, uint8_t value) {
    port_written.Raise(port, value, now_clocks_);
  }
  uint8_t ReadPort(uint16_t port);
  void WriteSystemControl(uint8_t value);
  void TakeInterrupts();
  void WireSound();
  // The card's analogue output stage by model; the Pro's follows its mixer.
  void WireSoundBlasterOutputStage();
  // Ends the run here if the host asked for it and the program is not inside a handler.
  void EndIfRequested() {
    if (end_requested_ && interrupt_depth_ == 0) {
      end_requested_ = false;
      throw RunEnded();
    }
  }
  void FlushAudioIfDue() {
    if (now_clocks_ - last_audio_flush_clocks_ >= kAudioFlushClocks) FlushAudio();
  }
  uint8_t ReadInputStatus1();
  void RunToStatusChange();
  void WireVideo();
  static void OnTimerEdge(void* context, uint64_t due_clocks);
  static void OnRetraceStart(void* context, uint64_t due_clocks);
  static void BiosTimerHandler(void* context);
  static void BiosSpareIrqHandler(void* context);
  static void OnSoundBlasterEvent(void* context, uint64_t due_clocks);

  MachineSettings settings_;
  uint64_t now_clocks_ = 0;
  bool interrupt_flag_ = true;
  EventQueue events_;
  InterruptControllers interrupts_;
  Pit8254 pit_;
  uint8_t system_control_ = 0;
  std::array<VectorEntry, 256> vectors_{};
  std::vector<uint8_t> memory_;
  Heap heap_;
  TextConsole console_;
  uint8_t video_mode_ = 3;
  uint16_t cursor_shape_ = 0x0607;
  std::deque<Key> keys_;
  DosDrive drive_;
  AudioCapture audio_;
  PcSpeaker speaker_;
  ParallelDac parallel_dac_;
  ParallelDac second_parallel_dac_;
  Opl2 opl2_;
  Vga vga_;
  DmaControllers dma_;
  SoundBlaster sound_blaster_;
  uint64_t last_audio_flush_clocks_ = 0;
  int interrupt_depth_ = 0;
  bool end_requested_ = false;
  // The clock right after the last read of input status 1, and what it gave; kNever once
  // anything else has happened since.
  uint64_t status_poll_clocks_ = kNever;
  uint8_t status_poll_value_ = 0;
  uint64_t key_poll_clocks_ = kNever;
  uint32_t video_changes_ = 0;
};

}  // namespace machine
