// Setup-API enumeration, the device tree and the pending-install wait.
#include "WndEnum.h"

#include "DbgNames.h"
#include "DbgTrace.h"
#include "DevMgrApi.h"
#include "DevPort.h"
#include "ScopedOwner.h"

namespace {

inline bool IsValidSet(HDEVINFO hDevInfo) { return hDevInfo != INVALID_HANDLE_VALUE && hDevInfo != NULL; }

}  // namespace

void WndEnumerateInterfaces(REFGUID InterfaceClassGuid, PFN_WND_INTERFACE_CALLBACK CallBackProcessFunction,
                            PVOID pContext) {
  QD_ASSERT(CallBackProcessFunction != NULL);
  if (CallBackProcessFunction == NULL) return;

  QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndEnumerateInterfaces - %s.\n", DbgGuidName(InterfaceClassGuid));

  const tDevPort* pPort = DevPort();
  const ScopedDevInfo set(pPort->pSetupDiGetClassDevsA(&InterfaceClassGuid, NULL, NULL,
                                                       DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
  HDEVINFO hDevInfo = set.Get();
  if (!IsValidSet(hDevInfo)) {
    QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndEnumerateInterfaces - SetupDiGetClassDevs returned NULL.\n");
    QD_ASSERT(IsValidSet(hDevInfo));
    return;
  }

  for (DWORD dwIndex = 0;; ++dwIndex) {
    SP_DEVICE_INTERFACE_DATA InterfaceData = {};
    InterfaceData.cbSize = sizeof(InterfaceData);
    if (!pPort->pSetupDiEnumDeviceInterfaces(hDevInfo, NULL, &InterfaceClassGuid, dwIndex, &InterfaceData)) {
      QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndEnumerateInterfaces - End of List.\n");
      break;
    }

    // The size query fails by design (no buffer); only the size it reports counts.
    DWORD dwRequired = 0;
    pPort->pSetupDiGetDeviceInterfaceDetailA(hDevInfo, &InterfaceData, NULL, 0, &dwRequired, NULL);
    if (dwRequired < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) continue;  // no detail for this one

    const ScopedHeapBlock detail(dwRequired, HEAP_ZERO_MEMORY);
    auto* pDetail = detail.As<SP_DEVICE_INTERFACE_DETAIL_DATA_A>();
    if (pDetail == NULL) {
      QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndEnumerateInterfaces - Failled to allocate %d bytes.\n", (int)dwRequired);
      QD_ASSERT(pDetail != NULL);
      break;
    }
    pDetail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);

    SP_DEVINFO_DATA DevInfoData = {};
    DevInfoData.cbSize = sizeof(DevInfoData);
    if (!pPort->pSetupDiGetDeviceInterfaceDetailA(hDevInfo, &InterfaceData, pDetail, dwRequired, NULL,
                                                  &DevInfoData))
      continue;
    // The path is the system's text; make sure it ends inside the buffer.
    reinterpret_cast<char*>(pDetail)[dwRequired - 1] = '\0';

    QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndEnumerateInterfaces - 0x%08x '%s'.\n", (unsigned)DevInfoData.DevInst,
                  pDetail->DevicePath);
    const BOOL bContinue = CallBackProcessFunction(hDevInfo, &DevInfoData, pDetail, pContext);
    QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndEnumerateInterfaces - Callback returned %d.\n", (int)bContinue);
    if (!bContinue) break;
  }
}

