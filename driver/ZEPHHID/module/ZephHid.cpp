// The library's start and end and the frame all six kinds share: start-up
// over the filter-module manager, module control, event compatibility, the
// device functions every kind answers, device clean-up and the manager
// callbacks.
#include "HidFrame.h"

#include "DbgTrace.h"
#include "DrvEventRecords.h"
#include "DrvMainData.h"
#include "DrvShared.h"
#include "IniDb.h"
#include "QdApi.h"
#include "QdDevice.h"
#include "QdFunctions.h"
#include "SynchMgr.h"
#include "UmdContract.h"

DevMgrApi* g_pDevMgrApi = nullptr;
tMainShare* g_pMainShare = nullptr;
tGlobalData* g_pGbl = nullptr;
tMainData* g_pMain = nullptr;
HANDLE g_hHeap = nullptr;

namespace {

constexpr DWORD HID_TRACE_MASK = 0x800000;
constexpr ULONG HID_PACKET_MIN = 4;  // the packet type

bool InMainProcess() { return g_pGbl == nullptr || g_pGbl->ulProcessType != PROCESS_CLIENT; }

}  // namespace

BOOL HidProcessAttach() {
  return UmdFrameProcessAttach("ZEPHHID", HID_TRACE_MASK, &g_hHeap);
}

BOOL HidProcessDetach() {
  QD_TRACE("HidProcessDetach - Exit.\n");
  DbgUninitialize();
  return TRUE;
}

BOOL HidMainInit(tHidKind* pKind, DevMgrApi* pDevMgrApi) {
  if (pDevMgrApi == nullptr) {
    QD_TRACE("%sMainInit - Exit NULL pDevMgrApi\n", pKind->sPrefix);
    QD_ASSERT(pDevMgrApi);
    return FALSE;
  }
  g_pDevMgrApi = pDevMgrApi;
  g_pMainShare = pDevMgrApi->pMainShare;
  g_pGbl = pDevMgrApi->pGbl;
  g_pMain = pDevMgrApi->pMain;
  if (g_pMainShare == nullptr || g_pGbl == nullptr || g_pMain == nullptr) {
    QD_TRACE("%sMainInit - Exit NULL %s\n", pKind->sPrefix,
             g_pMainShare == nullptr ? "g_pMainShare" : g_pGbl == nullptr ? "g_pGbl" : "g_pMain");
    QD_ASSERT(g_pMainShare && g_pGbl && g_pMain);
    return FALSE;
  }
  if (!UmdMainInit(&pKind->pUmdGlobal, pDevMgrApi, pKind->DeviceUMD, pKind->ulDevInfoSize, pKind->sTag,
                   g_pMain->hInstance, pKind->sWindowClass, *pKind->pInterfaceGuid, pKind->DefaultDeviceType,
                   pKind->pDeviceInit, pKind->pDeviceStart, pKind->pGetDevInfo, pKind->pProcessEvent)) {
    QD_TRACE("%sMainInit - UmdMainInit FAILED %d\n", pKind->sPrefix, static_cast<int>(GetLastError()));
    QD_ASSERT(!"UmdMainInit");
    return FALSE;
  }
  return TRUE;
}

BOOL HidMainExit(tHidKind* pKind) {
  UmdMainExit(pKind->pUmdGlobal);
  pKind->pUmdGlobal = nullptr;
  return TRUE;
}

BOOL HidKindControl(tHidKind* pKind, ULONG code, void* pData, PFN_UMD_EVENT_CALLBACK pUnregister,
                    PFN_UMD_EVENT_CALLBACK pRegister) {
  if (code == QD_API_DISCONNECT) {
    QD_TRACE("QD_API_DISCONNECT.\n");
    UmdParseEventList(pKind->pUmdGlobal, pUnregister);
    return TRUE;
  }
  if (code == QD_API_CONNECT) {
    QD_TRACE("QD_API_CONNECT.\n");
    UmdParseEventList(pKind->pUmdGlobal, pRegister);
    return TRUE;
  }
  return HidControl(pKind, code, pData);
}

