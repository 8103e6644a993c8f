// The walk over one module's devices (UmdDeviceWalk.h).
#include "UmdDeviceWalk.h"

#include "DbgTrace.h"
#include "DevMgrApi.h"
#include "DrvEventRecords.h"
#include "DrvMainData.h"
#include "DrvShared.h"
#include "QdDevice.h"
#include "ShareList.h"
#include "SynchMgr.h"

BOOL UmdWalkModuleDevices(const DevMgrApi* pApi, ULONG umd, BOOL (*pVisit)(tDevice* pDevice, void* pContext),
                          void* pContext) {
  if (pApi == nullptr || pApi->pGbl == nullptr || pApi->pMainShare == nullptr) return FALSE;
  tMainShare* pShare = pApi->pMainShare;
  if (!CriticalRegionEnter(pApi->pGbl->hDeviceListMutex, nullptr)) return FALSE;
  QD_POSITION pos = ListGetFirstPosition(&pShare->deviceList);
  while (pos != QD_INVALID_POS) {
    auto* pDevice = static_cast<tDevice*>(ListGetAtMoveNext(pShare, &pShare->deviceList, &pos));
    if (pDevice == nullptr) break;
    if (!(pDevice->UMDcreated & (1u << umd))) continue;
    if (!pVisit(pDevice, pContext)) break;
  }
  CriticalRegionLeave(pApi->pGbl->hDeviceListMutex);
  return TRUE;
}

ULONG UmdRemoveGoneDevices(const DevMgrApi* pApi, ULONG umd, ULONG lockId, BOOL (*pGone)(tDevice* pDevice, void* pContext),
                           ULONG (*pRemoveFlags)(tDevice* pDevice, void* pContext), void* pContext) {
  constexpr ULONG kMaxRemovals = 64;
  struct Sweep {
    BOOL (*pGone)(tDevice*, void*);
    void* pContext;
    QD_DUID gone[kMaxRemovals];
    ULONG count;
  } sweep = {pGone, pContext, {}, 0};
  UmdWalkModuleDevices(
      pApi, umd,
      [](tDevice* pDevice, void* p) -> BOOL {
        auto* s = static_cast<Sweep*>(p);
        if (s->pGone(pDevice, s->pContext) && s->count < kMaxRemovals) s->gone[s->count++] = pDevice->DUID;
        return TRUE;
      },
      &sweep);
  ULONG removed = 0;
  for (ULONG i = 0; i < sweep.count; ++i) {
    tDevice* pDevice = pApi->DeviceGetAndLock(umd, lockId, sweep.gone[i]);
    if (pDevice == nullptr) {
      ++removed;  // gone already, with an earlier one
      continue;
    }
    if (!pGone(pDevice, pContext)) {
      ReleaseRemoveLock(umd, lockId, pDevice);
      continue;
    }
    if (pApi->DeviceRemove(lockId, umd, pDevice, pRemoveFlags(pDevice, pContext))) ++removed;
  }
  return removed;
}

QD_STATUS UmdWalkModuleEvents(const DevMgrApi* pApi, ULONG umd, ULONG lockId,
                              QD_STATUS (*pVisit)(tDevice* pDevice, tHWEvent* pHWEvent, void* pContext),
                              void* pContext) {
  tMainData* pMain = pApi ? pApi->pMain : nullptr;
  if (pMain == nullptr || pVisit == nullptr) return QD_INTERNAL_ERROR;
  if (!CriticalRegionEnter(pMain->hHWListMutex, nullptr)) {
    QD_ERROR("Failed to get HWEvent mutex.");
    return QD_MUTEX_ERROR;
  }
  QD_STATUS result = QD_SUCCESS;
  const ULONG ulBit = 1u << umd;
  for (tHWEventNode* pNode = pMain->HWEventList.pHead; pNode != nullptr; pNode = pNode->pNext) {
    tHWEvent* pHWEvent = &pNode->HWEvent;
    if (!AcquireLock(&pHWEvent->RemoveLock)) {
      QD_WARN("Failed to get HWEvent remove lock.");
      continue;
    }
    if (pHWEvent->EventUMDFlag & ulBit) {
      tDevice* pDevice = pApi->DeviceGetAndLock(umd, lockId, pHWEvent->DUID);
      QD_ASSERT(pDevice);
      if (pDevice != nullptr) {
        const QD_STATUS status = pVisit(pDevice, pHWEvent, pContext);
        if (status != QD_SUCCESS) result = status;
        ReleaseRemoveLock(umd, lockId, pDevice);
      }
    }
    ReleaseLock(&pHWEvent->RemoveLock);
  }
  CriticalRegionLeave(pMain->hHWListMutex);
  return result;
}

QD_STATUS UmdRegisterOwnEvent(const DevMgrApi* pApi, tDevice* pDevice, tHWEvent* pHWEvent, ULONG eventType,
                              ULONG param, QD_EVENT_CALLBACK callback, QD_HANDLE* pHandle) {
  constexpr ULONG kOwnRegistrationFlags = 0x20005;  // enabled, non-maskable, by callback
  QD_EVENT_REGISTRATION reg = {};
  reg.DUID = pDevice->DUID;
  reg.EventType = eventType;
  reg.Param = param;
  reg.UserData = pHWEvent->hHWEvent;
  reg.Flags = kOwnRegistrationFlags;
  reg.Callback = callback;
  ULONG ulSize = 0;
  const QD_STATUS status = pApi->DeviceRegisterEvent(pDevice, &reg, &ulSize, nullptr);
  if (status == QD_SUCCESS) *pHandle = reg.hEventHandle;
  return status;
}

QD_STATUS UmdUnregisterOwnEvent(const DevMgrApi* pApi, tDevice* pDevice, QD_HANDLE* pHandle) {
  ULONG ulSize = 0;
  const QD_STATUS status = pApi->DeviceUnregisterEvent(pDevice, pHandle, &ulSize, nullptr);
  *pHandle = QD_INVALID_HANDLE_VALUE;
  return status;
}

ULONG UmdRedispatchOwnEvent(const DevMgrApi* pApi, ULONG umd, ULONG lockId, ULONGLONG ullHWEvent,
                            QD_EVENT_DATA* pEventData) {
  if (pEventData == nullptr) return 1;
  tDevice* pDevice = pApi->DeviceGetAndLock(umd, lockId, pEventData->DUID);
  if (pDevice == nullptr) return 1;
  if (tHWEvent* pHWEvent = pApi->GetAndLockHardwareEventFromHandle(ullHWEvent)) {
    pApi->DeviceDispatchEvent(pDevice, pHWEvent, static_cast<ULONG>(pEventData->Param), nullptr, 0);
    ReleaseLock(&pHWEvent->RemoveLock);
  }
  ReleaseRemoveLock(umd, lockId, pDevice);
  return 1;
}
