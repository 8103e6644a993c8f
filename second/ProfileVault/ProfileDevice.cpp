// The device access layer: requests of the memory manager as register
// reads and writes, long writes and driver functions of the mouse.
#include "ProfileDevice.h"

#include <cstring>

namespace {

// The all-ones handle stands for "no device": it is tested before a request goes to the mouse, and
// m_displayId holds it until a display is found.
constexpr QD_DUID kNone = static_cast<QD_DUID>(-1);

// The 48-byte transfer request of register accesses and long writes.
struct tTransfer {
  // With eight-byte pointers the fields add up to 8+4+4+8+8+4+12 = 48 without padding, and each
  // request states that same 48 here.
  ULONGLONG size;
  // 0 for a register access, 1 for a long write; a long write leaves the address 0 and sets the
  // tail to all ones.
  ULONG kind;
  ULONG address;
  ULONGLONG length;
  // Borrowed for the duration of the call. A register read puts its answer here, over whatever the
  // caller had placed in it.
  BYTE* data;
  ULONG tail;
  BYTE reserved[12];
};
static_assert(sizeof(tTransfer) == 48);

// Compares plain ASCII ranges, so the result does not depend on the locale.
bool IsSerialChar(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// Fills all 11 bytes of `serial` and always leaves it zero-terminated. The copy takes 64 bytes
// whatever the name's length, so `raw` must have that many readable.
void SerialFromRawName(const char* raw, char serial[11]) {
  char name[65] = {};
  memcpy(name, raw, 64);
  const size_t n = strlen(name);
  memset(serial, 0, 11);
  bool ok = true;
  if (strncmp(name, "SN:", 3) == 0) {
    // The receiver's form: the four pairs of digits after the separators,
    // which must all be there.
    static const int kAt[8] = {8, 9, 11, 12, 14, 15, 17, 18};
    // Index 18 is the last one read, so 19 characters are the least. "SN:xxxxx12-34-56-78" gives
    // "12345678".
    ok = n > 18;
    for (int i = 0; ok && i < 8; ++i) {
      serial[i] = name[kAt[i]];
      ok = IsSerialChar(serial[i]);
    }
  } else if (name[12] == 0) {
    // The USB form names files and shared objects as the others do: eight
    // letters or digits.
    ok = n >= 8;
    for (size_t i = 0; ok && i < 8; ++i) ok = IsSerialChar(name[i]);
    if (ok) memcpy(serial, name, 8);
  } else {
    // At most ten characters are taken, which leaves serial[10] as the terminator; a name of fewer
    // than eight falls through to the zeros.
    const size_t length = n < 10 ? n : 10;
    ok = length >= 8;
    for (size_t i = 0; ok && i < length; ++i) ok = IsSerialChar(name[i]);
    if (ok) memcpy(serial, name, length);
  }
  // The receiver branch may have stored some characters before it met a bad one, so the whole
  // buffer is cleared before the fallback goes in.
  if (!ok) {
    memset(serial, 0, 11);
    memcpy(serial, "00000000", 8);
  }
}

// Lensa09 is the default: a model not listed here gets that layout and a profile button. Only
// 0x1000086 has neither family flag, which selects the older layout; 0x100009D is Lensa09 without
// the button.
tDeviceFamily FamilyOfModel(ULONG model) {
  tDeviceFamily f;
  f.IsMarbeck = model == 0x10000AA || model == 0x10000AB;
  f.IsLensa09 = model != 0x1000086 && !f.IsMarbeck;
  f.HasProfileButton = model != 0x100009D && model != 0x10000AA && model != 0x10000AB;
  return f;
}

// The driver client library is bound once per process, at the first device
// object; a missing library leaves every request failing.
CProfileDevice::CProfileDevice(QD_DUID duid) : m_duid(duid) {
  // Must come before FindDisplay, which already calls the driver. A failure of either is not
  // reported here; it shows in the requests that follow.
  DrvApi_Load();
  FindDisplay();
}

void CProfileDevice::Retarget(QD_DUID duid) {
  m_duid = duid;
  // FindDisplay returns at once while a display is known, so without this reset the LEDs of the
  // previous mouse would go on being addressed.
  m_displayId = kNone;
  FindDisplay();
}

void CProfileDevice::FindDisplay() {
  if (m_displayId != kNone) return;
  ULONG count = 0;
  if (PQD_GetDeviceCount(&count) != QD_SUCCESS || count == 0) return;
  QD_POSITION pos = 0;
  // The walk ends on a failing status or on position -1, whichever comes first; a device whose
  // information cannot be read is passed over.
  for (QD_STATUS s = PQD_GetFirstDevicePosition(&pos); s == QD_SUCCESS && pos != static_cast<QD_POSITION>(-1);
       s = PQD_GetNextDevicePosition(&pos)) {
    QD_DEVICEINFO info = {};
    info.Size = QD_DEVICEINFO_SIZE_BASE;
    if (PQD_GetDeviceInfo(pos, &info) != QD_SUCCESS) continue;
    // A mouse's display is a device of its own, of type 4 with the mouse as parent. The first
    // match is taken.
    if (info.DeviceType == 4 && info.ParentDevice == m_duid) {
      m_displayId = info.DUID;
      return;
    }
  }
}

int CProfileDevice::Failed(QD_STATUS status, int failure) {
  return status == QD_DEVICE_NOT_CONNECTED ? PMM_DEVICE_OFFLINE : failure;
}

int CProfileDevice::DeviceInfo(QD_DEVICEINFO* info) {
  memset(info, 0, sizeof *info);
  info->Size = QD_DEVICEINFO_SIZE_BASE;
  info->DUID = m_duid;
  // Position -1 together with a filled DUID asks for that device directly, without a walk. The
  // status does not pass through Failed, so a disconnected mouse gives this error too.
  return PQD_GetDeviceInfo(static_cast<QD_POSITION>(-1), info) == QD_SUCCESS ? 0 : PD_ERROR_GET_DEVICE_INFO_FAILED;
}

int CProfileDevice::GetDeviceType(bool* isLensa09, bool* isMarbeck, bool* hasProfileButton) {
  if (m_duid == kNone) return PD_ERROR_INVALID_DUID;
  QD_DEVICEINFO info;
  // The three results are written only once the information is there; on an error the caller's
  // values stay as they were.
  if (const int error = DeviceInfo(&info)) return error;
  const tDeviceFamily f = FamilyOfModel(info.Model);
  *isLensa09 = f.IsLensa09;
  *isMarbeck = f.IsMarbeck;
  *hasProfileButton = f.HasProfileButton;
  return 0;
}

int CProfileDevice::GetSerial(char serial[11]) {
  if (m_duid == kNone) return PD_ERROR_INVALID_DUID;
  QD_DEVICEINFO info;
  if (const int error = DeviceInfo(&info)) return error;
  // A name without a usable serial is not an error: the caller gets "00000000" and 0.
  SerialFromRawName(info.sName, serial);
  return 0;
}

// Returns the raw driver status, so that each caller can pair it with its own error code through
// Failed.
QD_STATUS CProfileDevice::Register(QD_DEVICE_FUNCTION function, int address, BYTE* data, ULONGLONG length) {
  tTransfer request = {48, 0, static_cast<ULONG>(address), length, data, 0, {}};
  return PQD_DeviceControl(m_duid, function, &request);
}

int CProfileDevice::Ping(QD_DUID duid) {
  // Another device than the object's own can be asked, so the request is built here and not by
  // Register, which is tied to m_duid.
  const QD_DUID target = duid == kNone ? m_duid : duid;
  if (target == kNone) return PD_ERROR_INVALID_DUID;
  BYTE data[3] = {};
  tTransfer request = {48, 0, 0x00, sizeof data, data, 0, {}};
  // Any failure counts as offline here, not just QD_DEVICE_NOT_CONNECTED.
  return PQD_DeviceControl(target, QD_GET_REGISTER, &request) == QD_SUCCESS ? 0 : PMM_DEVICE_OFFLINE;
}

int CProfileDevice::ReadSector(int sector, int wordOffset, BYTE* buffer, int length) {
  if (!buffer || length <= 0) return PD_ERROR_INVALID_BUFFER;
  // The offset counts 16-bit words, the length bytes: offset 250 allows 12 bytes (500 + 12 = 512)
  // and no more. With a length of at least 1 this also keeps the offset at 255 or less, so it fits
  // the request's single byte.
  if (wordOffset * 2 + length > 512) return PD_ERROR_DATA_CROSSES_SECTOR_BOUNDARY;
  if (m_duid == kNone) return PD_ERROR_INVALID_DUID;
  // Each pass reads 16 bytes, which are 8 words. Offset 8 with length 40 reads at words 8, 16 and
  // 24 and copies 16, 16 and 8 bytes. After an error the buffer keeps the blocks already read.
  for (int done = 0; done < length; done += 16, wordOffset += 8) {
    // Sector and offset go in through the buffer that the answer then overwrites, so it is set up
    // anew for each block.
    BYTE data[16] = {static_cast<BYTE>(sector), static_cast<BYTE>(wordOffset)};
    const QD_STATUS status = Register(QD_GET_REGISTER, 0xA2, data, sizeof data);
    if (status != QD_SUCCESS) return Failed(status, PD_ERROR_GET_REGISTER_READ_OPERATION_FAILED);
    memcpy(buffer + done, data, length - done < 16 ? length - done : 16);
  }
  return 0;
}

int CProfileDevice::WriteSector(int sector, int wordOffset, const BYTE* data, int length) {
  if (!data || length <= 0) return PD_ERROR_INVALID_BUFFER;
  if (wordOffset * 2 + length > 512) return PD_ERROR_DATA_CROSSES_SECTOR_BOUNDARY;
  if (m_duid == kNone) return PD_ERROR_INVALID_DUID;
  // The length is stored high byte first: 300 becomes 0x01, 0x2C. It counts the data alone, while
  // the transfer's own length adds these nine bytes.
  const BYTE header[9] = {0x01, static_cast<BYTE>(sector), static_cast<BYTE>(wordOffset), 0, 0,
                          static_cast<BYTE>(length >> 8), static_cast<BYTE>(length), 0, 0};
  memcpy(m_transfer, header, sizeof header);
  // The check above limits the data to 512 bytes, so header and data fit m_transfer. That buffer
  // belongs to the object, so two writes through one object must not overlap.
  memcpy(m_transfer + 9, data, length);
  QD_STATUS status = QD_SUCCESS;
  // A failed write is tried up to three times, but a mouse that is gone ends the attempts at once.
  // The last status decides the error.
  for (int attempt = 0; attempt < 3; ++attempt) {
    tTransfer request = {48, 1, 0, static_cast<ULONGLONG>(length) + 9, m_transfer, 0xFFFFFFFF, {}};
    status = PQD_DeviceControl(m_duid, QD_HOT_WRITE, &request);
    if (status == QD_SUCCESS) return 0;
    if (status == QD_DEVICE_NOT_CONNECTED) break;
  }
  return Failed(status, PD_ERROR_HOT_WRITE_FAILED);
}

int CProfileDevice::EraseSector(int sector) {
  if (m_duid == kNone) return PD_ERROR_INVALID_DUID;
  // Register 0xA0 takes its command in byte 0: 0x02 erases the sector in byte 6, and 0x04 in
  // CalculateCrcs starts the checksums.
  BYTE data[16] = {0x02, 0, 0, 0, 0, 0, static_cast<BYTE>(sector), 0, 0, 0, 0x01};
  const QD_STATUS status = Register(QD_SET_REGISTER, 0xA0, data, sizeof data);
  return status == QD_SUCCESS ? 0 : Failed(status, PD_ERROR_SET_REGISTER_ERASE_OPERATION_FAILED);
}

int CProfileDevice::CalculateCrcs(int entry, int first, int last) {
  if (m_duid == kNone) return PD_ERROR_INVALID_DUID;
  // No checksum comes back from this call: 0 means only that the register write succeeded.
  BYTE data[16] = {0x04, 0, static_cast<BYTE>(first), static_cast<BYTE>(last), 0, 0, 0, static_cast<BYTE>(entry)};
  const QD_STATUS status = Register(QD_SET_REGISTER, 0xA0, data, sizeof data);
  return status == QD_SUCCESS ? 0 : Failed(status, PD_ERROR_CALCULATE_CRC_FAILED);
}

int CProfileDevice::ActivateProfile(int type, int a, int b) {
  if (m_duid == kNone) return PD_ERROR_INVALID_DUID;
  // The bytes are passed on unchecked. They have the form that GetActiveProfile and GetBootProfile
  // read back from the same register.
  BYTE data[3] = {static_cast<BYTE>(type), static_cast<BYTE>(a), static_cast<BYTE>(b)};
  const QD_STATUS status = Register(QD_SET_REGISTER, 0x0F, data, sizeof data);
  return status == QD_SUCCESS ? 0 : Failed(status, PD_ERROR_ACTIVATE_FAILED);
}

int CProfileDevice::GetActiveProfile(bool* ramActive) {
  if (m_duid == kNone) return PD_ERROR_INVALID_DUID;
  // The first byte selects the answer: 1 asks for the active profile, 0 in GetBootProfile for the
  // boot profile.
  BYTE data[3] = {1, 0, 0};
  const QD_STATUS status = Register(QD_GET_REGISTER, 0x0F, data, sizeof data);
  if (status != QD_SUCCESS) return Failed(status, PD_ERROR_GET_REGISTER_FAILED);
  *ramActive = data[0] == 1 && data[1] == 0 && data[2] == 0;
  return 0;
}

int CProfileDevice::GetBootProfile(bool* isSlot, int* slot) {
  if (m_duid == kNone) return PD_ERROR_INVALID_DUID;
  BYTE data[3] = {};
  const QD_STATUS status = Register(QD_GET_REGISTER, 0x0F, data, sizeof data);
  if (status != QD_SUCCESS) return Failed(status, PD_ERROR_GET_REGISTER_FAILED);
  *isSlot = data[0] == 0;
  // For a boot profile that is not a slot `slot` stays untouched, so the caller must look at
  // `isSlot` first.
  if (*isSlot) *slot = data[1];
  return 0;
}

int CProfileDevice::GetDpiShort(BYTE* value) {
  if (m_duid == kNone) return PD_ERROR_INVALID_DUID;
  // The read length picks the form of register 0x63: three bytes here, sixteen in GetDpiLong.
  BYTE data[3] = {};
  const QD_STATUS status = Register(QD_GET_REGISTER, 0x63, data, sizeof data);
  if (status != QD_SUCCESS) return Failed(status, PD_ERROR_GET_REGISTER_FAILED);
  *value = data[0];
  return 0;
}

int CProfileDevice::GetDpiLong(BYTE* b0, BYTE* b1, BYTE* b2, BYTE* b3, BYTE* index) {
  if (m_duid == kNone) return PD_ERROR_INVALID_DUID;
  BYTE data[16] = {};
  const QD_STATUS status = Register(QD_GET_REGISTER, 0x63, data, sizeof data);
  if (status != QD_SUCCESS) return Failed(status, PD_ERROR_GET_REGISTER_FAILED);
  *b0 = data[0];
  *b1 = data[1];
  *b2 = data[2];
  *b3 = data[3];
  *index = data[6];
  return 0;
}

int CProfileDevice::SetScaling(bool isLensa09, bool isMarbeck, int count, const int* entries, int index,
                               int increaseButtons, int decreaseButtons) {
  if (m_duid == kNone) return PD_ERROR_INVALID_DUID;
  // With entries the driver gets a resolution list and the buttons that step through it; without
  // any, a single resolution is set instead.
  if (count > 0) {
    // 35 values of 4 bytes make the 140 in front. The x values start at 1 and the y values at 17,
    // so pairs {3200, 1600} and {3200, 3200} put 3200, 3200 at 1 and 2 and 1600, 3200 at 17 and
    // 18.
    ULONG list[35] = {140};
    const int n = count < 16 ? count : 16;
    for (int i = 0; i < n; ++i) {
      list[1 + i] = static_cast<ULONG>(entries[2 * i]);
      list[17 + i] = static_cast<ULONG>(entries[2 * i + 1]);
    }
    list[33] = static_cast<ULONG>(count);
    list[34] = static_cast<ULONG>(index);
    QD_STATUS status = PQD_DeviceControl(m_duid, QD_SET_MOUSE_RESOLUTION_LIST, list);
    if (status != QD_SUCCESS) return Failed(status, PD_ERROR_QD_SET_MOUSE_RESOLUTION_LIST_FAILED);
    // The driver takes one button for each direction, so the highest one in the mask wins: 0x28
    // has bits 3 and 5 and gives 6. An empty mask gives 0.
    auto highest = [](int mask) {
      int n = 0;
      for (int bit = 0; bit < 32; ++bit)
        if (mask & (1 << bit)) n = bit + 1;
      return n;
    };
    ULONG buttons[3] = {12, static_cast<ULONG>(highest(increaseButtons)), static_cast<ULONG>(highest(decreaseButtons))};
    status = PQD_DeviceControl(m_duid, QD_SET_MOUSE_RESOLUTION_BUTTONS, buttons);
    return status == QD_SUCCESS ? 0 : Failed(status, PD_ERROR_SET_MOUSE_RESOLUTION_BUTTONS_FAILED);
  }
  // 5700 and 3200 are also the highest resolutions the profile builder allows for these families.
  ULONG reset[4] = {16, isLensa09 || isMarbeck ? 5700u : 3200u, 0, 0};
  const QD_STATUS status = PQD_DeviceControl(m_duid, QD_SET_MOUSE_RESOLUTION, reset);
  return status == QD_SUCCESS ? 0 : Failed(status, PD_ERROR_QD_SET_MOUSE_RESOLUTION_FAILED);
}

int CProfileDevice::SetLeds(int pattern, int familyBit, const BYTE* colour) {
  if (m_duid == kNone) return PD_ERROR_INVALID_DUID;
  // Looks again when no display was found earlier, as the display may have appeared since the
  // object was made.
  FindDisplay();
  if (m_displayId == kNone) return PD_ERROR_INVALID_DUID;
  // Each LED has four bits of the value, with 1 for off and 2 for on, moved up by `familyBit`.
  // With bit 0, LED 1 on is 0x20.
  auto code = [&](int led, bool on) { return static_cast<ULONG>(on ? 2 : 1) << (4 * led + familyBit); };
  auto send = [&](ULONG control, ULONG value, int failure) {
    ULONG record[4] = {16, control, value, 0};
    const QD_STATUS status = PQD_DeviceControl(m_displayId, QD_SET_DISPLAY_CONTROL, record);
    return status == QD_SUCCESS ? 0 : Failed(status, failure);
  };
  // LEDs that are to be dark go off before the colour changes, so the new colour is set with only
  // the wanted ones left. Pattern 5 with bit 0 sends 0x10 first, for LED 1.
  if (colour && pattern != 255) {
    ULONG off = 0;
    for (int led = 0; led < 3; ++led)
      if (!(pattern & (1 << led))) off |= code(led, false);
    if (const int error = send(4, off, PD_ERROR_SET_LED_PATTERN_FAILED)) return error;
  }
  if (colour) {
    // Red ends up in the lowest byte: {0x12, 0x34, 0x56} becomes 0x563412.
    const ULONG rgb = colour[0] | (static_cast<ULONG>(colour[1]) << 8) | (static_cast<ULONG>(colour[2]) << 16);
    if (const int error = send(6, rgb, PD_ERROR_SET_LED_COLOR_FAILED)) return error;
  }
  // 255 means that the pattern stays as it is, so a call can change the colour alone.
  if (pattern == 255) return 0;
  ULONG value = 0;
  // All three LEDs are given a state, lit or dark: pattern 3 with bit 0 sends 0x122.
  for (int led = 0; led < 3; ++led) value |= code(led, (pattern & (1 << led)) != 0);
  return send(4, value, PD_ERROR_SET_LED_PATTERN_FAILED);
}
