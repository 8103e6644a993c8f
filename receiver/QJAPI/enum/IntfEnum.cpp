// CIntfEnum, CHIDEnum and CXPPEnum: walking a class's interfaces, opening HID
// interfaces and sorting their collections, all through the device port.
#include <windows.h>
#include <dbt.h>

#include <vector>

#include "DevPort.h"
#include "EngineLog.h"
#include "Enumerator.h"
#include "XppChannel.h"

namespace qj {

namespace {
constexpr wchar_t kWindowClass[] = L"CIntfEnumNotifWnd";
constexpr wchar_t kOpenSuffix[] = L"\\QJAPI";
}  // namespace

CIntfEnum::CIntfEnum() {
  enumerateRequest_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  stop_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  interfaceThread_ = StartLibraryThread(InterfaceThread, this, &interfaceThreadId_);
}

CIntfEnum::~CIntfEnum() {
  StopInterfaceThread();
  DestroyWindowIfOwned();
}

void CIntfEnum::StopInterfaceThread() {
  if (stop_) SetEvent(stop_);
}

void CIntfEnum::ReleaseWindow(HINSTANCE module) {
  if (window_ && GetCurrentThreadId() != windowThread_) {
    // Another thread's window cannot be destroyed from here: it keeps no
    // procedure of the library.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
    window_ = nullptr;
  }
  DestroyWindowIfOwned();
  UnregisterClassW(kWindowClass, module);
}

void CIntfEnum::DestroyWindowIfOwned() {
  if (window_ && GetCurrentThreadId() == windowThread_) {
    DestroyWindow(window_);
    window_ = nullptr;
  }
}

DWORD WINAPI CIntfEnum::InterfaceThread(LPVOID p) {
  auto* self = static_cast<CIntfEnum*>(p);
  HANDLE list[2] = {self->stop_, self->enumerateRequest_};
  for (;;) {
    const DWORD w = WaitForMultipleObjects(2, list, FALSE, INFINITE);
    if (w == WAIT_OBJECT_0) return 0;
    if (w != WAIT_OBJECT_0 + 1) {
      LogFatal(L"Interface Enumerator died unexpectedly, cannot enumerate anymore. Last error [%d]",
               static_cast<int>(GetLastError()));
      return 1;
    }
    if (const auto wait = DevPort()->pCMP_WaitNoPendingInstallEvents) wait(30000);
    self->Enumerate();
  }
}

LRESULT CALLBACK CIntfEnum::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CIntfEnum*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self) {
    if (message == WM_DEVICECHANGE && lParam) {
      const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
      if ((wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEQUERYREMOVEFAILED) &&
          header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE)
        SetEvent(self->enumerateRequest_);
      if ((wParam == DBT_DEVICEQUERYREMOVE || wParam == DBT_DEVICEREMOVEPENDING || wParam == DBT_DEVICEREMOVECOMPLETE) &&
          header->dbch_devicetype == DBT_DEVTYP_HANDLE)
        self->OnHandleRemoved(reinterpret_cast<const DEV_BROADCAST_HANDLE*>(lParam)->dbch_handle);
    } else if (message == kDeviceGoneMessage) {
      self->OnHandleRemoved(reinterpret_cast<HANDLE>(wParam));
    } else if (message == WM_TIMER && wParam != 0) {
      self->OnTimer(wParam);
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

BOOL CIntfEnum::LoadSetupApi(HINSTANCE module) {
  if (module && !window_) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = module;
    wc.lpszClassName = kWindowClass;
    RegisterClassW(&wc);
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, kWindowClass, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              module, nullptr);
    if (window_) {
      windowThread_ = GetCurrentThreadId();
      SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
      ShowWindow(window_, SW_HIDE);
    }
  }
  const tDevPort* p = DevPort();
  return p->pSetupDiGetClassDevsW && p->pSetupDiGetDeviceInterfaceDetailW && p->pSetupDiGetDeviceRegistryPropertyW &&
         p->pSetupDiEnumDeviceInterfaces && p->pSetupDiDestroyDeviceInfoList && p->pSetupDiEnumDeviceInfo &&
         p->pSetupDiOpenDeviceInterfaceRegKey;
}

HDEVNOTIFY CIntfEnum::RegisterInterfaceNotification(const GUID& guid) {
  DEV_BROADCAST_DEVICEINTERFACE_W filter = {};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  filter.dbcc_classguid = guid;
  const auto reg = DevPort()->pRegisterDeviceNotificationW;
  return reg && window_ ? reg(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE) : nullptr;
}

