// The reconfiguration of a device that came back (reconnection, resume,
// console connect, an information change): a work item on the module's
// worker thread that writes a protocol 1.0 device's settings again in the
// order they were last written, or restores a protocol 2.0 device's
// features, then tells clients the device is back and wakes its relatives.
#include <utility>

#include "DbgTrace.h"
#include "DrvMainData.h"
#include "QdLockIds.h"
#include "SynchMgr.h"
#include "XppRcvMode.h"
#include "XppBattery.h"
#include "XppDevices.h"
#include "XppHost.h"
#include "XppModule.h"
#include "XppReceiver.h"
#include "XppRegSettings.h"
#include "XppRegister.h"
#include "XppXrp20.h"

namespace {

constexpr ULONG kMaxRecords = 512;
constexpr UCHAR kSensorToggleRegister = 0x65;
constexpr ULONGLONG kStatusBack = 3;

// The records to write again: buffered ones, and written ones that are
// refreshed. Every instance's lock is lifted.
ULONG Collect(XPPDEVINFO* pInfo, tXPPRegister** pRecords) {
  ULONG ulCount = 0;
  for (ULONG a = 0; a < XPP_REGISTER_COUNT; ++a) {
    BYTE* pBlock = static_cast<BYTE*>(pInfo->pReg[a]);
    if (!pBlock) continue;
    const auto* pFirst = reinterpret_cast<const tXPPRegister*>(pBlock);
    const ULONG ulInstances = pFirst->ulInstances & 0xFFFF;
    const size_t stride = XppRegisterStride(pFirst->ulSize);
    for (ULONG i = 0; i < ulInstances; ++i) {
      auto* pReg = reinterpret_cast<tXPPRegister*>(pBlock + i * stride);
      pReg->dwFlags &= ~XPP_REG_LOCKED;
      const bool bWanted = (pReg->dwFlags & XPP_REG_BUFFERED) ||
                           ((pReg->dwFlags & XPP_REG_WRITTEN) && !(pReg->dwFlags & XPP_REG_NO_REFRESH));
      if (!bWanted || ulCount >= kMaxRecords) continue;
      QD_ASSERT(pReg->lWriteIndex != 0);
      pRecords[ulCount++] = pReg;
    }
  }
  return ulCount;
}

// Least recently written first; equal indexes keep their table order.
void SortByWriteIndex(tXPPRegister** pRecords, ULONG ulCount) {
  for (ULONG pass = 0; pass + 1 < ulCount; ++pass)
    for (ULONG j = 0; j + 1 < ulCount - pass; ++j)
      if (pRecords[j]->lWriteIndex > pRecords[j + 1]->lWriteIndex) std::swap(pRecords[j], pRecords[j + 1]);
}

bool Quiet(QD_STATUS status) {
  return status == QD_DEVICE_REMOVAL || status == QD_DEVICE_NOT_CONNECTED || status == QD_TIMEOUT;
}

// Writes the records again; TRUE when register 0x65 was among those written.
BOOL Rewrite(tDevice* pDevice, tXPPRegister** pRecords, ULONG ulCount) {
  BOOL bSensorToggle = FALSE;
  for (ULONG i = 0; i < ulCount; ++i) {
    tXPPRegister* pReg = pRecords[i];
    if (!AcquireRemoveLock(UMD_XRPP, LOCK_XPPReconfigureWrite, pDevice)) break;
    QD_TRACE("XPPReconfiguratorThread - Refreshing Register 0x%02X.", pReg->ucAddress);
    pReg->dwFlags &= ~XPP_REG_BUFFERED;
    const QD_STATUS status = XPPSetRegister(pDevice, pReg->ucAddress, pReg->pValue, pReg->pWrittenMask, 0);
    if (status == QD_SUCCESS && pReg->ucAddress == kSensorToggleRegister) bSensorToggle = TRUE;
    ReleaseRemoveLock(UMD_XRPP, LOCK_XPPReconfigureWrite, pDevice);
    if (status != QD_SUCCESS) {
      if (!Quiet(status))
        QD_ERROR("Device 0x%X '%s' XPPSetRegister failed. Reason : 0x%X", DbgLo32(pDevice->DUID),
                 DbgDeviceName(pDevice), static_cast<unsigned>(status));
      QD_WARN("Register 0x%02X - Data %02X %02X %02X - Mask %02X %02X %02X. Was not restored.", pReg->ucAddress,
              pReg->pValue[0], pReg->ulSize > 1 ? pReg->pValue[1] : 0, pReg->ulSize > 2 ? pReg->pValue[2] : 0,
              pReg->pWrittenMask[0], pReg->ulSize > 1 ? pReg->pWrittenMask[1] : 0,
              pReg->ulSize > 2 ? pReg->pWrittenMask[2] : 0);
      break;
    }
    QD_TRACE("XPPReconfiguratorThread - SetRegister %x '%s' - SUCCESS.", pReg->ucAddress, DbgDeviceName(pDevice));
  }
  return bSensorToggle;
}

// A protocol 2.0 device whose firmware changed behind a receiver: the
// receiver scans its devices again instead of the restore.
void RescanParent(QD_DUID parent) {
  tDevice* pParent = g_pDevMgrApi->DeviceGetAndLock(UMD_XRPP, LOCK_XPPReconfiguratorThread, parent);
  if (!pParent) return;
  if (pParent->DeviceType == QD_DEVICETYPE_RECEIVER) XPPRcvScanDevices(pParent);
  QD_TRACE("bailout after receiver rescan");
  ReleaseRemoveLock(UMD_XRPP, LOCK_XPPReconfiguratorThread, pParent);
}

}  // namespace

