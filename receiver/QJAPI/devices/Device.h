// Device objects: the base of every receiver, receiver in update mode and
// paired device, the firmware version record their texts are made from, and
// the event notifier that calls the client.
#pragma once

#include <windows.h>
#include <cfgmgr32.h>

#include <atomic>
#include <string>

#include "QJAPI.h"
#include "Singleton.h"

namespace qj {

class CEnumerator;

// Device types and the kind byte of receivers' handles.
constexpr QJ_DEVICE_TYPE kTypeReceiver = 0;
constexpr QJ_DEVICE_TYPE kTypeUpdateMode = 4;
constexpr BYTE kReceiverKindByte = 0xFF;

// A boot loader's update packet: report id, command, address, size and 28
// data bytes, one HID report each way.
constexpr USHORT kUpdatePacketBytes = 33;

// Firmware version record.
struct FwVersion {
  wchar_t prefix[4] = L"UNK";
  BYTE number = 0, revision = 0;
  USHORT build = 0, hwRevision = 0, blNumber = 0, blRevision = 0;
  ULONG kind = 0;

  bool Empty() const { return number == 0; }
  std::wstring Text() const;      // "%s_%03x_%03x_%05x"
  std::wstring BootText() const;  // "BL_%03x_%03x"
  // Splits at "_": prefix, then up to five hexadecimal numbers.
  static FwVersion Parse(const wchar_t* text);
};

// The family code of a type's firmware ("UNK" for none) and its kind value;
// the product word of the updater.
const wchar_t* FirmwarePrefixOf(QJ_DEVICE_TYPE type);
ULONG FamilyKindOf(const wchar_t* prefix);
const wchar_t* ProductWordOf(QJ_DEVICE_TYPE type);

// Keys of Matches besides a receiver's handle: the file handle of a collection.
constexpr LONG_PTR kMatchFileHandle = -2;

class CDevice {
 public:
  explicit CDevice(CEnumerator* owner);
  virtual ~CDevice();

  virtual BOOL Start();
  // Stops whatever adds devices behind this one (a receiver's channel, whose
  // dispatch thread brings its paired devices in); the removal runs it
  // before it removes the children, so that none joins after them.
  virtual void StopAdding() {}
  virtual void Remove();
  virtual QJSTATUS GetRegister(BYTE address, ULONG length, BYTE* data, LONG* rawStatus) = 0;
  virtual QJSTATUS SetRegister(BYTE address, ULONG length, const BYTE* data, LONG* rawStatus) = 0;
  virtual bool Matches(LONG_PTR key, ULONG_PTR value) = 0;
  virtual FwVersion GetFirmwareVersion() = 0;
  virtual QJSTATUS OpenLock(ULONG seconds) { return QJ_NOT_SUPPORTED; }
  virtual QJSTATUS Unpair() { return QJ_NOT_SUPPORTED; }
  virtual void SetActivityPolling(ULONG intervalMs) {}

  QJ_DEVICE_INFO GetInfo();
  QJ_DFU_STATE GetDFUStatus();
  void SetDFUStatus(QJ_DFU_STATE state);
  bool SetNextFW(const wchar_t* text);
  void SetVersionTexts(const FwVersion& version);
  const wchar_t* GetFirmwarePrefix();
  const wchar_t* GetProductWord();

  QJ_HANDLE Handle() const { return handle_; }
  void SetHandle(QJ_HANDLE handle) { handle_ = handle; }
  bool IsStarted() const { return started_; }
  CEnumerator* Owner() const { return owner_; }

  std::atomic<LONG> refs{1};
  std::atomic<HANDLE> removalEvent{nullptr};
  bool recovery = false;
  // Set while an update carries an image to the device.
  std::atomic<bool> updating{false};

 protected:
  // Writes under the record's lock.
  template <class F>
  void Edit(F f) {
    EnterCriticalSection(&infoLock_);
    f(info_);
    LeaveCriticalSection(&infoLock_);
  }
  static void SetText(wchar_t (&field)[QJ_TEXT_UNITS], const std::wstring& text);

  bool started_ = false;
  CEnumerator* owner_;
  QJ_HANDLE handle_ = 0;

 private:
  CRITICAL_SECTION infoLock_;
  QJ_DEVICE_INFO info_;
};

// A receiver running its boot loader, reached as a plain HID device.
class CHidDevice : public CDevice {
 public:
  CHidDevice(CEnumerator* owner, DEVINST node);
  ~CHidDevice() override;

  QJSTATUS GetRegister(BYTE, ULONG, BYTE*, LONG*) override { return QJ_NOT_SUPPORTED; }
  QJSTATUS SetRegister(BYTE, ULONG, const BYTE*, LONG*) override { return QJ_NOT_SUPPORTED; }
  bool Matches(LONG_PTR key, ULONG_PTR value) override;
  FwVersion GetFirmwareVersion() override { return {}; }

  // Fills the object from its open interface.
  void Fill(USHORT vendorId, USHORT productId, const wchar_t* path, HANDLE file, HDEVNOTIFY registration,
            USHORT outLength, USHORT inLength, BYTE reportId);
  // One output report written and one input report read, each within the
  // timeout; request and answer hold kUpdatePacketBytes.
  bool Exchange(const BYTE* request, BYTE* answer, DWORD timeoutMs);

 private:
  DEVINST node_;
  wchar_t path_[MAX_PATH] = {};
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HDEVNOTIFY registration_ = nullptr;
  BYTE reportId_ = 0;
  HANDLE event_ = nullptr;
  USHORT outLength_ = 0, inLength_ = 0;
};

// Calls the client's callback, one call at a time.
class CEventNotifier : public Singleton<CEventNotifier> {
 public:
  void Set(QJ_EVENT_CALLBACK callback, uint64_t context);
  void Clear();
  void Notify(QJ_EVENT event, QJ_HANDLE handle, uint64_t parameter);

 private:
  friend class Singleton<CEventNotifier>;
  CEventNotifier();
  QJ_EVENT_CALLBACK callback_ = nullptr;
  uint64_t context_ = 0;
  CRITICAL_SECTION lock_;
};

// The firmware version of a device of protocol 1.0 (a receiver among them)
// from register 0xF1's four parameters, with the family code of its type;
// the texts are stored. Empty when the first read fails.
FwVersion ReadRegisterFirmware(CDevice* device, QJ_DEVICE_TYPE type);

// Texts of the interface's codes.
const wchar_t* WirelessStatusText(QJ_WIRELESS_STATUS status);

}  // namespace qj
