#pragma once
// The program's only door to the PC: ports, the interrupt flag and vectors, the video and
// keyboard BIOS, the text screen, DOS files, the heap and program exit. Everything the music
// disk does to the hardware goes through here.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace machine {
class Machine;
}

namespace platform {

// An interrupt handler as a vector holds it: a routine and the object it works on.
struct InterruptHandler {
  void (*routine)(void* context) = nullptr;
  void* context = nullptr;

  bool IsSet() const { return routine != nullptr; }
  bool operator==(const InterruptHandler&) const = default;
};

// A handler that calls object->*Method().
template <auto Method, class Object>
InterruptHandler MakeHandler(Object* object) {
  return {[](void* context) { (static_cast<Object*>(context)->*Method)(); }, object};
}

// A heap block: its physical address and the bytes behind it.
struct HeapBlock {
  uint32_t address = 0;
  uint8_t* bytes = nullptr;

  explicit operator bool() const { return bytes != nullptr; }
  bool operator==(const HeapBlock&) const = default;
};

struct DosFile {
  int handle = -1;
};

inline constexpr uint16_t kMaxHeapBlockBytes = 65520;

// The runtime's input/output error numbers.
inline constexpr uint8_t kFileNotFoundError = 2;
inline constexpr uint8_t kDiskReadError = 100;

// Thrown by Halt; the runtime catches it, runs the exit chain and ends the program.
struct ProgramHalt {
  uint8_t exit_code = 0;
};

class Platform {
 public:
  explicit Platform(machine::Machine& machine) : machine_(machine) {}

  // --- Ports ---
  void PortOut(uint16_t port, uint8_t value);
  uint8_t PortIn(uint16_t port);
  // OUT DX, AX to an 8-bit device: the bus writes the low byte to `port`, the high byte to the
  // next port.
  void PortOutWord(uint16_t port, uint16_t value);

  // --- Interrupts ---
  void DisableInterrupts();
  void EnableInterrupts();
  bool InterruptsEnabled() const;
  // Puts the interrupt flag back as a saved PUSHF would.
  void RestoreInterrupts(bool enabled);
  InterruptHandler GetVector(uint8_t number) const;
  void SetVector(uint8_t number, InterruptHandler handler);
  // Calls a handler as an interrupt (PUSHF, CALL FAR): it returns with IRET.
  void CallAsInterrupt(InterruptHandler handler);
  // One turn of a waiting loop: the clock runs to the next event.
  void Idle();
  // A loop that only burns time, in timer input clocks.
  void Delay(uint32_t clocks);

  // --- Video BIOS ---
  // AL after INT 10h with AX = 1A00h.
  uint8_t ReadDisplayCombination();
  void SetVideoMode(uint8_t mode);
  void SetCursorShape(uint8_t start_line, uint8_t end_line);
  // Real-mode memory: conventional memory and text video memory at B800h.
  uint8_t* Memory(uint32_t physical_address);
  // Video memory at segment A000h goes through the VGA (map mask, chain-4); offsets are 16-bit.
  void VideoWrite(uint16_t offset, uint8_t value);
  uint8_t VideoRead(uint16_t offset);

  // --- Keyboard BIOS ---
  bool KeyPressed();
  // One character; an extended key gives 0 first and its scan code on the next call.
  char ReadKey();

  // --- Text screen ---
  void GotoXY(int column, int row);
  void TextColor(uint8_t colour);
  void TextBackground(uint8_t colour);
  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});

  // --- DOS files ---
  std::string ExpandPath(std::string_view name);
  std::optional<DosFile> OpenFile(std::string_view name);
  std::optional<DosFile> CreateFile(std::string_view name);
  // Bytes that came, or -1 when the read reported an error.
  int32_t ReadFile(DosFile file, void* buffer, uint16_t count);
  int32_t WriteFile(DosFile file, const void* buffer, uint16_t count);
  bool SeekFile(DosFile file, uint32_t offset);
  std::optional<uint32_t> FilePosition(DosFile file);
  std::optional<uint32_t> FileSize(DosFile file);
  void CloseFile(DosFile file);

  // --- Heap ---
  // An empty block when there is not enough memory or the size is 0 or above 65,520.
  HeapBlock GetMem(uint16_t size_bytes);
  void FreeMem(HeapBlock block, uint16_t size_bytes);
  uint32_t MaxAvail() const;
  uint32_t MemAvail() const;
  // Physical address of the heap top, where the next block without a free-list fit goes.
  uint32_t HeapTop() const;
  // Takes the heap from its top to `address` + `size_bytes`; what lies below `address` goes
  // back to the heap. An empty block if it does not fit.
  HeapBlock ClaimHeapTop(uint32_t address, uint32_t size_bytes);

  // --- Program exit ---
  [[noreturn]] void Halt(uint8_t exit_code);
  // The runtime's report of a file error the program does not test: "Runtime error N." on the
  // screen, then the program ends with N as its exit code.
  [[noreturn]] void RuntimeError(uint8_t error_number);
  void AddExitProcedure(std::function<void()> procedure);

 private:
  friend int RunProgram(Platform& platform, const std::function<void()>& program_main);

  machine::Machine& machine_;
  std::vector<std::function<void()>> exit_procedures_;
  uint8_t pending_scan_code_ = 0;
  bool has_pending_scan_code_ = false;
  uint8_t text_attribute_ = 0x07;
};

// Runs the program's main procedure as the runtime does: vectors saved at start, the exit chain
// (most recent first) and the saved vectors put back at the end. Returns the exit code. Never
// inlined: the browser build lets it catch by its name.
[[gnu::noinline]] int RunProgram(Platform& platform, const std::function<void()>& program_main);

}  // namespace platform
