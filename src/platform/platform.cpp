/*
 * Forwards the program's port, interrupt, video, keyboard, console, file and heap requests to the
 * machine object. It adds the small conversions the runtime calls need: handler and vector-entry
 * copies, word port writes split into bytes, extended-key buffering, text attribute merging, and
 * optional file handles. Program exit is an exception: `Halt` throws `ProgramHalt`, and
 * `RunProgram` catches it around the main procedure, then runs the exit procedures and puts the
 * saved vectors back.
 */
#include "platform/platform.h"

#include <array>
#include <string>

#include "machine/machine.h"

namespace platform {

namespace {
machine::VectorEntry ToEntry(InterruptHandler handler) {
  return {handler.routine, handler.context};
}
InterruptHandler FromEntry(machine::VectorEntry entry) {
  return {entry.routine, entry.context};
}
}  // namespace

void Platform::PortOut(uint16_t port, uint8_t value) {
  machine_.Out8(port, value);
}
uint8_t Platform::PortIn(uint16_t port) {
  return machine_.In8(port);
}
void Platform::PortOutWord(uint16_t port, uint16_t value) {
  // Low byte first, e.g. 1234h to port 220h writes 34h to 220h and 12h to 221h.
  machine_.Out8(port, static_cast<uint8_t>(value & 0xFF));
  machine_.Out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

void Platform::DisableInterrupts() {
  machine_.SetInterruptFlag(false);
}
void Platform::EnableInterrupts() {
  machine_.SetInterruptFlag(true);
}
bool Platform::InterruptsEnabled() const {
  return machine_.InterruptFlag();
}
// Setting the saved value back keeps interrupts off when an off/restore pair runs inside a section
// that had already disabled them.
void Platform::RestoreInterrupts(bool enabled) {
  machine_.SetInterruptFlag(enabled);
}

InterruptHandler Platform::GetVector(uint8_t number) const {
  return FromEntry(machine_.Vector(number));
}
void Platform::SetVector(uint8_t number, InterruptHandler handler) {
  machine_.SetVector(number, ToEntry(handler));
}
void Platform::CallAsInterrupt(InterruptHandler handler) {
  machine_.CallAsInterrupt(ToEntry(handler));
}
void Platform::Idle() {
  machine_.Idle();
}
void Platform::Delay(uint32_t clocks) {
  machine_.AdvanceClocks(clocks);
}

uint8_t Platform::ReadDisplayCombination() {
  machine_.Sync();
  return machine_.DisplayCombinationCode();
}
void Platform::SetVideoMode(uint8_t mode) {
  machine_.SetVideoMode(mode);
  machine_.Sync();
}
void Platform::SetCursorShape(uint8_t start_line, uint8_t end_line) {
  machine_.SetCursorShape(start_line, end_line);
}
uint8_t* Platform::Memory(uint32_t physical_address) {
  return machine_.Memory(physical_address);
}
void Platform::VideoWrite(uint16_t offset, uint8_t value) {
  machine_.WriteVideoMemory(offset, value);
}
uint8_t Platform::VideoRead(uint16_t offset) {
  return machine_.ReadVideoMemory(offset);
}

bool Platform::KeyPressed() {
  machine_.Sync();
  // A scan code still owed from an extended key counts as a key waiting.
  return has_pending_scan_code_ || machine_.PollKey();
}

char Platform::ReadKey() {
  if (has_pending_scan_code_) {
    has_pending_scan_code_ = false;
    return static_cast<char>(pending_scan_code_);
  }
  const machine::Key key = machine_.WaitKey();
  // An extended key has ASCII 0, so 0 is returned now and its scan code is returned by the next
  // call without waiting.
  if (key.ascii == 0) {
    pending_scan_code_ = key.scan;
    has_pending_scan_code_ = true;
  }
  return static_cast<char>(key.ascii);
}

void Platform::GotoXY(int column, int row) {
  machine_.console().GotoXY(column, row);
}
void Platform::TextColor(uint8_t colour) {
  // Bit 7 of the colour is the blink bit, as the console library keeps it.
  text_attribute_ = static_cast<uint8_t>((text_attribute_ & 0x70) | (colour & 0x8F));
  machine_.console().SetAttribute(text_attribute_);
}
void Platform::TextBackground(uint8_t colour) {
  // Only the low 3 bits of the colour reach bits 4–6, e.g. 9Eh with colour 2 gives AEh.
  text_attribute_ = static_cast<uint8_t>((text_attribute_ & 0x8F) | ((colour & 0x07) << 4));
  machine_.console().SetAttribute(text_attribute_);
}
void Platform::Write(std::string_view text) {
  machine_.console().Write(text);
  machine_.Sync();
}
void Platform::WriteLine(std::string_view text) {
  machine_.console().Write(text);
  machine_.console().Write("\r\n");
  machine_.Sync();
}

std::string Platform::ExpandPath(std::string_view name) {
  return machine_.drive().ExpandPath(name);
}

std::optional<DosFile> Platform::OpenFile(std::string_view name) {
  machine_.Sync();
  const auto handle = machine_.drive().Open(name);
  // A name that cannot be opened gives no file rather than a handle of -1.
  if (!handle) return std::nullopt;
  return DosFile{*handle};
}
std::optional<DosFile> Platform::CreateFile(std::string_view name) {
  machine_.Sync();
  const auto handle = machine_.drive().Create(name);
  if (!handle) return std::nullopt;
  return DosFile{*handle};
}
int32_t Platform::ReadFile(DosFile file, void* buffer, uint16_t count) {
  machine_.Sync();
  return machine_.drive().Read(file.handle, static_cast<uint8_t*>(buffer), count);
}
int32_t Platform::WriteFile(DosFile file, const void* buffer, uint16_t count) {
  machine_.Sync();
  return machine_.drive().Write(file.handle, static_cast<const uint8_t*>(buffer), count);
}
bool Platform::SeekFile(DosFile file, uint32_t offset) {
  return machine_.drive().Seek(file.handle, offset);
}
std::optional<uint32_t> Platform::FilePosition(DosFile file) {
  return machine_.drive().Tell(file.handle);
}
std::optional<uint32_t> Platform::FileSize(DosFile file) {
  return machine_.drive().Size(file.handle);
}
void Platform::CloseFile(DosFile file) {
  machine_.drive().Close(file.handle);
}

HeapBlock Platform::GetMem(uint16_t size_bytes) {
  const auto address = machine_.heap().Allocate(size_bytes);
  // A failed allocation gives the empty block, which tests false.
  if (!address) return {};
  return {*address, machine_.Memory(*address)};
}
void Platform::FreeMem(HeapBlock block, uint16_t size_bytes) {
  // Releasing a block the heap never gave out would corrupt it; the heap refuses and keeps it.
  machine_.heap().Release(block.address, size_bytes);
}
uint32_t Platform::MaxAvail() const {
  return machine_.heap().LargestFreeBlock();
}
uint32_t Platform::MemAvail() const {
  return machine_.heap().TotalFree();
}
uint32_t Platform::HeapTop() const {
  return machine_.heap().Top();
}
HeapBlock Platform::ClaimHeapTop(uint32_t address, uint32_t size_bytes) {
  // A claim that does not fit gives the empty block and leaves the heap as the machine's heap
  // leaves it.
  if (!machine_.heap().ClaimFromTop(address, size_bytes)) return {};
  return {address, machine_.Memory(address)};
}

void Platform::Halt(uint8_t exit_code) {
  // The throw unwinds every caller up to `RunProgram`, including a periodic callback that is
  // running, whose call counter then drops.
  throw ProgramHalt{exit_code};
}
void Platform::RuntimeError(uint8_t error_number) {
  // The message goes out before the halt, and the error number doubles as the exit code.
  WriteLine("Runtime error " + std::to_string(error_number) + ".");
  Halt(error_number);
}
void Platform::AddExitProcedure(std::function<void()> procedure) {
  exit_procedures_.push_back(std::move(procedure));
}

int RunProgram(Platform& platform, const std::function<void()>& program_main) {
  // The runtime saves the vectors it takes over (divide error, Ctrl-Break, Ctrl-C, critical
  // error, floating point) and puts them back when the program ends.
  static constexpr std::array<uint8_t, 6> kSavedVectors = {0x00, 0x02, 0x1B, 0x23, 0x24, 0x75};
  // The vectors are saved before the program runs so that whatever it installs is undone at the
  // end.
  std::array<InterruptHandler, kSavedVectors.size()> saved{};
  for (size_t i = 0; i < kSavedVectors.size(); ++i)
    saved[i] = platform.GetVector(kSavedVectors[i]);

  uint8_t exit_code = 0;
  try {
    program_main();
  } catch (const ProgramHalt& halt) {
    exit_code = halt.exit_code;
  }
  // Each procedure is removed before it runs, so one that halts or adds another never runs twice.
  // A halt inside a procedure sets the exit code, and the chain continues.
  while (!platform.exit_procedures_.empty()) {
    auto procedure = std::move(platform.exit_procedures_.back());
    platform.exit_procedures_.pop_back();
    try {
      procedure();
    } catch (const ProgramHalt& halt) {
      exit_code = halt.exit_code;  // an exit procedure may end the program again
    }
  }
  // The vectors are restored only after the exit procedures, so the procedures still run with the
  // program's vectors in place.
  for (size_t i = 0; i < kSavedVectors.size(); ++i)
    platform.SetVector(kSavedVectors[i], saved[i]);
  return exit_code;
}

}  // namespace platform
