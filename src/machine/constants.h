#pragma once
// Physical constants of the emulated PC, in one place with their source.
#include <cstdint>

namespace machine {

// 8254 input clock as the program uses it (IBM PC Technical Reference: 14.31818 MHz / 12 is
// 1,193,181.67 Hz; DOS-era software rounds it to 1,193,180, and so do we, two parts per million
// off).
inline constexpr uint32_t kPitClockHz = 1193180;

// The first megabyte of the real-mode address space.
inline constexpr uint32_t kMemorySizeBytes = 1u << 20;

// Conventional memory ends where the video buffers begin.
inline constexpr uint32_t kConventionalEndAddress = 0xA0000;

// Colour text video memory (mode 3), segment B800h.
inline constexpr uint32_t kTextMemoryAddress = 0xB8000;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextRows = 25;

// BIOS data area: timer tick count (dword) and the midnight flag.
inline constexpr uint32_t kBiosTickCountAddress = 0x046C;
inline constexpr uint32_t kBiosMidnightFlagAddress = 0x0470;
// Ticks per day of the 18.2 Hz clock (IBM BIOS listing: 1800B0h).
inline constexpr uint32_t kBiosTicksPerDay = 0x1800B0;

// Master and slave 8259 vector bases as the BIOS programs them.
inline constexpr uint8_t kMasterVectorBase = 0x08;
inline constexpr uint8_t kSlaveVectorBase = 0x70;

// Waits hand finished sound to the host about every 2 ms of virtual time.
inline constexpr uint64_t kAudioFlushClocks = kPitClockHz / 500;

// An ISA port access takes about a microsecond; the machine charges one input clock.
inline constexpr uint64_t kPortAccessClocks = 1;

// The Sound Blaster's jumpers as the disk expects them: interrupt line 7, DMA channel 1.
inline constexpr int kSoundBlasterIrq = 7;
inline constexpr int kSoundBlasterDmaChannel = 1;

}  // namespace machine