BOOL HidControl(tHidKind* pKind, ULONG code, void* pData) {
  switch (code) {
    case QD_API_GET_VERSION:
      return UmdAnswerVersion(pData);
    case QD_API_RESUME:
      if (g_pMain == nullptr || !(g_pMain->dwSessionState & SESSION_LOCKED)) UmdEnumerateDevices(pKind->pUmdGlobal);
      return TRUE;
    case QD_API_SUSPEND:
      return TRUE;
    case QD_API_REMOVE_ALL:
      UmdRemoveAllDevices(pKind->pUmdGlobal);
      return TRUE;
    case QD_API_ENUMERATE:
      UmdEnumerateDevices(pKind->pUmdGlobal);
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL HidEvaluateEventCompatibility(const tHidKind* pKind, tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration,
                                   tHWEvent* pHWEvent) {
  if (pDevice == nullptr || pRegistration == nullptr || pHWEvent == nullptr) return FALSE;
  return (pHWEvent->EventUMDFlag & (1u << pKind->DeviceUMD)) != 0 && pHWEvent->DUID == pDevice->ThisPos &&
         pRegistration->EventType == pHWEvent->EventType;
}

QD_STATUS HidDeviceControl(tHidKind* pKind, tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize) {
  QD_ASSERT(InMainProcess());
  QD_ASSERT(pReturnedSize != nullptr);
  QD_ASSERT(pDevice == nullptr || IsRemoveLockOwned(pKind->DeviceUMD, pDevice));
  if (pReturnedSize != nullptr) *pReturnedSize = 0;
  switch (function) {
    case QD_DEVICE_WRITE:
      return QD_SUCCESS;
    case QD_GET_TIME_STAMP:
      return UmdMgrGetTimeStamp(pKind->pUmdGlobal, pDevice, pData);
    case QD_GET_DEVICE_DUMP:
      return UmdDeviceDump(pKind->pUmdGlobal, pDevice, static_cast<const tDeviceDumpContext*>(pData));
    default:
      return QD_INVALID_FUNCTION;
  }
}

BOOL HidDeviceCleanup(tHidKind* pKind, tDevice* pDevice) {
  QD_TRACE("HidDeviceCleanup - DUID:0x%X\n", static_cast<unsigned>(pDevice ? pDevice->DUID : 0));
  UmdDeviceCleanup(pKind->pUmdGlobal, pDevice);
  return TRUE;
}

BOOL HidUmdCallbackDeviceInit(const tHidKind* pKind, tDevice* pDevice, tModelInfo* pModel) {
  QD_ASSERT(pDevice);
  if (pDevice == nullptr) return FALSE;
  QD_ASSERT(IsRemoveLockOwned(pKind->DeviceUMD, pDevice));
  if (pModel != nullptr && (pModel->sFeatureCachePath == nullptr || pModel->sFeatureCachePath[0] == '\0') &&
      UmdIsOwnDevicePath(pKind->pUmdGlobal, pModel->sMinterm))
    g_pDevMgrApi->DeviceSetModel(pKind->DeviceUMD, pDevice, pModel);
  QD_TRACE("UmdCallbackDeviceInit - Device:%x '%s'\n", static_cast<unsigned>(pDevice->DUID),
           pModel && pModel->sName ? pModel->sName : "");
  return TRUE;
}

BOOL HidUmdCallbackDeviceStart(const tHidKind* pKind, tDevice* pDevice) {
  return g_pDevMgrApi->DeviceStart(pDevice, 0, pKind->DeviceUMD, pKind->pFunctionList, pKind->pEventList);
}

UmdDevInfo* HidUmdCallbackGetDevInfo(const tHidKind* pKind, tDevice* pDevice) {
  return pDevice ? static_cast<UmdDevInfo*>(pDevice->pUMDinfo[pKind->DeviceUMD]) : nullptr;
}

// The decoders of the kinds' packets come with their notification sets;
// until then a packet is only traced.
void HidUmdCallbackProcessEvent(const tHidKind* pKind, tDevice* /*pDevice*/, const BYTE* pPacket, ULONG ulLength) {
  DbgPrintData(pKind->sPrefix, pPacket, ulLength);
  if (ulLength < HID_PACKET_MIN) {
    QD_TRACE("%sUmdCallbackProcessEvent missing id\n", pKind->sPrefix);
    return;
  }
  QD_TRACE("%sUmdCallbackProcessEvent - packet %d, %d bytes\n", pKind->sPrefix,
           *reinterpret_cast<const int*>(pPacket), static_cast<int>(ulLength));
}
