// The exported functions. Each looks its device up in the map and holds a
// reference while it works.
#include <cwchar>
#include <string>

#include "DfuController.h"
#include "EngineLog.h"
#include "Enumerator.h"
#include "QJAPI.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

using namespace qj;

namespace {

constexpr uint32_t kMajor = 2, kMinor = 0, kBuild = 31;

// A reference on a device for the scope.
class DeviceRef {
 public:
  explicit DeviceRef(QJ_HANDLE handle) : device_(CEnumerator::Get().Acquire(handle)) {}
  ~DeviceRef() { CEnumerator::Get().Release(device_); }
  DeviceRef(const DeviceRef&) = delete;
  DeviceRef& operator=(const DeviceRef&) = delete;
  CDevice* operator->() const { return device_; }
  explicit operator bool() const { return device_ != nullptr; }

 private:
  CDevice* device_;
};

const wchar_t* YesNo(uint32_t flag) { return flag ? L"Yes" : L"NO"; }

}  // namespace

extern "C" {

QJSTATUS QJ_Initialize(QJ_EVENT_CALLBACK callback, uint64_t context, const wchar_t* commandLine) {
  CEnumerator& e = CEnumerator::Get();
  if (e.started) return QJ_NOT_SUPPORTED;
  LogInfo(L"Quenmark Loaded DLL: %d.%d.%d", kMajor, kMinor, kBuild);
  CEventNotifier::Get().Set(callback, context);
  std::wstring value;
  if (FindCommandOption(commandLine, L"/lang:", &value)) e.language = value;
  if (FindCommandOption(commandLine, L"/disableupdater", &value)) e.updaterDisabled = true;
  e.Start(reinterpret_cast<HINSTANCE>(&__ImageBase));
  return QJ_SUCCESS;
}

QJSTATUS QJ_GetQJAPIVersion(uint32_t* major, uint32_t* minor, uint32_t* build) {
  if (!major || !minor || !build) return QJ_INVALID_PARAM;
  *major = kMajor;
  *minor = kMinor;
  *build = kBuild;
  return QJ_SUCCESS;
}

QJSTATUS QJ_GetDeviceInfo(QJ_HANDLE device, QJ_DEVICE_INFO* info) {
  if (!info) return QJ_INVALID_PARAM;
  if (device == -1) {
    *info = {};
    info->Parent = -1;
    info->RadioType = 4;
    wcscpy(info->Name, L"Generic Receiver");
    info->RadioStatus = 3;
    info->Flags = 6;
    info->DFUStatus = 1;
    info->Battery = 1;
    return QJ_SUCCESS;
  }
  return CEnumerator::Get().CopyInfo(device, info) ? QJ_SUCCESS : QJ_DEVICE_ERROR;
}

QJSTATUS QJ_OpenReceiver(QJ_HANDLE receiver, uint32_t seconds) {
  if (CDFUController::Get().IsBusy()) return QJ_DFU_IN_PROGRESS;
  DeviceRef device(receiver);
  if (!device) return QJ_INVALID_HANDLE;
  return device->OpenLock(seconds);
}

QJSTATUS QJ_DisconnectDevice(QJ_HANDLE handle, const wchar_t* reason) {
  LogInfo(L"QJ_DisconnectDevice( 0x%X, %ls ).", static_cast<unsigned>(handle), reason ? reason : L"No Reason");
  if (CDFUController::Get().IsBusy()) {
    LogError(L"Unpair a device while DFU is in progress.");
    return QJ_DFU_IN_PROGRESS;
  }
  DeviceRef device(handle);
  if (!device) {
    LogError(L"Unpair invalid device handle.");
    return QJ_INVALID_HANDLE;
  }
  const QJSTATUS status = device->Unpair();
  const QJ_DEVICE_INFO info = device->GetInfo();
  if (status == QJ_SUCCESS)
    LogInfo(L"Device [%ls - %ls] successfully unpaired.", info.Name, info.SN);
  else
    LogInfo(L"Device [%ls - %ls] did not unpair as requested. Status [%ls].", info.Name, info.SN,
            QJ_ErrorToString(status));
  return status;
}

QJSTATUS QJ_MoveDevice(QJ_HANDLE device, QJ_HANDLE receiver) {
  if (CDFUController::Get().IsBusy()) return QJ_DFU_IN_PROGRESS;
  const QJSTATUS status = QJ_DisconnectDevice(device, nullptr);
  if (status != QJ_SUCCESS) return status;
  return QJ_OpenReceiver(receiver, 30);
}

QJSTATUS QJ_ScanActivity(uint32_t intervalMs) {
  if (intervalMs != 0 && CDFUController::Get().IsBusy()) return QJ_DFU_IN_PROGRESS;
  if (intervalMs >= 1 && intervalMs <= 99) return QJ_INVALID_PARAM;
  CEnumerator& e = CEnumerator::Get();
  e.activityInterval = intervalMs;
  std::vector<QJ_HANDLE> handles;
  e.ListHandles(&handles);
  for (QJ_HANDLE h : handles) {
    DeviceRef device(h);
    if (device) device->SetActivityPolling(intervalMs);
  }
  return QJ_SUCCESS;
}

QJSTATUS QJ_DFUAction(QJ_HANDLE handle, QJ_DFU_ACTION action, uint32_t argument) {
  CDFUController& controller = CDFUController::Get();
  if (action == 4 || action == 5) {
    controller.SetRule(action == 4 ? 2 : 1);
    if (CEnumerator::Get().complete) controller.ReCheck();
    return QJ_SUCCESS;
  }
  QJ_DEVICE_INFO info;
  if (QJ_GetDeviceInfo(handle, &info) != QJ_SUCCESS) return QJ_INVALID_HANDLE;
  LogInfo(L"DFU requested on [%ls - %ls] - Action ID [%d]", info.Name, info.SN, static_cast<int>(action));
  switch (action) {
    case 1: controller.SignalEvent(0); return QJ_SUCCESS;
    case 2: controller.SignalEvent(1); return QJ_SUCCESS;
    case 0:
      if (info.DevType == -1) return QJ_NOT_SUPPORTED;
      return controller.Start(handle, info.DevType == 4 ? 2 : info.DevType == 0 ? 1 : 0, argument, nullptr);
    case 3:
      if (info.DevType == -1) return QJ_NOT_SUPPORTED;
      return controller.Start(handle, info.DevType == 0 ? 4 : 3, argument, nullptr);
    default: return QJ_NOT_SUPPORTED;
  }
}

QJSTATUS QJ_ForceDFU(QJ_HANDLE handle, uint32_t silent, uint32_t forceOldest, const wchar_t* file, uint32_t forceCrash) {
  QJ_DEVICE_INFO info;
  if (QJ_GetDeviceInfo(handle, &info) != QJ_SUCCESS) return QJ_INVALID_HANDLE;
  wchar_t params[600];
  swprintf(params, 600, L"FW File [%ls], Silent?[%ls], ForceOldest?[%ls], ForceCrash?[%ls]", file ? file : L"",
           YesNo(silent), YesNo(forceOldest), YesNo(forceCrash));
  LogInfo(L"Forced DFU requested on [%ls - %ls] - params [%ls]", info.Name, info.SN, params);
  CDFUController& controller = CDFUController::Get();
  if (forceOldest) return controller.Start(handle, 7, silent, nullptr);
  std::wstring path;
  if (forceCrash) {
    const FwVersion version = FwVersion::Parse(info.FW);
    wchar_t crash[MAX_PATH + 40];
    swprintf(crash, MAX_PATH + 40, info.DevType == 0 ? L"%ls\\%ls_%03x_CRASHME.hex" : L"%ls\\%ls_%03x_CRASHME.bin",
             controller.FirmwareFolder().c_str(), version.prefix, version.number);
    path = crash;
  } else if (file) {
    path = file;
  } else {
    return QJ_NOT_SUPPORTED;
  }
  const bool receiver = info.DevType == 0 || info.DevType == 4;
  return controller.Start(handle, receiver ? 6 : 5, silent, path.c_str());
}

QJSTATUS QJ_CheckForUpdatesNow(void) {
  CEnumerator& e = CEnumerator::Get();
  e.checkRequested = true;
  e.LaunchUpdater(L"quenmksw", nullptr);
  if (e.complete) CDFUController::Get().ReCheck();
  return QJ_SUCCESS;
}

QJSTATUS QJ_ConfigureUpdates(void) {
  return CEnumerator::Get().LaunchUpdater(nullptr, nullptr) ? QJ_SUCCESS : QJ_NOT_SUPPORTED;
}

QJSTATUS QJ_GetEngineLog(wchar_t* buffer, uint32_t* lengthBytes, uint16_t* percent) {
  if (!buffer || !lengthBytes || *lengthBytes == 0) return QJ_INVALID_PARAM;
  if (!percent) return QJ_NOT_SUPPORTED;
  DWORD length = *lengthBytes;
  USHORT left = 0;
  if (!CEngineLog::Get().ReadTail(buffer, &length, &left)) return QJ_NOT_SUPPORTED;
  *lengthBytes = length;
  *percent = left;
  return QJ_SUCCESS;
}

QJSTATUS QJ_GetDefaultReceiver(void) { return QJ_NOT_SUPPORTED; }
QJSTATUS QJ_GetDefaultWirelessDevice(void) { return QJ_NOT_SUPPORTED; }

uint32_t QJ_DevInfoToString(const QJ_DEVICE_INFO* info, wchar_t* out) {
  if (!info || !out) return 0;
  const int n = swprintf(out, 1024,
                         L"DevType [%d]\nParent [0X%x]\nRadioType [%d]\nModelID [0X%x]\nName [%ls]\nRadioStatus [%d]\nFlags "
                         L"[%d]\nSlider [%d]\nDFUStatus [%d]\nBattery [%d]\nSN [%ls]\nFW [%ls]\nNextFW [%ls]",
                         info->DevType, static_cast<unsigned>(info->Parent), info->RadioType, info->ModelID, info->Name,
                         info->RadioStatus, static_cast<int>(info->Flags), info->Slider, info->DFUStatus, info->Battery,
                         info->SN, info->FW, info->NextFW);
  return n < 0 ? 0 : static_cast<uint32_t>(n);
}

}  // extern "C"
