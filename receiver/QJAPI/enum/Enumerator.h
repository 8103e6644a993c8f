// Interface enumeration and the device map: the chain CIntfEnum (a thread
// that walks a device class on request, the setup-API binding, the hidden
// window) -> CHIDEnum (the HID binding, opening interfaces) -> CXPPEnum
// (sorting by usage page) -> CEnumerator (the product table, receivers, the
// device map, the settings of the exports). Devices are reached only
// through the device port.
#pragma once

#include <windows.h>
#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Device.h"
#include "Singleton.h"

namespace qj {

class CIntfEnum {
 public:
  CIntfEnum();
  virtual ~CIntfEnum();

  virtual BOOL OnInterface(HDEVINFO set, PSP_DEVINFO_DATA info, PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, LPVOID context) {
    return TRUE;
  }
  virtual void OnHandleRemoved(HANDLE file);
  virtual void Enumerate() {}

  BOOL LoadSetupApi(HINSTANCE module);
  HDEVNOTIFY RegisterInterfaceNotification(const GUID& guid);
  HDEVNOTIFY RegisterHandleNotification(HANDLE file);
  BOOL EnumerateClass(const GUID& guid, LPVOID context);
  // Asks the interface enumerator thread for a pass.
  void RequestEnumeration() { SetEvent(enumerateRequest_); }
  HWND Window() const { return window_; }
  DWORD InterfaceThreadId() const { return interfaceThreadId_; }

 protected:
  // The window's messages (WM_DEVICECHANGE, the read threads' removal
  // message, the scan retry timers).
  virtual void OnTimer(UINT_PTR id) {}
  void StopInterfaceThread();
  void DestroyWindowIfOwned();
  // At unload: the window destroyed on its own thread, else left to
  // DefWindowProc; the class unregistered.
  void ReleaseWindow(HINSTANCE module);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static DWORD WINAPI InterfaceThread(LPVOID self);

  HWND window_ = nullptr;
  DWORD windowThread_ = 0;
  HANDLE enumerateRequest_ = nullptr;
  HANDLE stop_ = nullptr;
  HANDLE interfaceThread_ = nullptr;
  DWORD interfaceThreadId_ = 0;
};

class CHIDEnum : public CIntfEnum {
 public:
  BOOL LoadHidDll(HINSTANCE module);
  BOOL OnInterface(HDEVINFO set, PSP_DEVINFO_DATA info, PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail,
                   LPVOID context) override;
  // 0: the handle is closed; 1: an object keeps it.
  virtual BOOL OnHidDevice(DEVINST node, HANDLE file, const wchar_t* path, const HIDD_ATTRIBUTES& attributes,
                           LPVOID context) {
    return FALSE;
  }

 protected:
  GUID hidGuid_ = {};
};

class CXPPEnum : public CHIDEnum {
 public:
  BOOL OnHidDevice(DEVINST node, HANDLE file, const wchar_t* path, const HIDD_ATTRIBUTES& attributes,
                   LPVOID context) override;
  virtual BOOL OnXppCollection(DEVINST node, HANDLE file, const wchar_t* path, const HIDD_ATTRIBUTES& attributes,
                               PHIDP_PREPARSED_DATA preparsed, const HIDP_CAPS& caps, LPVOID context) {
    return FALSE;
  }
  virtual BOOL OnUpdateModeDevice(DEVINST node, HANDLE file, const wchar_t* path, const HIDD_ATTRIBUTES& attributes,
                                  PHIDP_PREPARSED_DATA preparsed, const HIDP_CAPS& caps, LPVOID context) {
    return FALSE;
  }
};

// A row of the product table.
struct ProductRow {
  USHORT productId;
  int kind;
  ULONG mask;
};
constexpr int kKindUnsupported = 7;
constexpr int kKindUpdateMode = 8;
// The fifteen rows, in their order.
const ProductRow* ProductTable(size_t* count);

class CEnumerator : public CXPPEnum, public Singleton<CEnumerator> {
 public:
  using Singleton<CEnumerator>::Get;
  // At unload (FreeLibrary), once the worker has ended: stops what adds
  // devices and every device's threads, and lets the window go.
  static void Shutdown(HINSTANCE module);
  // At unload, when every thread ended by itself: deletes the device
  // objects without removal events (their handles and registrations close).
  static void DeleteDevices();

