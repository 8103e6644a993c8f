// The mouse filter module over the filter-module manager: start-up, module
// control, the chording button's registration and packets, and the dispatch
// of device functions.
#include <cstring>

#include "DbgTrace.h"
#include "DrvEventRecords.h"
#include "DrvMainData.h"
#include "DrvShared.h"
#include "IniDb.h"
#include "MouModule.h"
#include "QdDevice.h"
#include "QdFunctions.h"
#include "QdGuids.h"
#include "SynchMgr.h"
#include "UmdContract.h"
#include "UmdFrame.h"

DevMgrApi* g_pDevMgrApi = nullptr;
tMainData* g_pMain = nullptr;
UmdGlobal* pUmdGlobal = nullptr;

namespace {

HANDLE g_hHeap = nullptr;

constexpr DWORD MOU_TRACE_MASK = 0x1000000;
constexpr ULONG LOCK_MouProcessEvent = 71;
constexpr ULONG kChordDown = 0x10003, kChordUp = 0x20003;

const ULONG kFunctions[] = {QD_GET_MOUSE_SPEED,
                            QD_SET_MOUSE_SPEED,
                            QD_GET_MOUSE_ACCELERATION,
                            QD_SET_MOUSE_ACCELERATION,
                            QD_GET_MOUSE_ORIENTATION,
                            QD_SET_MOUSE_ORIENTATION,
                            QD_SET_MOUSE_DRIVER_TYPE,
                            QD_SET_MOUSE_REPORT_RATE_ACC,
                            QD_GET_MOUSE_WHEEL_ACCELERATION,
                            QD_SET_MOUSE_WHEEL_ACCELERATION,
                            QD_GET_MOUSE_WHEEL_FILTER,
                            QD_SET_MOUSE_WHEEL_FILTER,
                            QD_GET_MOUSE_WHEEL_SPEED,
                            QD_SET_MOUSE_WHEEL_SPEED,
                            QD_GET_MOUSE_ACCELERATION_CURVE,
                            QD_SET_MOUSE_ACCELERATION_CURVE,
                            QD_SET_CHORDING_PARMS,
                            QD_GET_MOUSE_WHEEL_RESOLUTION,
                            QD_SET_MOUSE_WHEEL_RESOLUTION,
                            QD_SET_MOUSE_IN_USE_EVENT,
                            QD_LAST_FUNCTION};
const ULONG kEvents[] = {QD_EVENT_MOUSE_CHORDING, QD_LAST_FUNCTION};

MOUDEVINFO* MouInfo(tDevice* pDevice) {
  return pDevice ? static_cast<MOUDEVINFO*>(pDevice->pUMDinfo[UMD_MOUFILT]) : nullptr;
}

QD_STATUS ChordingIoctl(tDevice* pDevice, DWORD code) {
  const ULONG id = ID_EVENT_CHORDING_BUTTON;
  return UmdSendIoctl(pUmdGlobal, pDevice, code, &id, sizeof id, nullptr, 0, nullptr);
}

BOOL MouUmdCallbackDeviceInit(tDevice* pDevice, void*, tModelInfo* pModel) {
  if (pDevice == nullptr) return FALSE;
  if (MOUDEVINFO* pInfo = MouInfo(pDevice); pInfo != nullptr && InterlockedExchange(&pInfo->bCurveLockReady, 1) == 0)
    InitializeCriticalSection(&pInfo->curveLock);
  if (pModel != nullptr && (pModel->sFeatureCachePath == nullptr || pModel->sFeatureCachePath[0] == '\0') &&
      UmdIsOwnDevicePath(pUmdGlobal, pModel->sMinterm))
    g_pDevMgrApi->DeviceSetModel(UMD_MOUFILT, pDevice, pModel);
  return TRUE;
}

BOOL MouUmdCallbackDeviceStart(tDevice* pDevice) {
  MouIoSetProcessing(pDevice, 0, nullptr);
  return g_pDevMgrApi->DeviceStart(pDevice, 0, UMD_MOUFILT, kFunctions, kEvents);
}

UmdDevInfo* MouUmdCallbackGetDevInfo(tDevice* pDevice) {
  MOUDEVINFO* pInfo = MouInfo(pDevice);
  return pInfo ? &pInfo->umd : nullptr;
}

void MouUmdCallbackProcessEvent(tDevice* pDevice, const BYTE* pPacket, ULONG ulLength) {
  DbgPrintData("Mou", pPacket, ulLength);
  if (ulLength < sizeof(ULONG)) {
    QD_TRACE(" missing id\n");
    return;
  }
  if (!AcquireRemoveLock(UMD_MOUFILT, LOCK_MouProcessEvent, pDevice)) {
    QD_TRACE(" Failed to acquire the remove lock.\n");
    return;
  }
  ULONG id;
  memcpy(&id, pPacket, sizeof id);
  if (id == ID_EVENT_CHORDING_BUTTON) {
    MOUDEVINFO* pInfo = MouInfo(pDevice);
    // A packet without its value word says nothing about the button.
    if (ulLength < 2 * sizeof(ULONG)) {
      QD_TRACE(" chording packet without a value, %d bytes\n", static_cast<int>(ulLength));
    } else if (pInfo != nullptr && pInfo->pChordingHWEvent != nullptr) {
      ULONG value;
      memcpy(&value, pPacket + sizeof id, sizeof value);
      const ULONG param = value == 1 ? kChordDown : value == 0 ? kChordUp : 0;
      g_pDevMgrApi->DeviceDispatchEvent(pDevice, pInfo->pChordingHWEvent, param, nullptr, 0);
    }
  } else {
    QD_TRACE("Unexpected Id: %d\n", static_cast<int>(id));
  }
  ReleaseRemoveLock(UMD_MOUFILT, LOCK_MouProcessEvent, pDevice);
}

UmdModuleFrame g_Frame = {"Mou",
                          UMD_MOUFILT,
                          "MOU",
                          sizeof(MOUDEVINFO),
                          &GUID_INTERFACE_RAWPDO_TMOUFILT,
                          "ZEPHMOU_MainWindow",
                          QD_DEVICETYPE_MOUSE,
                          MouUmdCallbackDeviceInit,
                          MouUmdCallbackDeviceStart,
                          MouUmdCallbackGetDevInfo,
                          MouUmdCallbackProcessEvent};

}  // namespace

