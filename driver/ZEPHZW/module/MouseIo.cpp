// The legacy driver's control device: the lazy open with the module's
// notification events and thread, the close, one synchronous request, the
// driver parameters and the conversion of the driver's status codes.
#include "ZephZw.h"

#include "DbgTrace.h"
#include "DevPort.h"
#include "DrvMainData.h"
#include "DrvShared.h"
#include "SynchMgr.h"
#include "WndWindow.h"

namespace {

constexpr char GLIDEMARK_DRIVER_NAME[] = "\\\\.\\TMOUKE";
constexpr DWORD GLIDEMARK_THREAD_STOP_MS = 5000;

// Opens and closes run one at a time (the section); a close takes the
// handle exclusively, so it waits for every request under way.
CRITICAL_SECTION g_openSection;
SRWLOCK g_handleLock = SRWLOCK_INIT;
struct SectionInit {
  SectionInit() { InitializeCriticalSection(&g_openSection); }
} g_sectionInit;

bool Valid(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }

void CheckMainProcess() { QD_ASSERT(g_pGbl == nullptr || g_pGbl->ulProcessType != PROCESS_CLIENT); }

// The request itself, with the handle held shared.
BOOL Send(ULONG n, void* pRecord, DWORD dwLength) {
  DWORD dwReturned = 0;
  const BOOL bOk = DevPort()->pDeviceIoControl(g_pZWMain->hDriver, GlidemarkIoctl(n), pRecord, dwLength, pRecord,
                                               dwLength, &dwReturned, nullptr);
  QD_TRACE("MouseIoDeviceControl - Status %d. BytesRet %d.\n", static_cast<int>(bOk), static_cast<int>(dwReturned));
  return bOk;
}

#pragma pack(push, 4)
struct EnableMessages {
  LONG lStatus;
  ULONG ulReserved;
  ULONGLONG hWindow;
  ULONG ulDeviceChangeMsg;
  ULONG ulZero1;
  ULONG ulFirstNotificationMsg;
  ULONG ulZero2;
  ULONGLONG hEvent;
};
static_assert(sizeof(EnableMessages) == 40);
struct ParamRecord {
  LONG lStatus;
  ULONG ulDevice;
  ULONG ulParam;
  ULONG ulValue;
};
static_assert(sizeof(ParamRecord) == 16);
struct DriverParamRecord {
  LONG lStatus;
  ULONG ulParam;
  ULONG ulValue;
};
static_assert(sizeof(DriverParamRecord) == 12);
#pragma pack(pop)

}  // namespace

BOOL MouseIoIsOpen() { return g_pZWMain != nullptr && Valid(g_pZWMain->hDriver); }

BOOL MouseIoOpenDriver() {
  CheckMainProcess();
  if (g_pZWMain == nullptr) return FALSE;
  if (MouseIoIsOpen()) return TRUE;
  EnterCriticalSection(&g_openSection);
  if (MouseIoIsOpen()) {
    LeaveCriticalSection(&g_openSection);
    return TRUE;
  }
  HANDLE h = DevPort()->pCreateFileA(GLIDEMARK_DRIVER_NAME, GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (!Valid(h)) {
    LeaveCriticalSection(&g_openSection);
    return FALSE;
  }
  AcquireSRWLockExclusive(&g_handleLock);
  g_pZWMain->hDriver = h;
  ReleaseSRWLockExclusive(&g_handleLock);
  // The driver's removal closes the handle (the window's removal branch),
  // so that the driver is opened again when it comes back.
  g_pZWMain->hDriverNotify = WndRegisterHandleChangeNotifications(g_pZWMain->hMainWindow, h);

  BOOL bResult = TRUE;
  g_pZWMain->hStopMseNotifThreadEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (g_pZWMain->hStopMseNotifThreadEvent == nullptr) {
    QD_ERROR("GlidemarkMainInit - Failed to create Glidemark notification EVENT. %d.\n",
             static_cast<int>(GetLastError()));
    bResult = FALSE;
  }
  if (bResult) {
    g_pZWMain->hGlidemarkNotificationEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (g_pZWMain->hGlidemarkNotificationEvent == nullptr) {
      QD_ERROR("GlidemarkMainInit - Failed to create the Stop Mouse notification thread EVENT. %d.\n",
               static_cast<int>(GetLastError()));
      bResult = FALSE;
    }
  }
  if (bResult) {
    g_pZWMain->hNotificationThread = CreateThread(nullptr, 0, GlidemarkNotificationThread, nullptr, 0, nullptr);
    if (g_pZWMain->hNotificationThread == nullptr) {
      QD_ERROR("GlidemarkMainInit - Failed to create Glidemark notification THREAD. %d.\n",
               static_cast<int>(GetLastError()));
      bResult = FALSE;
    }
  }
  if (bResult) {
    EnableMessages r = {};
    r.hWindow = static_cast<ULONGLONG>(static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(g_pZWMain->hMainWindow)));
    r.ulDeviceChangeMsg = GLIDEMARK_WM_DEVICE_CHANGE;
    r.ulFirstNotificationMsg = GLIDEMARK_WM_NOTIFICATION;
    r.hEvent = reinterpret_cast<ULONG_PTR>(g_pZWMain->hGlidemarkNotificationEvent);
    AcquireSRWLockShared(&g_handleLock);
    const BOOL bSent = Send(279, &r, sizeof r);
    ReleaseSRWLockShared(&g_handleLock);
    if (!bSent)
      QD_ERROR("MouseMainInit - QIOCTL_WMDENABLEMSG FAILED %d.\n", static_cast<int>(GetLastError()));
    else
      QD_ASSERT(r.lStatus == 0);
  }
  LeaveCriticalSection(&g_openSection);
  return bResult;
}

