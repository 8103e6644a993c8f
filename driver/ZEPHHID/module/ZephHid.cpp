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
  const BOOL bStarted = UmdFrameMainInit(&pKind->frame, pDevMgrApi);
  if (pKind->frame.pDevMgrApi != nullptr) {
    g_pDevMgrApi = pKind->frame.pDevMgrApi;
    g_pMainShare = pKind->frame.pMainShare;
    g_pGbl = pKind->frame.pGbl;
    g_pMain = pKind->frame.pMain;
  }
  return bStarted;
}

BOOL HidMainExit(tHidKind* pKind) { return UmdFrameMainExit(&pKind->frame); }

BOOL HidKindControl(tHidKind* pKind, ULONG code, void* pData, PFN_UMD_EVENT_CALLBACK pUnregister,
                    PFN_UMD_EVENT_CALLBACK pRegister) {
  return UmdFrameControl(&pKind->frame, code, pData, pUnregister, pRegister);
}

QD_STATUS HidDeviceControl(tHidKind* pKind, tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize) {
  QD_ASSERT(InMainProcess());
  QD_ASSERT(pReturnedSize != nullptr);
  QD_ASSERT(pDevice == nullptr || IsRemoveLockOwned(pKind->frame.DeviceUMD, pDevice));
  if (pReturnedSize != nullptr) *pReturnedSize = 0;
  if (function == QD_DEVICE_WRITE) return QD_SUCCESS;
  QD_STATUS status = QD_INVALID_FUNCTION;
  UmdFrameCommonFunction(&pKind->frame, pDevice, function, pData, &status);
  return status;
}

BOOL HidDeviceCleanup(tHidKind* pKind, tDevice* pDevice) {
  QD_TRACE("HidDeviceCleanup - DUID:0x%X\n", static_cast<unsigned>(pDevice ? pDevice->DUID : 0));
  UmdDeviceCleanup(pKind->frame.pUmdGlobal, pDevice);
  return TRUE;
}

BOOL HidUmdCallbackDeviceInit(const tHidKind* pKind, tDevice* pDevice, tModelInfo* pModel) {
  QD_ASSERT(pDevice);
  if (pDevice == nullptr) return FALSE;
  QD_ASSERT(IsRemoveLockOwned(pKind->frame.DeviceUMD, pDevice));
  if (pModel != nullptr && (pModel->sFeatureCachePath == nullptr || pModel->sFeatureCachePath[0] == '\0') &&
      UmdIsOwnDevicePath(pKind->frame.pUmdGlobal, pModel->sMinterm))
    g_pDevMgrApi->DeviceSetModel(pKind->frame.DeviceUMD, pDevice, pModel);
  QD_TRACE("UmdCallbackDeviceInit - Device:%x '%s'\n", static_cast<unsigned>(pDevice->DUID),
           pModel && pModel->sName ? pModel->sName : "");
  return TRUE;
}

BOOL HidUmdCallbackDeviceStart(const tHidKind* pKind, tDevice* pDevice) {
  return g_pDevMgrApi->DeviceStart(pDevice, 0, pKind->frame.DeviceUMD, pKind->pFunctionList, pKind->pEventList);
}

UmdDevInfo* HidUmdCallbackGetDevInfo(const tHidKind* pKind, tDevice* pDevice) {
  return pDevice ? static_cast<UmdDevInfo*>(pDevice->pUMDinfo[pKind->frame.DeviceUMD]) : nullptr;
}

// The decoders of the kinds' packets come with their notification sets;
// until then a packet is only traced.
void HidUmdCallbackProcessEvent(const tHidKind* pKind, tDevice* /*pDevice*/, const BYTE* pPacket, ULONG ulLength) {
  DbgPrintData(pKind->frame.sPrefix, pPacket, ulLength);
  if (ulLength < HID_PACKET_MIN) {
    QD_TRACE("%sUmdCallbackProcessEvent missing id\n", pKind->frame.sPrefix);
    return;
  }
  QD_TRACE("%sUmdCallbackProcessEvent - packet %d, %d bytes\n", pKind->frame.sPrefix,
           *reinterpret_cast<const int*>(pPacket), static_cast<int>(ulLength));
}
