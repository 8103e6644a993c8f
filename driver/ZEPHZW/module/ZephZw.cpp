// The library state and the frame of the legacy mouse module: its load and
// unload, MainInit, MainExit, Control, DeviceCleanup and the lists of codes
// its devices are started with.
#include "ZephZw.h"

#include <iterator>

#include "DbgTrace.h"
#include "DrvEventRecords.h"
#include "QdApi.h"
#include "DrvMainData.h"
#include "DrvShared.h"
#include "QdGuids.h"
#include "SynchMgr.h"
#include "UmdContract.h"
#include "WndWindow.h"

GlidemarkMain* g_pZWMain = nullptr;
DevMgrApi* g_pDevMgrApi = nullptr;
tMainShare* g_pMainShare = nullptr;
tGlobalData* g_pGbl = nullptr;
tMainData* g_pMain = nullptr;
HANDLE g_hHeap = nullptr;

const ULONG g_GlidemarkFunctionList[] = {
    0x1000000, 0x1000001, 0x1000002, 0x1000003, 0x1000008, 0x1000009, 4,         5,         0x1000005,
    0x1000004, 0x1000006, 0x1000007, 0x100000D, 0x100000A, 0x1000019, 0x100000B, 0x100001A, 0x3000003,
    0x3000000, 7,         10,        14,        0x100000F, 0x100000E, 0x1000013, 0x1000012, 0x1000017,
    0x1000016, 0x1000018, 0x100001B, 0x100001C, 0x100001D, 0x100001E, 0x100001F, 0x1000020, 0x4000002,
    0x1000023, 0x1000024, 0x1000025, 0x1000026, 0x1000027, 0x1000028, 0x1000036, QD_LAST_FUNCTION};
// The full list without the receiver, smart-scroll, sensor-resolution and
// display codes: a slave's other module serves those.
const ULONG g_GlidemarkReducedFunctionList[] = {
    0x1000000, 0x1000001, 0x1000002, 0x1000003, 0x1000008, 0x1000009, 0x1000005, 0x1000004, 0x1000006,
    0x1000007, 0x100000D, 0x1000019, 0x100001A, 7,         10,        14,        0x100000F, 0x100000E,
    0x1000013, 0x1000012, 0x1000018, 0x100001B, 0x100001C, 0x100001D, 0x100001E, 0x100001F, 0x1000020,
    0x1000023, 0x1000024, 0x1000025, 0x1000026, 0x1000027, 0x1000028, 0x1000036, QD_LAST_FUNCTION};
const ULONG g_GlidemarkEventList[] = {QD_EVENT_MOUSE_MOVE,      QD_EVENT_MOUSE_WHEEL, QD_EVENT_MOUSE_BUTTON,
                                      QD_EVENT_MOUSE_STATUS,    QD_EVENT_RECEIVER_STATUS, QD_EVENT_READ_COMPLETE,
                                      QD_EVENT_LAST_EVENT};
const ULONG g_GlidemarkReducedEventList[] = {QD_EVENT_MOUSE_MOVE, QD_EVENT_MOUSE_WHEEL, QD_EVENT_MOUSE_BUTTON,
                                             QD_EVENT_LAST_EVENT};
static_assert(std::size(g_GlidemarkFunctionList) == 44 && std::size(g_GlidemarkReducedFunctionList) == 35);

namespace {

constexpr DWORD GLIDEMARK_TRACE_MASK = 0x20000000;
constexpr char GLIDEMARK_WINDOW_CLASS[] = "ZEPHGlidemark_MainWindow";
constexpr DWORD GLIDEMARK_HOPSCALE_IN_USE = 0x200;
constexpr DWORD GLIDEMARK_HOPSCALE_FLAGS = 0x600;
constexpr ULONG FN_HOPSCALE_TABLESIZE = 128;

}  // namespace

BOOL DllGlidemarkProcessAttach() {
  DbgInitialize("ZEPHZW", GLIDEMARK_TRACE_MASK);
  g_hHeap = GetProcessHeap();
  if (g_hHeap == nullptr) return FALSE;
  g_pZWMain = static_cast<GlidemarkMain*>(HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, sizeof(GlidemarkMain)));
  if (g_pZWMain == nullptr) return FALSE;
  g_pZWMain->ulSize = sizeof(GlidemarkMain);
  g_pZWMain->hDriver = INVALID_HANDLE_VALUE;
  g_pZWMain->hSlotMutex = CreateMutexA(nullptr, FALSE, nullptr);
  for (ULONGLONG& slot : g_pZWMain->NotifSlots) slot = QD_INVALID_HANDLE_VALUE;
  return TRUE;
}

BOOL DllGlidemarkProcessDetach() {
  if (g_pZWMain != nullptr) {
    if (g_pZWMain->hSlotMutex != nullptr) CloseHandle(g_pZWMain->hSlotMutex);
    HeapFree(g_hHeap, 0, g_pZWMain);
  }
  g_pZWMain = nullptr;
  DbgUninitialize();
  return TRUE;
}

