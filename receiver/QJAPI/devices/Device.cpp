/*
 * Keeps one information record per device, converts firmware versions between text, register bytes
 * and a struct, swaps reports with a receiver in update mode and passes events to the client.
 * Writes to the record go through Edit and reads through GetInfo, so both hold the record's lock.
 * A device announces itself in Start, and Remove reports the removal just for a device that was
 * started. Version records read from registers end in SetVersionTexts, which refreshes the stored
 * texts. The notifier logs an event and then calls the client, all under one lock.
 */
#include "Device.h"

#include <cwchar>

#include "DevPort.h"
#include "EngineLog.h"
#include "Enumerator.h"
#include "ReceiverProducts.h"

namespace qj {

namespace {
// The empty wide literal in front makes the joined string wide, so the family macros can be plain
// narrow literals.
constexpr wchar_t kReceiverCode[] = L"" QJ_FAMILY_RECEIVER;
constexpr wchar_t kMouseCode[] = L"" QJ_FAMILY_MOUSE;
constexpr wchar_t kKeyboardCode[] = L"" QJ_FAMILY_KEYBOARD;

bool MouseFamily(QJ_DEVICE_TYPE t) { return t == 1 || t == 5 || t == 7 || t == 8; }
bool KeyboardFamily(QJ_DEVICE_TYPE t) { return t == 2 || t == 3; }
}  // namespace

// All numbers are printed in hexadecimal: number 0x12, revision 3 and build 0x45 give
// "_012_003_00045" after the prefix. A default record gives "UNK_000_000_00000".
std::wstring FwVersion::Text() const {
  wchar_t s[64];
  swprintf(s, 64, L"%ls_%03x_%03x_%05x", prefix, number, revision, build);
  return s;
}

std::wstring FwVersion::BootText() const {
  wchar_t s[32];
  swprintf(s, 32, L"BL_%03x_%03x", blNumber, blRevision);
  return s;
}

// Reads the format that Text writes, with two optional boot loader numbers behind it.
// "ABC_012_003_00045" gives number 0x12, revision 3, build 0x45 and zero for both boot loader
// fields. Null gives the default record, for which Empty is true.
FwVersion FwVersion::Parse(const wchar_t* text) {
  FwVersion v;
  if (!text) return v;
  std::wstring s = text;
  size_t at = s.find(L'_');
  // Without an underscore the position is npos, so the whole text becomes the prefix and the loop
  // below is skipped.
  const std::wstring first = s.substr(0, at);
  // A longer first part is cut to three characters. wcsncpy writes no terminator in that case,
  // hence the next line.
  wcsncpy(v.prefix, first.c_str(), 3);
  v.prefix[3] = L'\0';
  v.kind = FamilyKindOf(v.prefix);
  unsigned long numbers[5] = {};
  int count = 0;
  while (at != std::wstring::npos && count < 5) {
    const size_t next = s.find(L'_', at + 1);
    const std::wstring piece = s.substr(at + 1, next == std::wstring::npos ? std::wstring::npos : next - at - 1);
    // An empty piece ends the parse and leaves the remaining numbers zero: "ABC_012__5" yields
    // just number 0x12.
    if (piece.empty()) break;
    numbers[count++] = wcstoul(piece.c_str(), nullptr, 16);
    at = next;
  }
  v.number = static_cast<BYTE>(numbers[0]);
  v.revision = static_cast<BYTE>(numbers[1]);
  v.build = static_cast<USHORT>(numbers[2]);
  v.blNumber = static_cast<USHORT>(numbers[3]);
  v.blRevision = static_cast<USHORT>(numbers[4]);
  return v;
}

const wchar_t* FirmwarePrefixOf(QJ_DEVICE_TYPE type) {
  if (type == kTypeReceiver) return kReceiverCode;
  if (MouseFamily(type)) return kMouseCode;
  if (KeyboardFamily(type)) return kKeyboardCode;
  return L"UNK";
}

ULONG FamilyKindOf(const wchar_t* prefix) {
  if (!prefix) return 0;
  if (wcscmp(prefix, kReceiverCode) == 0) return 0x10000;
  if (wcscmp(prefix, kMouseCode) == 0) return 0x20000;
  if (wcscmp(prefix, kKeyboardCode) == 0) return 0x30000;
  return 0;
}

// Types 2 and 3 share a firmware family code but have different product words, so they are told
// apart here.
const wchar_t* ProductWordOf(QJ_DEVICE_TYPE type) {
  if (type == kTypeReceiver) return L"rcv";
  if (MouseFamily(type)) return L"mse";
  if (type == 2) return L"kbd";
  if (type == 3) return L"nmp";
  return L"dev";
}

const wchar_t* WirelessStatusText(QJ_WIRELESS_STATUS status) {
  switch (status) {
    case 0: return L"Active";
    case 1: return L"Link Loss";
    case 2: return L"DFU Mode";
    case 3: return L"Idle";
    case 4: return L"Scanning";
    default: return L"";
  }
}

// The first byte of each request selects the parameter, 1 to 4, and the answer comes back in the
// same buffer from its second byte on. Failure of the first read gives an empty record and stores
// no texts; failure of a later one just leaves its fields zero.
FwVersion ReadRegisterFirmware(CDevice* device, QJ_DEVICE_TYPE type) {
  // A byte of 0xFF counts as no value. A number read as 0xFF thus becomes 0, which makes the
  // record Empty.
  const auto byte = [](BYTE b) -> BYTE { return b == 0xFF ? 0 : b; };
  const auto word = [](const BYTE* b) -> USHORT {
    // The high byte comes first: {2, 0x01, 0x2C} gives 0x012C.
    const USHORT w = static_cast<USHORT>(b[1] * 256 + b[2]);
    return w == 0xFFFF ? 0 : w;
  };
  FwVersion v;
  BYTE a[3] = {1, 0, 0};
  if (device->GetRegister(0xF1, 3, a, nullptr) != QJ_SUCCESS) return FwVersion();
  v.number = byte(a[1]);
  v.revision = byte(a[2]);
  BYTE b[3] = {2, 0, 0};
  if (device->GetRegister(0xF1, 3, b, nullptr) == QJ_SUCCESS) v.build = word(b);
  BYTE c[3] = {3, 0, 0};
  if (device->GetRegister(0xF1, 3, c, nullptr) == QJ_SUCCESS) v.hwRevision = word(c);
  BYTE d[3] = {4, 0, 0};
  if (device->GetRegister(0xF1, 3, d, nullptr) == QJ_SUCCESS) {
    v.blNumber = byte(d[1]);
    v.blRevision = byte(d[2]);
  }
  wcsncpy(v.prefix, FirmwarePrefixOf(type), 3);
  v.prefix[3] = L'\0';
  v.kind = FamilyKindOf(v.prefix);
  device->SetVersionTexts(v);
  return v;
}

// ---------------------------------------------------------------------------

CDevice::CDevice(CEnumerator* owner) : owner_(owner) {
  InitializeCriticalSection(&infoLock_);
  memset(&info_, 0, sizeof info_);
  // Both texts start in a form that Parse turns into an Empty version, which is how a link-up
  // recognises that no firmware version is known yet.
  const std::wstring empty = FwVersion().Text();
  SetText(info_.FW, empty);
  SetText(info_.NextFW, empty);
}

CDevice::~CDevice() { DeleteCriticalSection(&infoLock_); }

// Text that doesn't fit is cut to QJ_TEXT_UNITS - 1 characters, and the field is terminated in
// either case.
void CDevice::SetText(wchar_t (&field)[QJ_TEXT_UNITS], const std::wstring& text) {
  wcsncpy(field, text.c_str(), QJ_TEXT_UNITS - 1);
  field[QJ_TEXT_UNITS - 1] = L'\0';
}

BOOL CDevice::Start() {
  LogVerbose(L"CDevice: Start entry!!");
  // The arrival goes out before started_ is set. A wireless device's LinkEvent sends nothing until
  // then, so its status events can't overtake the arrival.
  owner_->Notify(QJ_EVENT_DEVICE_ARRIVAL, handle_, static_cast<uint64_t>(GetInfo().Parent));
  started_ = true;
  return TRUE;
}

void CDevice::Remove() {
  // A second call, or a call for a device that never started, sends no removal event.
  if (!started_) return;
  started_ = false;
  owner_->Notify(QJ_EVENT_DEVICE_REMOVAL, handle_, static_cast<uint64_t>(static_cast<int64_t>(GetInfo().DevType)));
}

// Returns a copy taken under the lock. Two calls can see different states, so take one copy when
// several fields must agree.
QJ_DEVICE_INFO CDevice::GetInfo() {
  QJ_DEVICE_INFO copy;
  Edit([&](QJ_DEVICE_INFO& i) { copy = i; });
  return copy;
}

QJ_DFU_STATE CDevice::GetDFUStatus() { return GetInfo().DFUStatus; }

void CDevice::SetDFUStatus(QJ_DFU_STATE state) {
  Edit([&](QJ_DEVICE_INFO& i) { i.DFUStatus = state; });
}

// Returns whether the text differed from the stored one; null counts as empty text. Comparing and
// storing share one lock, so no other writer comes between them.
bool CDevice::SetNextFW(const wchar_t* text) {
  bool changed = false;
  Edit([&](QJ_DEVICE_INFO& i) {
    changed = wcsncmp(i.NextFW, text ? text : L"", QJ_TEXT_UNITS) != 0;
    SetText(i.NextFW, text ? text : L"");
  });
  return changed;
}

void CDevice::SetVersionTexts(const FwVersion& version) {
  // A failed or empty read must not overwrite texts that are already known.
  if (version.Empty()) return;
  const std::wstring fw = version.Text(), boot = version.BootText();
  Edit([&](QJ_DEVICE_INFO& i) {
    if (fw != i.FW) SetText(i.FW, fw);
    if (boot != i.Bootloader) SetText(i.Bootloader, boot);
  });
}

const wchar_t* CDevice::GetFirmwarePrefix() { return FirmwarePrefixOf(GetInfo().DevType); }
const wchar_t* CDevice::GetProductWord() { return ProductWordOf(GetInfo().DevType); }

// ---------------------------------------------------------------------------

CHidDevice::CHidDevice(CEnumerator* owner, DEVINST node) : CDevice(owner), node_(node) {
  // The counter is shared by all objects and never goes down, so a receiver that returns as a new
  // object gets a new number in its name.
  static std::atomic<int> counter{0};
  const int number = ++counter;
  Edit([&](QJ_DEVICE_INFO& i) {
    i.DevType = kTypeUpdateMode;
    i.RadioType = 4;
    i.Battery = 1;
    i.RadioStatus = 3;
    wchar_t name[QJ_TEXT_UNITS];
    swprintf(name, QJ_TEXT_UNITS, L"Quenmark receiver [%d] (DFU mode)", number);
    SetText(i.Name, name);
  });
}

CHidDevice::~CHidDevice() {
  if (registration_) DevPort()->pUnregisterDeviceNotification(registration_);
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  if (event_) CloseHandle(event_);
}

// Key kMatchFileHandle compares the open file handle, key 0 the device node. A value of zero
// matches nothing.
bool CHidDevice::Matches(LONG_PTR key, ULONG_PTR value) {
  if (value == 0) return false;
  if (key == kMatchFileHandle) return reinterpret_cast<HANDLE>(value) == file_;
  return key == 0 && value == node_;
}

// The object takes over the file handle and the notification registration, and its destructor
// releases both. Vendor 0x1234 with product 0x5678 gives model 0x12345678.
void CHidDevice::Fill(USHORT vendorId, USHORT productId, const wchar_t* path, HANDLE file, HDEVNOTIFY registration,
                      USHORT outLength, USHORT inLength, BYTE reportId) {
  Edit([&](QJ_DEVICE_INFO& i) { i.ModelID = (static_cast<uint32_t>(vendorId) << 16) | productId; });
  wcsncpy(path_, path, MAX_PATH - 1);
  file_ = file;
  registration_ = registration;
  event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  outLength_ = outLength;
  inLength_ = inLength;
  reportId_ = reportId;
}

// The timeout applies to the write and to the read separately, so a call can take about twice that
// long. Reports longer than kUpdatePacketBytes are refused, because the caller's buffers hold no
// more.
bool CHidDevice::Exchange(const BYTE* request, BYTE* answer, DWORD timeoutMs) {
  if (file_ == INVALID_HANDLE_VALUE || !event_ || outLength_ > kUpdatePacketBytes || inLength_ > kUpdatePacketBytes)
    return false;
  const tDevPort* port = DevPort();
  auto transfer = [&](bool write, BYTE* data, DWORD length) {
    ResetEvent(event_);
    OVERLAPPED ov = {};
    ov.hEvent = event_;
    DWORD done = 0;
    BOOL ok = write ? port->pWriteFile(file_, data, length, &done, &ov) : port->pReadFile(file_, data, length, &done, &ov);
    if (!ok && GetLastError() == ERROR_IO_PENDING) {
      if (WaitForSingleObject(event_, timeoutMs) != WAIT_OBJECT_0) {
        port->pCancelIo(file_);
        // Cancelling only asks for the end of the transfer. This call blocks until it has really
        // ended, since the system may still write to ov and the data buffer, and ov is gone once
        // the lambda returns.
        port->pGetOverlappedResult(file_, &ov, &done, TRUE);
        return false;
      }
      ok = port->pGetOverlappedResult(file_, &ov, &done, FALSE);
    }
    return ok != FALSE;
  };
  // The shared lambda takes a writable pointer, so the constant request is copied first.
  std::basic_string<BYTE> out(request, request + outLength_);
  return transfer(true, out.data(), outLength_) && transfer(false, answer, inLength_);
}

// ---------------------------------------------------------------------------

CEventNotifier::CEventNotifier() { InitializeCriticalSection(&lock_); }

// Notify holds this lock during the callback, so Set or Clear from another thread returns after a
// running callback has finished. The client's own thread can call them from inside the callback,
// as a critical section lets its owner enter again.
void CEventNotifier::Set(QJ_EVENT_CALLBACK callback, uint64_t context) {
  EnterCriticalSection(&lock_);
  callback_ = callback;
  context_ = context;
  LeaveCriticalSection(&lock_);
}

void CEventNotifier::Clear() { Set(nullptr, 0); }

void CEventNotifier::Notify(QJ_EVENT event, QJ_HANDLE handle, uint64_t parameter) {
  if (!callback_) return;
  EnterCriticalSection(&lock_);
  const unsigned h = static_cast<unsigned>(handle), p = static_cast<unsigned>(parameter);
  if (event > QJ_EVENT_PAIRING_STATUS) {
    LogVerbose(L"UNKNOWN EVENT %d - Device:0x%X - Param:0x%X", static_cast<int>(event), h, p);
  } else if (event == QJ_EVENT_DEVICE_ARRIVAL) {
    QJ_DEVICE_INFO info = {}, parent = {};
    CEnumerator& e = CEnumerator::Get();
    if (!e.CopyInfo(handle, &info)) {
      LogInfo(L"Failed to get device info (hDev:0x%X).", h);
    } else if (info.DevType != kTypeReceiver && info.DevType != kTypeUpdateMode && !e.CopyInfo(info.Parent, &parent)) {
      LogVerbose(L"Failed to get parent info (hRcv:0x%X).", static_cast<unsigned>(info.Parent));
    }
    LogVerbose(L"ARRIVAL : %ls(0x%X-%ls) - Receiver:0x%X-%ls", info.Name, h, info.SN, static_cast<unsigned>(info.Parent),
               parent.SN);
  } else if (event == QJ_EVENT_DEVICE_REMOVAL) {
    LogVerbose(L"REMOVAL : 0x%X", h);
  } else if (event == QJ_EVENT_WIRELESS_STATUS) {
    LogVerbose(L"WIRELESS STATUS : 0x%X - %ls (%d)", h, WirelessStatusText(static_cast<int>(parameter)),
               static_cast<int>(parameter));
  } else {
    LogVerbose(L"EVENT %ls - Device:0x%X - Param:0x%X", QJ_EventToString(event), h, p);
  }
  // Read again under the lock, because Clear may have run since the first test.
  if (QJ_EVENT_CALLBACK callback = callback_) callback(context_, handle, event, parameter);
  LeaveCriticalSection(&lock_);
}

}  // namespace qj
