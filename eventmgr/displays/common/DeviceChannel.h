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
enum MemoryOpcode : uint8_t {
  kRunSequence = 1,
  kEraseSector = 2,
  kCopySector = 3,
  kChecksums = 4,
  // The second keyboard's screen slots.
  kShowSequence = 5,
  kHideScreen = 6,
  kBeginScreenUpdate = 7,
  kEndScreenUpdate = 8,
};
constexpr uint8_t kMemoryCommandRegister = 0xA0, kMemoryReadRegister = 0xA2, kNameTextRegister = 0x34;
constexpr uint32_t kSectorUploadSize = 546, kShortWriteSize = 42, kShortWriteData = 32;
constexpr uint32_t kLargeWriteSize = 84, kLargeWriteData = 75;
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
// The first keyboard counts the week from Monday and takes the whole year,
// the second from Sunday and the year modulo 100.
enum class ClockStyle { MondayFirst, SundayFirst };
ClockRecord ClockRecordOf(const tm* local, ClockStyle style = ClockStyle::MondayFirst);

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
  // The same in the long packet, up to 75 bytes.
  bool WriteLargeBytes(uint8_t sector, uint8_t offset, const uint8_t* data, uint64_t n);
  // A screen slot's command (opcodes 5 to 8): the slot in byte 14, the
  // sequence's address (opcode 5) in bytes 2 and 3.
  bool ScreenSlotCommand(uint8_t opcode, uint8_t slot, const cAddress& address = cAddress(0, 0));
  // A read of sector 0 through 0xA2, never suspended: whether the display
  // answers at all.
  bool IsAnswering();
  bool RunSequence(const cAddress& address);
  // Upload into sector 1, erase the target, copy sector 1 into it.
  bool WriteSector(uint8_t sector, const uint8_t data[512]);
  // Uploads the sector-0 image and runs the sequence at the address.
  bool ShowScreen(const cAddress& address);
  bool SetNameText(cNarrow text);
  bool SetClock(ClockStyle style = ClockStyle::MondayFirst);

 private:
  bool Register(uint32_t function, uint8_t reg, uint8_t data[16]);
  bool HotWrite(uint8_t* packet, uint32_t size);
  bool Write(uint32_t packetSize, uint32_t dataLimit, uint8_t sector, uint8_t offset, const uint8_t* data, uint64_t n);
  bool Send(uint32_t function, void* record);

  orn::IDisplayDevice* m_device;
  const cMemoryMgr* m_memory;
};

}  // namespace qk