  BOOL Start(HINSTANCE module);
  void Enumerate() override;
  BOOL EnumerateHid(LPVOID context) { return EnumerateClass(hidGuid_, context); }
  BOOL OnInterface(HDEVINFO set, PSP_DEVINFO_DATA info, PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail,
                   LPVOID context) override;
  void OnHandleRemoved(HANDLE file) override;
  BOOL OnHidDevice(DEVINST node, HANDLE file, const wchar_t* path, const HIDD_ATTRIBUTES& attributes,
                   LPVOID context) override;
  BOOL OnXppCollection(DEVINST node, HANDLE file, const wchar_t* path, const HIDD_ATTRIBUTES& attributes,
                       PHIDP_PREPARSED_DATA preparsed, const HIDP_CAPS& caps, LPVOID context) override;
  BOOL OnUpdateModeDevice(DEVINST node, HANDLE file, const wchar_t* path, const HIDD_ATTRIBUTES& attributes,
                          PHIDP_PREPARSED_DATA preparsed, const HIDP_CAPS& caps, LPVOID context) override;

  // The device map.
  BOOL AddDevice(CDevice* device, BYTE kindByte);
  CDevice* Acquire(QJ_HANDLE handle);
  void Release(CDevice* device);
  QJ_HANDLE FindHandle(LONG_PTR key, ULONG_PTR value);
  BOOL CopyInfo(QJ_HANDLE handle, QJ_DEVICE_INFO* info);
  void ListHandles(std::vector<QJ_HANDLE>* list);
  BOOL RemoveDevice(QJ_HANDLE handle);
  void RemoveChildren(QJ_HANDLE handle);
  void PurgeEmpty();
  void Notify(QJ_EVENT event, QJ_HANDLE handle, uint64_t parameter);

  void ScanStarted(LONG count);
  void ScanArrived();
  BYTE ReadReportId(PHIDP_PREPARSED_DATA preparsed, const HIDP_CAPS& caps);
  static ProductRow LookupProduct(USHORT productId);

  // The settings of the exports.
  std::wstring language = L"enu";
  std::atomic<bool> updaterDisabled{false}, checkRequested{false}, started{false}, complete{false};
  std::atomic<ULONG> activityInterval{0};
  // The device under update, whose removal is held back while it is set.
  void HoldForUpdate(QJ_HANDLE handle);
  // Forgets the device under update; TRUE when its removal was held back.
  bool ReleaseUpdateDevice();

  // Starts the outside updater: with a product word for a product, else its
  // configuration; FALSE when nothing started.
  BOOL LaunchUpdater(const wchar_t* productWord, const wchar_t* firmwareVersion);

 protected:
  void OnTimer(UINT_PTR id) override;

 private:
  friend class Singleton<CEnumerator>;
  CEnumerator();
  static DWORD WINAPI EnumeratorThread(LPVOID self);

  // Under the map lock: whether a device whose Parent is the handle is in
  // the map (their handles added to the list, when given).
  bool HasChildLocked(QJ_HANDLE handle, std::vector<QJ_HANDLE>* children);

  std::map<QJ_HANDLE, CDevice*> map_;
  CRITICAL_SECTION mapLock_;
  // Woken whenever a removal has deleted its device.
  CONDITION_VARIABLE removed_;
  std::mutex updateLock_;
  QJ_HANDLE updateDevice_ = 0;
  bool updateRemoved_ = false;
  ULONG sequence_ = 0;
  std::atomic<LONG> awaited_{0};
  HANDLE allScansDone_ = nullptr;
  HANDLE stop_ = nullptr;  // the unload's, for the enumerator thread
  std::atomic<DWORD> enumeratorThreadId_{0};
  HANDLE enumeratorThread_ = nullptr;
  HDEVNOTIFY hidRegistration_ = nullptr;
};

// Looks for "/name" options in a command line as QJ_Initialize does: in a
// lower-cased copy of at most 79 characters; the value is taken from the
// line itself, up to the next blank or, when quoted, to the closing quote.
// FALSE when the option is absent or its value is not taken.
bool FindCommandOption(const wchar_t* commandLine, const wchar_t* name, std::wstring* value);

}  // namespace qj