void WndEnumerateDevices(REFGUID ClassGuid, PFN_WND_DEVICE_CALLBACK CallBackProcessFunction, ULONG_PTR ulValue) {
  QD_ASSERT(CallBackProcessFunction != NULL);
  if (CallBackProcessFunction == NULL) return;

  QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndEnumerateDevices - %s.\n", DbgGuidName(ClassGuid));

  const tDevPort* pPort = DevPort();
  const ScopedDevInfo set(pPort->pSetupDiGetClassDevsA(&ClassGuid, NULL, NULL, DIGCF_PRESENT));
  HDEVINFO hDevInfo = set.Get();
  if (!IsValidSet(hDevInfo)) {
    QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndEnumerateDevices - SetupDiGetClassDevs returned NULL.\n");
    QD_ASSERT(IsValidSet(hDevInfo));
    return;
  }

  for (DWORD dwIndex = 0;; ++dwIndex) {
    SP_DEVINFO_DATA DevInfoData = {};
    DevInfoData.cbSize = sizeof(DevInfoData);
    if (!pPort->pSetupDiEnumDeviceInfo(hDevInfo, dwIndex, &DevInfoData)) {
      QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndEnumerateDevices - End of List.\n");
      break;
    }

    QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndEnumerateDevices - 0x%08x.\n", (unsigned)DevInfoData.DevInst);
    const BOOL bContinue = CallBackProcessFunction(hDevInfo, &DevInfoData, ulValue);
    QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndEnumerateDevices - Callback returned %d.\n", (int)bContinue);
    if (!bContinue) break;
  }
}

ULONG WndBuildDeviceTree(const DevMgrApi* pDevMgrApi, DEVINST dnDevInst, DEVINST* pTree, ULONG ulTreeSize) {
  QD_ASSERT(ulTreeSize > 1);
  QD_ASSERT(pTree != NULL);
  if (pTree == NULL || ulTreeSize == 0) return 0;

  const bool bBound = pDevMgrApi != NULL && pDevMgrApi->pCM_Get_Parent != NULL &&
                      pDevMgrApi->pCM_Get_Depth != NULL && pDevMgrApi->pCM_Get_Device_ID != NULL;
  QD_ASSERT(bBound);
  if (!bBound) return 0;

  pTree[0] = dnDevInst;
  ULONG ulCount = 1;
  for (ULONG i = 1; i < ulTreeSize; ++i) {
    if (pDevMgrApi->pCM_Get_Parent(&pTree[i], pTree[i - 1], 0) != CR_SUCCESS) break;
    QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndBuildDeviceTree - DeviceNode[ %d ] = 0x%08X.\n", (int)i, (unsigned)pTree[i]);
    ++ulCount;
  }
  return ulCount;
}

BOOL WndWaitForPendingInstall(const DevMgrApi* pDevMgrApi, HANDLE hCancelEvent, DWORD dwTimeoutMs,
                              DWORD dwPollIntervalMs) {
  if (pDevMgrApi == NULL || pDevMgrApi->pCMP_WaitNoPendingInstallEvents == NULL) {
    QD_WARN("CMP_WaitNoPendingInstallEvents is not available. You should only see this on XP Gold or below.");
    return FALSE;
  }

  BOOL bStatus = FALSE;
  BOOL bTimedOut = FALSE;
  DWORD dwSpent = 0;
  for (;;) {
    QD_TRACE("Waiting for device installation to complete... timeout=%d ms", (int)dwPollIntervalMs);
    const DWORD dwResult = pDevMgrApi->pCMP_WaitNoPendingInstallEvents(dwPollIntervalMs);
    // Saturating, so that a time-out near the top of the range still ends the loop.
    dwSpent = dwPollIntervalMs > MAXDWORD - dwSpent ? MAXDWORD : dwSpent + dwPollIntervalMs;

    if (dwResult == WAIT_OBJECT_0) {
      bStatus = TRUE;
      break;
    }
    if (dwResult != WAIT_TIMEOUT) {
      QD_TRACE("CMP_WaitNoPendingInstallEvents( ) Failed. Returned:%d LastError:%d", (int)dwResult,
               (int)GetLastError());
      break;
    }
    // A zero poll interval would never use up the time-out: one poll only.
    if (dwSpent >= dwTimeoutMs || dwPollIntervalMs == 0) {
      bTimedOut = TRUE;
      break;
    }
    if (hCancelEvent != NULL && WaitForSingleObject(hCancelEvent, 0) == WAIT_OBJECT_0) break;
  }

  if (bTimedOut) QD_WARN("Timeout while waiting for pending install.");
  QD_TRACE("Exit - bStatus:%d", (int)bStatus);
  return bStatus;
}
