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