HDEVNOTIFY CIntfEnum::RegisterHandleNotification(HANDLE file) {
  DEV_BROADCAST_HANDLE filter = {};
  filter.dbch_size = sizeof filter;
  filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
  filter.dbch_handle = file;
  const auto reg = DevPort()->pRegisterDeviceNotificationW;
  return reg && window_ ? reg(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE) : nullptr;
}

void CIntfEnum::OnHandleRemoved(HANDLE file) {
  if (file) CloseHandle(file);
}

BOOL CIntfEnum::EnumerateClass(const GUID& guid, LPVOID context) {
  const tDevPort* p = DevPort();
  HDEVINFO set = p->pSetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return FALSE;
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA data = {};
    data.cbSize = sizeof data;
    if (!p->pSetupDiEnumDeviceInterfaces(set, nullptr, &guid, index, &data)) break;
    DWORD size = 0;
    p->pSetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) size = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    auto* detail = static_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_W>(calloc(1, size));
    if (!detail) break;
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA info = {};
    info.cbSize = sizeof info;
    bool more = true;
    if (p->pSetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, &info))
      more = OnInterface(set, &info, detail, context) != FALSE;
    free(detail);
    if (!more) break;
  }
  p->pSetupDiDestroyDeviceInfoList(set);
  return TRUE;
}

// ---------------------------------------------------------------------------

BOOL CHIDEnum::LoadHidDll(HINSTANCE module) {
  const tDevPort* p = DevPort();
  const bool bound = p->pHidP_GetSpecificButtonCaps && p->pHidP_GetLinkCollectionNodes && p->pHidP_GetUsages &&
                     p->pHidP_SetUsages && p->pHidP_UnsetUsages && p->pHidP_GetUsagesEx &&
                     p->pHidP_TranslateUsagesToI8042ScanCodes && p->pHidP_GetUsageValue && p->pHidP_GetCaps &&
                     p->pHidP_GetButtonCaps && p->pHidP_GetValueCaps && p->pHidD_GetHidGuid &&
                     p->pHidD_GetPreparsedData && p->pHidD_FreePreparsedData && p->pHidD_GetAttributes &&
                     p->pHidD_GetSerialNumberString && p->pHidD_GetIndexedString;
  if (!bound) return FALSE;
  p->pHidD_GetHidGuid(&hidGuid_);
  return LoadSetupApi(module);
}

BOOL CHIDEnum::OnInterface(HDEVINFO, PSP_DEVINFO_DATA info, PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, LPVOID context) {
  const tDevPort* p = DevPort();
  const std::wstring path = std::wstring(detail->DevicePath) + kOpenSuffix;
  HANDLE file = p->pCreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
      // Held exclusively by another program: skipped without a word.
    } else if (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND || error == ERROR_DEVICE_NOT_CONNECTED) {
      LogVerbose(L"Device '%ls' removed.", detail->DevicePath);
    } else {
      LogError(L"Unable to open '%ls'. Reason[%d]", detail->DevicePath, static_cast<int>(error));
    }
    return TRUE;
  }
  HIDD_ATTRIBUTES attributes = {};
  attributes.Size = sizeof attributes;
  if (!p->pHidD_GetAttributes(file, &attributes) ||
      !OnHidDevice(info->DevInst, file, detail->DevicePath, attributes, context))
    CloseHandle(file);
  return TRUE;
}

BOOL CXPPEnum::OnHidDevice(DEVINST node, HANDLE file, const wchar_t* path, const HIDD_ATTRIBUTES& attributes,
                           LPVOID context) {
  const tDevPort* p = DevPort();
  PHIDP_PREPARSED_DATA preparsed = nullptr;
  if (!p->pHidD_GetPreparsedData(file, &preparsed)) return FALSE;
  HIDP_CAPS caps = {};
  BOOL kept = FALSE;
  if (p->pHidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS) {
    if (caps.UsagePage == 0xFF00 && (caps.Usage == 1 || caps.Usage == 2))
      kept = OnXppCollection(node, file, path, attributes, preparsed, caps, context);
    else if (caps.UsagePage == 0xFFB0 && caps.Usage == 1)
      kept = OnUpdateModeDevice(node, file, path, attributes, preparsed, caps, context);
  }
  p->pHidD_FreePreparsedData(preparsed);
  return kept;
}

}  // namespace qj
