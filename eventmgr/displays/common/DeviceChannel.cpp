/*
 * Turns display operations into driver calls. Register carries 16-byte commands and reads,
 * HotWrite carries framed packets, and both end in Send, the one place that talks to the device.
 * While the suspend flag is set, the public operations except IsAnswering report success without
 * sending, so true does not prove that the keyboard received anything. The larger operations, such
 * as WriteSector and ShowScreen, are sequences of these transfers and stop at the first failure.
 */
#include "DeviceChannel.h"

#include <cstring>

#include "DeviceFamily.h"
#include "HotWriteBlock.h"
#include "MemoryModel.h"
#include "QdFunctions.h"
#include "RegisterRequest.h"

namespace qk {

namespace {

// One flag for the library, shared by all channels in it.
bool g_suspended = false;

}  // namespace

void SuspendDeviceIO() { g_suspended = true; }
void ResumeDeviceIO() { g_suspended = false; }
bool IsDeviceIOSuspended() { return g_suspended; }

ClockRecord ClockRecordOf(const tm* t, ClockStyle style) {
  ClockRecord r;
  if (!t) return r;
  const bool sunday = style == ClockStyle::SundayFirst;
  // tm counts years from 1900: 125 gives 2025, or 25 for the second keyboard.
  r.year = sunday ? (t->tm_year + 1900) % 100 : t->tm_year + 1900;
  r.month = t->tm_mon;
  r.day = t->tm_mday;
  // tm_wday has Sunday as 0. Counted from Monday, Sunday becomes (0 + 6) % 7 = 6 and Monday (1 +
  // 6) % 7 = 0.
  r.weekday = sunday ? t->tm_wday : (t->tm_wday + 6) % 7;
  r.hour = t->tm_hour;
  r.minute = t->tm_min;
  r.second = t->tm_sec;
  return r;
}

void MemoryCommand(uint8_t out[16], uint8_t opcode, cAddress source, cAddress target, uint16_t length) {
  memset(out, 0, 16);
  out[0] = opcode;
  out[2] = source.sector;
  out[3] = source.offset;
  out[6] = target.sector;
  out[7] = target.offset;
  // The length goes high byte first: 512 is 0x02, 0x00.
  out[10] = static_cast<uint8_t>(length >> 8);
  out[11] = static_cast<uint8_t>(length);
}

bool cLCDDeviceChannel::Send(uint32_t function, void* record) {
  return m_device && m_device->DisplayDeviceControl(function, record) == 0;
}

// The 16 bytes work both ways: a read takes its address from the first two and finds the answer in
// the same buffer.
bool cLCDDeviceChannel::Register(uint32_t function, uint8_t reg, uint8_t data[16]) {
  tRegisterRequest request = {};
  request.ulSize = sizeof request;
  request.bRegister = reg;
  request.ulDataLength = 16;
  request.Data = reinterpret_cast<ULONGLONG>(data);
  return Send(function, &request);
}

bool cLCDDeviceChannel::HotWrite(uint8_t* packet, uint32_t size) {
  tHotWriteRecord record = {};
  record.ulSize = sizeof record;
  // The callers' packets are local arrays and the record holds only a pointer, so the call must
  // not return while the transfer still reads them.
  record.ulFlags = HOT_BLOCK_UNTIL_COMPLETE;
  record.ullDataSize = size;
  record.Data = reinterpret_cast<ULONGLONG>(packet);
  record.ulTimeOut = kHotWriteTimeOutMs;
  return Send(QD_HOT_WRITE, &record);
}

bool cLCDDeviceChannel::ReadSectorChecksums(uint8_t sector, uint8_t offset, uint8_t out[64]) {
  // `out` stays unwritten here although the result is true, so a caller must not take it for
  // checksums while suspended.
  if (g_suspended) return true;
  uint8_t command[16];
  MemoryCommand(command, kChecksums, cAddress(0, 0), cAddress(sector, offset), 0);
  if (!Register(QD_SET_REGISTER, kMemoryCommandRegister, command)) return false;
  for (int i = 0; i < 4; ++i) {
    // The offset advances by 8 for each 16 bytes read: from offset 0 the four reads start at 0, 8,
    // 16 and 24.
    uint8_t read[16] = {sector, static_cast<uint8_t>(offset + 8 * i)};
    if (!Register(QD_GET_REGISTER, kMemoryReadRegister, read)) return false;
    memcpy(out + 16 * i, read, 16);
  }
  return true;
}

bool cLCDDeviceChannel::UploadSector(uint8_t sector, const uint8_t data[512]) {
  if (g_suspended) return true;
  if (!m_device) return false;
  // Bytes 5 and 6 are the length, 512, and the data begins at byte 9. The packet's last 25 bytes
  // stay zero.
  uint8_t packet[kSectorUploadSize] = {1, sector, 0, 0, 0, 0x02, 0x00};
  memcpy(packet + 9, data, 512);
  return HotWrite(packet, sizeof packet);
}

bool cLCDDeviceChannel::Write(uint32_t size, uint32_t limit, uint8_t sector, uint8_t offset, const uint8_t* data,
                              uint64_t n) {
  if (g_suspended) return true;
  // The length field would name bytes the packet cannot carry.
  if (n > limit || (n && !data)) return false;
  // The buffer has the size of the long packet; a short write sends just its first 42 bytes. The
  // limits fit behind the 9-byte header: 9 + 32 = 41 of 42, and 9 + 75 = 84 of 84.
  uint8_t packet[kLargeWriteSize] = {1, sector, offset, 0, 0, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  if (n) memcpy(packet + 9, data, static_cast<size_t>(n));
  return HotWrite(packet, size);
}

bool cLCDDeviceChannel::WriteBytes(uint8_t sector, uint8_t offset, const uint8_t* data, uint64_t n) {
  return Write(kShortWriteSize, kShortWriteData, sector, offset, data, n);
}

bool cLCDDeviceChannel::WriteLargeBytes(uint8_t sector, uint8_t offset, const uint8_t* data, uint64_t n) {
  return Write(kLargeWriteSize, kLargeWriteData, sector, offset, data, n);
}

bool cLCDDeviceChannel::ScreenSlotCommand(uint8_t opcode, uint8_t slot, const cAddress& address) {
  if (g_suspended) return true;
  uint8_t command[16] = {opcode};
  if (opcode == kShowSequence) {
    command[2] = address.sector;
    command[3] = address.offset;
  }
  command[14] = slot;
  return Register(QD_SET_REGISTER, kMemoryCommandRegister, command);
}

bool cLCDDeviceChannel::IsAnswering() {
  uint8_t read[16] = {0, 0};
  return Register(QD_GET_REGISTER, kMemoryReadRegister, read);
}

bool cLCDDeviceChannel::RunSequence(const cAddress& address) {
  if (g_suspended) return true;
  uint8_t command[16];
  MemoryCommand(command, kRunSequence, address, cAddress(0, 0), 0);
  return Register(QD_SET_REGISTER, kMemoryCommandRegister, command);
}

bool cLCDDeviceChannel::WriteSector(uint8_t sector, const uint8_t data[512]) {
  if (g_suspended) return true;
  // Sector 1 is the staging area, so its contents are lost with each call. The target is erased
  // only after the upload succeeded; a failed upload leaves it as it was.
  if (!UploadSector(1, data)) return false;
  uint8_t command[16];
  MemoryCommand(command, kEraseSector, cAddress(0, 0), cAddress(sector, 0), 0);
  if (!Register(QD_SET_REGISTER, kMemoryCommandRegister, command)) return false;
  MemoryCommand(command, kCopySector, cAddress(1, 0), cAddress(sector, 0), 512);
  return Register(QD_SET_REGISTER, kMemoryCommandRegister, command);
}

bool cLCDDeviceChannel::ShowScreen(const cAddress& address) {
  if (g_suspended) return true;
  uint8_t image[512];
  if (!m_memory || !m_memory->CopySectorImage(0, image)) return false;
  // The image has to be in place before the sequence runs, so a failed upload runs nothing.
  return UploadSector(0, image) && RunSequence(address);
}

bool cLCDDeviceChannel::SetNameText(cNarrow text) {
  if (g_suspended) return true;
  uint8_t data[16] = {};
  // Two leading bytes leave room for 14 characters. "ABC" is sent as 4, 1, 'A', 'B', 'C', the
  // count including the byte 1; an empty text sends 16 zeros.
  const size_t n = text.size() < 14 ? text.size() : 14;
  if (n) {
    data[0] = static_cast<uint8_t>(n + 1);
    data[1] = 1;
    memcpy(data + 2, text.data(), n);
  }
  return Register(QD_SET_REGISTER, kNameTextRegister, data);
}

bool cLCDDeviceChannel::SetClock(ClockStyle style) {
  if (g_suspended) return true;
  const time_t now = time(nullptr);
  tm local = {};
  // A local time that cannot be found still sends a record, the one of an unknown time.
  ClockRecord record = ClockRecordOf(localtime_s(&local, &now) == 0 ? &local : nullptr, style);
  return Send(QD_SET_DISPLAY_TIME, &record);
}

}  // namespace qk
