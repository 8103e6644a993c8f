// Every byte that goes to a display keyboard: sector uploads and short
// writes as framed transfers, the memory commands of register 0xA0, the
// reads of 0xA2, the name text of 0x34 and the clock record, each one
// driver function through the display device's DisplayDeviceControl.
#pragma once

#include <ctime>
#include <cstdint>

#include "LcdTypes.h"

namespace orn {
class IDisplayDevice;
}

namespace qk {

class cMemoryMgr;

// Opcodes of the memory command on register 0xA0.
enum MemoryOpcode : uint8_t { kRunSequence = 1, kEraseSector = 2, kCopySector = 3, kChecksums = 4 };
constexpr uint8_t kMemoryCommandRegister = 0xA0, kMemoryReadRegister = 0xA2, kNameTextRegister = 0x34;
constexpr uint32_t kSectorUploadSize = 546, kShortWriteSize = 42, kShortWriteData = 32;
// Both framed writes block until the transfer ends; a time-out of 0 would
// end every wait before the transfer could.
constexpr uint32_t kHotWriteTimeOutMs = 5000;

// While set, every channel operation succeeds at once and sends nothing
// (the user's session is locked or disconnected).
void SuspendDeviceIO();
void ResumeDeviceIO();
bool IsDeviceIOSuspended();

// QD_SET_DISPLAY_TIME's record.
struct ClockRecord {
  int32_t size = 32;
  int32_t year = 0, month = -1, day = 0, weekday = -2, hour = -1, minute = -1, second = -1;
};
static_assert(sizeof(ClockRecord) == 32);
// The record of a local time; null gives the fields of an unknown time.
ClockRecord ClockRecordOf(const tm* local);

// The 16 bytes of a memory command.
void MemoryCommand(uint8_t out[16], uint8_t opcode, cAddress source, cAddress target, uint16_t length);

class cLCDDeviceChannel {
 public:
  // `memory` gives the sector-0 image of a screen (the resource manager).
  cLCDDeviceChannel(orn::IDisplayDevice* device, const cMemoryMgr* memory) : m_device(device), m_memory(memory) {}

  // Opcode 4 into (sector, offset), then four 16-byte reads from there.
  bool ReadSectorChecksums(uint8_t sector, uint8_t offset, uint8_t out[64]);
  bool UploadSector(uint8_t sector, const uint8_t data[512]);
  // A short write of up to 32 bytes; a longer one is refused unsent.
  bool WriteBytes(uint8_t sector, uint8_t offset, const uint8_t* data, uint64_t n);
  bool RunSequence(const cAddress& address);
  // Upload into sector 1, erase the target, copy sector 1 into it.
  bool WriteSector(uint8_t sector, const uint8_t data[512]);
  // Uploads the sector-0 image and runs the sequence at the address.
  bool ShowScreen(const cAddress& address);
  bool SetNameText(cNarrow text);
  bool SetClock();

 private:
  bool Register(uint32_t function, uint8_t reg, uint8_t data[16]);
  bool HotWrite(uint8_t* packet, uint32_t size);
  bool Send(uint32_t function, void* record);

  orn::IDisplayDevice* m_device;
  const cMemoryMgr* m_memory;
};

}  // namespace qk