BOOL XPPFindSleepingChilds(tDevice* pDevice, ULONG_PTR /*ulValue*/, void* pContext) {
  const QD_DUID duid = reinterpret_cast<QD_DUID>(pContext);
  if (pDevice->ParentDevice == duid && (pDevice->UMDcreated & (1u << UMD_XRPP)) && XppInfo(pDevice))
    XPPSetConnectedState(pDevice);
  return TRUE;
}

DWORD WINAPI XPPReconfiguratorThread(LPVOID pParameter) {
  const QD_DUID duid = reinterpret_cast<QD_DUID>(pParameter);
  tDevice* pDevice = g_pDevMgrApi->DeviceGetAndLock(UMD_XRPP, LOCK_XPPReconfiguratorThread, duid);
  if (!pDevice) {
    QD_TRACE("XPPReconfiguratorThread - Device Removal.");
    return 0;
  }
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  QD_TRACE("XPPReconfiguratorThread - Device 0x%08X. '%s' Pending:%d.", DbgLo32(pDevice->DUID),
           DbgDeviceName(pDevice), static_cast<int>(pInfo->lPendingReconfigure));
  if (InterlockedDecrement(&pInfo->lPendingReconfigure) < 0) {
    DbgAssertFailed(__func__, __FILE__, __LINE__, "pXPP->lPendingReconfigure >= 0");
    QD_TRACE("XPPReconfiguratorThread - Too many recongurations.");
    InterlockedExchange(&pInfo->lPendingReconfigure, 0);
  }
  if (XppSessionState() & SESSION_DISCONNECTED) QD_TRACE("XPPReconfiguratorThread - Session is Disconnected.");

  const bool bStarted = XppStarted(pDevice);
  if (bStarted && pInfo->lState == XPP_STATE_CONNECTED) {
    if (XppCap(pDevice, QD_CAP_HIDE) & QD_HIDECAP_PROBE) {
      // The probe that describes the device by the identity its models
      // match: a child by its wireless id, a corded device by its USB
      // identity (a wireless id would give it a model that never matches).
      QD_TRACE("QD_DEVCAP_HIDE");
      const bool bChild = (pInfo->dwFlags & XPP_FLAG_CHILD) != 0;
      WndQueueWorkItem(&g_pXPPMain->WorkItems.List, bChild ? ProbeEweaveXrpp20Thread : ProbeCordedXrpp20Thread,
                       reinterpret_cast<LPVOID>(pDevice->DUID));
    } else if (pInfo->XppVersion == 2 && XPP2ReadFwVersionHasMismatch(pDevice)) {
      const QD_DUID parent = pDevice->ParentDevice;
      if (parent != QD_INVALID_DUID_VALUE) {
        ReleaseRemoveLock(UMD_XRPP, LOCK_XPPReconfiguratorThread, pDevice);
        RescanParent(parent);
        return 0;
      }
      // Without a receiver the device is replaced and comes back through the
      // enumeration this queues, under the model its firmware now has. No
      // restore first: its feature indexes are the old firmware's, which no
      // longer describe it, so a setting could reach another feature.
      XppReplace20Device(pDevice, LOCK_XPPReconfiguratorThread);
      return 0;
    }
  }

  if (pInfo->XppVersion == 2) {
    if (bStarted && pInfo->lState == XPP_STATE_CONNECTED) {
      QD_TRACE("Restoring XRP 2.0 device settings.");
      XPP20RestoreFeatures(pDevice);
    }
    ReleaseRemoveLock(UMD_XRPP, LOCK_XPPReconfiguratorThread, pDevice);
    return 0;
  }

  // Protocol 1.0. Without the register mutex nothing may be written: the
  // pass is given up and the records keep their refresh flags for the next.
  if (!CriticalRegionEnter(pInfo->hRegisterMutex, nullptr)) {
    DbgAssertFailed(__func__, __FILE__, __LINE__, "bGotMutex == TRUE");
    QD_ERROR("XPPReconfiguratorThread - Device 0x%08X '%s': register mutex not obtained, pass given up.",
             DbgLo32(pDevice->DUID), DbgDeviceName(pDevice));
    ReleaseRemoveLock(UMD_XRPP, LOCK_XPPReconfiguratorThread, pDevice);
    return 0;
  }
  const bool bChild = (pInfo->dwFlags & XPP_FLAG_CHILD) != 0;
  const QD_DUID parent = pDevice->ParentDevice;
  static tXPPRegister* s_records[kMaxRecords];  // the worker thread is the only one here
  const ULONG ulCount = Collect(pInfo, s_records);
  SortByWriteIndex(s_records, ulCount);
  const BOOL bSensorToggle = Rewrite(pDevice, s_records, ulCount);
  CriticalRegionLeave(pInfo->hRegisterMutex);

  bool bWake = false;
  if (pDevice->DeviceType != QD_DEVICETYPE_RECEIVER && pInfo->lState == XPP_STATE_CONNECTED) {
    if (pInfo->pStatusEvent)
      g_pDevMgrApi->DeviceDispatchEvent(pDevice, pInfo->pStatusEvent, kStatusBack, nullptr, 0);
    XPPRefreshBatteryStatus(pDevice);
    if (bSensorToggle) XPPRestoreLastActiveDPI(pDevice);
    bWake = pInfo->lState == XPP_STATE_CONNECTED;
  }
  if (!bWake) InterlockedExchange(&pInfo->lTraficInfo, 0);
  ReleaseRemoveLock(UMD_XRPP, LOCK_XPPReconfiguratorThread, pDevice);

  if (bWake) {
    g_pDevMgrApi->DeviceParseList(XPPFindSleepingChilds, 0, reinterpret_cast<void*>(duid), UMD_XRPP);
    if (bChild) {
      QD_TRACE("XPPReconfiguratorThread - Checking if Parent %08X is sleeping.", DbgLo32(parent));
      if (tDevice* pParent = g_pDevMgrApi->DeviceGetAndLock(UMD_XRPP, LOCK_XPPReconfiguratorThread, parent)) {
        XPPSetConnectedState(pParent);
        ReleaseRemoveLock(UMD_XRPP, LOCK_XPPReconfiguratorThread, pParent);
      }
    }
  }
  return 0;
}