extern "C" __declspec(dllexport) BOOL GlidemarkMainInit(DevMgrApi* pApi, ULONG_PTR, ULONG_PTR) {
  if (pApi == nullptr || g_pZWMain == nullptr) return FALSE;
  g_pDevMgrApi = pApi;
  g_pMainShare = pApi->pMainShare;
  g_pGbl = pApi->pGbl;
  g_pMain = pApi->pMain;
  if (g_pMainShare == nullptr || g_pGbl == nullptr || g_pMain == nullptr) return FALSE;
  if (g_pGbl->ulProcessType == PROCESS_CLIENT) {
    QD_TRACE("MouseMainInit - NOT RUNNING IN MAIN PROCESS !!!.\n");
    return FALSE;
  }
  WndInitWorkItemList(g_pZWMain, &g_pZWMain->WorkItems.List);
  g_pZWMain->hMainWindow = WndCreateHiddenWindow(g_pMain->hInstance, GlidemarkWindowProc, GLIDEMARK_WINDOW_CLASS);
  if (g_pZWMain->hMainWindow == nullptr) {
    QD_TRACE("MouseMainInit - MainWindowCreate Failed %d.\n", static_cast<int>(GetLastError()));
    return FALSE;
  }
  g_pZWMain->hDeviceChangeNotify =
      WndRegisterClassChangeNotifications(g_pZWMain->hMainWindow, GUID_CLASS_TARVELLO_LEGACY_MOUSE);
  MouseIoOpenDriver();
  return TRUE;
}

extern "C" __declspec(dllexport) BOOL GlidemarkMainExit(ULONG_PTR, ULONG_PTR) {
  if (g_pZWMain == nullptr || g_pDevMgrApi == nullptr) return TRUE;
  g_pDevMgrApi->DeviceParseListRemoveUmd(nullptr, 0, nullptr, UMD_GLIDEMARK, DEVICE_REMOVE_UNREGISTER_EVENTS);
  WndCleanupWorkItemList(&g_pZWMain->WorkItems.List);
  MouseIoCloseDriver();
  if (g_pZWMain->hDeviceChangeNotify != nullptr && !g_pMain->bClosing)
    WndUnregisterDeviceChangeNotifications(g_pZWMain->hDeviceChangeNotify);
  g_pZWMain->hDeviceChangeNotify = nullptr;
  if (g_pZWMain->hMainWindow != nullptr) {
    QD_TRACE("GlidemarkMainExit - Posting WM_CLOSE.\n");
    PostMessageA(g_pZWMain->hMainWindow, WM_CLOSE, 0, 0);
  }
  return TRUE;
}

extern "C" __declspec(dllexport) BOOL GlidemarkControl(ULONG code, void* pData, ULONG_PTR, ULONG_PTR) {
  switch (code) {
    case QD_API_GET_VERSION:
      return UmdAnswerVersion(pData);
    case QD_API_RESUME:
    case QD_API_ENUMERATE:
      GlidemarkQueueEnumeration();
      return TRUE;
    case QD_API_SUSPEND:
      return TRUE;
    case QD_API_DISCONNECT:
      return GlidemarkDisconnect(TRUE);
    case QD_API_CONNECT:
      return GlidemarkDisconnect(FALSE);
    default:
      // 5 and 7 included: no devices to drop before a reload, no version text.
      return FALSE;
  }
}

extern "C" __declspec(dllexport) BOOL GlidemarkDeviceCleanup(tDevice* pDevice, DWORD dwFlags, ULONG_PTR) {
  tGlidemarkDeviceInfo* pInfo = GlidemarkInfo(pDevice);
  if (pInfo != nullptr && (dwFlags & 1) && (pDevice->mse.dwSettingsFlags & GLIDEMARK_HOPSCALE_IN_USE)) {
    QD_TRACE("GlidemarkDeviceCleanup - Disabling HOPSCALE modifier\n");
    MouseIoSetParam(pInfo->ulDeviceNumber, FN_HOPSCALE_TABLESIZE, 0);
    pDevice->mse.dwSettingsFlags &= ~GLIDEMARK_HOPSCALE_FLAGS;
  }
  return TRUE;
}

extern "C" __declspec(dllexport) BOOL GlidemarkEvaluateEventCompatibility(tDevice* pDevice,
                                                                          QD_EVENT_REGISTRATION* pRegistration,
                                                                          tHWEvent* pHWEvent, ULONG_PTR) {
  if (pDevice == nullptr || pRegistration == nullptr || pHWEvent == nullptr) return FALSE;
  // The parameter is not compared: the button registrations of a device share one event.
  return (pHWEvent->EventUMDFlag & (1u << UMD_GLIDEMARK)) && pHWEvent->DUID == pDevice->ThisPos &&
         pHWEvent->EventType == pRegistration->EventType;
}

extern "C" __declspec(dllexport) QD_STATUS GlidemarkRegisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  return GlidemarkRegisterHWEvent(pDevice, pHWEvent);
}

extern "C" __declspec(dllexport) QD_STATUS GlidemarkUnregisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  return GlidemarkUnregisterHWEvent(pDevice, pHWEvent);
}

// The phase and the last argument are not looked at: every call acts.
extern "C" __declspec(dllexport) QD_STATUS GlidemarkDeviceControl(tDevice* pDevice, ULONG function, void* pData,
                                                                 ULONG* pReturnedSize, ULONG, void*) {
  ULONG ulIgnored = 0;
  return GlidemarkDeviceFunction(pDevice, function, pData, pReturnedSize != nullptr ? pReturnedSize : &ulIgnored);
}