void MouseIoCloseDriver() {
  CheckMainProcess();
  if (g_pZWMain == nullptr) return;
  EnterCriticalSection(&g_openSection);
  if (g_pZWMain->hNotificationThread != nullptr) {
    const bool bSet = SetEvent(g_pZWMain->hStopMseNotifThreadEvent) != FALSE;
    if (!bSet || WaitForSingleObject(g_pZWMain->hNotificationThread, GLIDEMARK_THREAD_STOP_MS) != WAIT_OBJECT_0) {
      QD_TRACE("MouseIoCloseDriver called TerminateThread\n");
      TerminateThread(g_pZWMain->hNotificationThread, 0);
    }
    CleanUpHandle(&g_pZWMain->hNotificationThread);
  }
  CleanUpHandle(&g_pZWMain->hStopMseNotifThreadEvent);
  CleanUpHandle(&g_pZWMain->hGlidemarkNotificationEvent);
  // The class notification stays (MainExit ends it): a driver that comes
  // back, or a connect, must still bring a rescan.
  if (g_pZWMain->hDriverNotify != nullptr && (g_pMain == nullptr || !g_pMain->bClosing))
    WndUnregisterDeviceChangeNotifications(g_pZWMain->hDriverNotify);
  g_pZWMain->hDriverNotify = nullptr;
  AcquireSRWLockExclusive(&g_handleLock);
  if (Valid(g_pZWMain->hDriver)) CloseHandle(g_pZWMain->hDriver);
  g_pZWMain->hDriver = INVALID_HANDLE_VALUE;
  ReleaseSRWLockExclusive(&g_handleLock);
  LeaveCriticalSection(&g_openSection);
}

BOOL MouseIoDeviceControl(ULONG n, void* pRecord, DWORD dwLength) {
  CheckMainProcess();
  // A close between the open and the request leaves the handle invalid:
  // the next round opens again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!MouseIoOpenDriver()) return FALSE;
    AcquireSRWLockShared(&g_handleLock);
    if (MouseIoIsOpen()) {
      const BOOL bOk = Send(n, pRecord, dwLength);
      ReleaseSRWLockShared(&g_handleLock);
      return bOk;
    }
    ReleaseSRWLockShared(&g_handleLock);
  }
  return FALSE;
}

QD_STATUS GlidemarkStatusCodeToDllApiStatus(LONG lStatus) {
  QD_STATUS status;
  switch (lStatus) {
    case 0: status = QD_SUCCESS; break;
    case -1: status = QD_DEVICE_REMOVAL; break;
    case -2:
    case -22: status = QD_NOT_IMPLEMENTED; break;
    case -3:
    case -7:
    case -10: status = QD_INVALID_PARAMETER; break;
    case -12:
    case -13: status = QD_DEVICE_NOT_CAPABLE; break;
    case -37: status = QD_INVALID_HANDLE; break;
    default: status = QD_UNSUCCESSFULL; break;
  }
  QD_TRACE("GlidemarkStatusCodeToDllApiStatus - d%d (0x%X) -> 0x%08X.\n", static_cast<int>(lStatus),
           static_cast<unsigned>(lStatus), static_cast<unsigned>(status));
  return status;
}

QD_STATUS MouseIoCall(ULONG n, void* pRecord, DWORD dwLength) {
  if (!MouseIoDeviceControl(n, pRecord, dwLength)) return QD_IOCONTROL_ERROR;
  const LONG lStatus = *static_cast<const LONG*>(pRecord);
  return lStatus == 0 ? QD_SUCCESS : GlidemarkStatusCodeToDllApiStatus(lStatus);
}

QD_STATUS MouseIoGetParam(ULONG ulDevice, ULONG ulParam, ULONG* pValue) {
  ParamRecord r = {0, ulDevice, ulParam, 0};
  const QD_STATUS status = MouseIoCall(584, &r, sizeof r);
  if (status == QD_SUCCESS && pValue != nullptr) *pValue = r.ulValue;
  return status;
}

QD_STATUS MouseIoSetParam(ULONG ulDevice, ULONG ulParam, ULONG ulValue) {
  ParamRecord r = {0, ulDevice, ulParam, ulValue};
  const QD_STATUS status = MouseIoCall(585, &r, sizeof r);
  QD_TRACE("MouseIoSetParam - Dev:%d Fct:%d Val:%d -> 0x%X.\n", static_cast<int>(ulDevice), static_cast<int>(ulParam),
           static_cast<int>(ulValue), static_cast<unsigned>(status));
  return status;
}

QD_STATUS MouseIoSetDriverParam(ULONG ulParam, ULONG ulValue) {
  DriverParamRecord r = {0, ulParam, ulValue};
  return MouseIoCall(271, &r, sizeof r);
}