#define MOU_EXPORT extern "C" __declspec(dllexport)

BOOL MouProcessAttach() {
  const BOOL bAttached = UmdFrameProcessAttach("ZEPHMOU", MOU_TRACE_MASK, &g_hHeap);
  MouSettingsInit();
  return bAttached;
}

BOOL MouProcessDetach() {
  DbgUninitialize();
  return TRUE;
}

MOU_EXPORT BOOL MouMainInit(DevMgrApi* pApi, ULONG_PTR, ULONG_PTR) {
  const BOOL bStarted = UmdFrameMainInit(&g_Frame, pApi);
  g_pDevMgrApi = g_Frame.pDevMgrApi;
  g_pMain = g_Frame.pMain;
  pUmdGlobal = g_Frame.pUmdGlobal;
  return bStarted;
}

MOU_EXPORT BOOL MouMainExit(ULONG_PTR, ULONG_PTR) {
  UmdFrameMainExit(&g_Frame);
  pUmdGlobal = nullptr;
  return TRUE;
}

MOU_EXPORT QD_STATUS MouRegisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  QD_ASSERT(IsRemoveLockOwned(UMD_MOUFILT, pDevice));
  QD_ASSERT(pHWEvent && (pHWEvent->EventUMDFlag & (1u << UMD_MOUFILT)));
  MOUDEVINFO* pInfo = MouInfo(pDevice);
  if (pHWEvent == nullptr || pHWEvent->EventType != QD_EVENT_MOUSE_CHORDING || pInfo == nullptr) {
    QD_TRACE("Unsupported HW event type 0x%08X\n", pHWEvent ? static_cast<unsigned>(pHWEvent->EventType) : 0u);
    QD_ASSERT(!"chording event");
    return QD_INVALID_EVENT;
  }
  pInfo->pChordingHWEvent = pHWEvent;
  const QD_STATUS status = ChordingIoctl(pDevice, IOCTL_RAWPDO_REGISTER);
  QD_TRACE(" IOCTL_RAWPDO_REGISTER ID_EVENT_CHORDING_BUTTON returned %d\n", static_cast<int>(status));
  return status;
}

MOU_EXPORT QD_STATUS MouUnregisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR) {
  QD_ASSERT(pDevice == nullptr || !pDevice->bStarted || IsRemoveLockOwned(UMD_MOUFILT, pDevice));
  if (pHWEvent == nullptr || pHWEvent->EventType != QD_EVENT_MOUSE_CHORDING) {
    QD_TRACE("Unsupported HW event type 0x%08X\n", pHWEvent ? static_cast<unsigned>(pHWEvent->EventType) : 0u);
    QD_ASSERT(!"chording event");
    return QD_INVALID_EVENT;
  }
  MOUDEVINFO* pInfo = MouInfo(pDevice);
  if (pInfo == nullptr) {
    QD_ERROR("Invalid request to ZEPHMOU UMD.\n");
    return QD_INTERNAL_ERROR;
  }
  const QD_STATUS status = ChordingIoctl(pDevice, IOCTL_RAWPDO_UNREGISTER);
  pInfo->pChordingHWEvent = nullptr;
  return status;
}

MOU_EXPORT BOOL MouControl(ULONG code, void* pData, ULONG_PTR, ULONG_PTR) {
  return UmdFrameControl(&g_Frame, code, pData, MouUnregisterEvent, MouRegisterEvent);
}

MOU_EXPORT BOOL MouEvaluateEventCompatibility(tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration,
                                              tHWEvent* pHWEvent, ULONG_PTR) {
  QD_ASSERT(IsRemoveLockOwned(UMD_MOUFILT, pDevice));
  return UmdFrameEventCompatible(&g_Frame, pDevice, pRegistration, pHWEvent);
}

MOU_EXPORT QD_STATUS MouDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize,
                                      ULONG phase, void* /*reserved*/) {
  QD_ASSERT(pReturnedSize != nullptr);
  ULONG returned = 0;
  QD_STATUS status;
  if (function == QD_SET_MOUSE_DRIVER_TYPE)
    status = pDevice == nullptr ? MouIoSetDriverType(pData) : QD_INVALID_PARAMETER;
  else if (!UmdFrameCommonFunction(&g_Frame, pDevice, function, pData, &status))
    status = MouDispatchFunction(pDevice, function, pData, &returned, phase);
  if (pReturnedSize != nullptr) *pReturnedSize = returned;
  return status;
}

MOU_EXPORT BOOL MouDeviceCleanup(tDevice* pDevice, DWORD, ULONG_PTR) {
  if (MOUDEVINFO* pInfo = MouInfo(pDevice); pInfo != nullptr && InterlockedExchange(&pInfo->bCurveLockReady, 0) == 1)
    DeleteCriticalSection(&pInfo->curveLock);
  UmdDeviceCleanup(pUmdGlobal, pDevice);
  return TRUE;
}
