// Every report read from a device's collections: the raw-read event, the
// answer to the request that waits on the collection's owner, or a
// spontaneous report queued for the device and for every child below it.
#include <cstdio>

#include "DbgTrace.h"
#include "QdLockIds.h"
#include "SynchMgr.h"
#include "XppDevices.h"
#include "XppHost.h"
#include "XppHot.h"
#include "XppModule.h"
#include "XppReader.h"
#include "XppReceiver.h"

namespace {

constexpr BYTE XPP_SUBID_DEVICE_DISCONNECTION = 0x40;
constexpr BYTE XPP_SUBID_DEVICE_CONNECTION = 0x41;

// Steps 3 to 6 of the response decision, for the requester.
BOOL DecideResponse(tDevice* pRequester, tColInfo* pColInfo) {
  XPPDEVINFO* pReq = XppInfo(pRequester);
  XPPDEVINFO* pOwner = XppInfo(pColInfo->pDevice);
  const BYTE* pReport = pColInfo->ReadReport;
  const BYTE* pCommand = pReq->pCommand ? pReq->pCommand : g_XppIdleCommand;
  if (pColInfo->dwReadSize < 3 || pReport[1] != pCommand[1]) {
    QD_TRACE("Data packet is not matching a pending command.\n");
    return FALSE;
  }
  XPPUpdateActivityStatus(pRequester);
  ULONG ulOffset = 2;
  if (pReport[2] == XPP_SUBID_ERROR || pReport[2] == XPP20_SUBID_ERROR) {
    QD_TRACE("Response is an error packet.\n");
    ulOffset = 3;
  }
  // Only the bytes this read brought count: a short report must not match
  // on what an earlier one left in the buffer.
  const ULONG ulCompare = pReq->ulCommandCompareSize;
  if (ulCompare > XPP_REPORT_SIZE - ulOffset || ulOffset + ulCompare > pColInfo->dwReadSize ||
      memcmp(pReport + ulOffset, pCommand + 2, ulCompare) != 0) {
    QD_TRACE("Data packet is not matching a pending command.\n");
    return FALSE;
  }
  pOwner->ResponseTime = XppHighResClock() ? XppNow() : static_cast<ULONGLONG>(GetTickCount());
  QD_TRACE("Response to a command. DUID 0x%08X (%s) is expecting one.\n", DbgLo32(pRequester->DUID),
           DbgDeviceName(pRequester));
  if (pOwner->hResponseEvent) {
    memcpy(pReq->Response, pColInfo->ReadReport, XPP_REPORT_SIZE);
    pReq->dwResponseSize = pColInfo->dwReadSize;
    SetEvent(pOwner->hResponseEvent);
  } else {
    QD_ERROR("No event was set to signal the response.\n");
  }
  return TRUE;
}

struct tForward {
  tDevice* pParent;
  tColInfo* pColInfo;
};

BOOL ForwardCallback(tDevice* pChild, ULONG_PTR /*ulValue*/, void* pContext) {
  auto* pForward = static_cast<tForward*>(pContext);
  const QD_DUID parent = pForward->pParent->DUID;
  if (pChild == pForward->pParent || (pChild->ParentDevice != parent && pChild->MasterDevice != parent)) return TRUE;
  if (!AcquireRemoveLock(UMD_XRPP, LOCK_XPPProcessReadRecursive, pChild)) {
    QD_TRACE("Device 0x%08X (%s) is being removed (Removal:%d)\n", DbgLo32(pChild->DUID), DbgDeviceName(pChild),
             static_cast<int>(pChild->RemoveLock[UMD_XRPP].lRemoval));
    QD_ASSERT(pChild->RemoveLock[UMD_XRPP].lRemoval);
    return TRUE;
  }
  XPPDEVINFO* pInfo = XppInfo(pChild);
  if (pInfo && (pInfo->dwFlags & XPP_FLAG_CHILD)) {
    QD_TRACE("forwarding notification to child device duid=0x%x '%s'\n", DbgLo32(pChild->DUID),
             DbgDeviceName(pChild));
    XPPProcessSpontaneous(pChild, pForward->pColInfo);
  }
  ReleaseRemoveLock(UMD_XRPP, LOCK_XPPProcessReadRecursive, pChild);
  return TRUE;
}

}  // namespace

LONG XppQueueSpontaneous(const tSpontaneousEntry* pEntry) {
  if (!g_pXPPMain) return -1;
  QD_TRACE("Placing event in spontaneous FIFO queue.\n");
  const LONG lCount = FifoAdd(g_pXPPMain, &g_pXPPMain->Fifo, pEntry, g_pXPPMain->hFifoMutex);
  if (lCount < 0) {
    // Nothing else will tell of it: the report is gone.
    QD_ERROR("Spontaneous FIFO full: report SubId 0x%02X of device 0x%08X lost.\n", pEntry->Report[2],
             DbgLo32(pEntry->DUID));
    return lCount;
  }
  QD_TRACE("Spontaneous FIFO now contains %d element(s).\n", static_cast<int>(lCount));
  if (lCount == 1) {
    const BOOL bStatus = SetEvent(g_pXPPMain->hFifoEvent);
    QD_ASSERT(TRUE == bStatus);
  }
  return lCount;
}

void XPPProcessRead(tDevice* pDevice, tColInfo* pColInfo) {
  if (!AcquireRemoveLock(UMD_XRPP, LOCK_XPPProcessReadMain, pDevice)) {
    QD_ERROR("Failed to acquire the remove lock.\n");
    return;
  }
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  QD_TRACE("Entry - Device 0x%08X (%s) - Traffic:%d.\n", DbgLo32(pDevice->DUID), DbgDeviceName(pDevice),
           static_cast<int>(pInfo->lTraficInfo));
  if (pInfo->pReadComplete)
    g_pDevMgrApi->DeviceDispatchEvent(pDevice, pInfo->pReadComplete, 1, pColInfo->ReadReport, pColInfo->dwReadSize);
  if (!XPPProcessResponse(pDevice, pColInfo)) XPPProcessSpontaneous(pDevice, pColInfo);
  ReleaseRemoveLock(UMD_XRPP, LOCK_XPPProcessReadMain, pDevice);
}

BOOL XPPProcessResponse(tDevice* pDevice, tColInfo* pColInfo) {
  tDevice* pOwnerDevice = pColInfo->pDevice;
  if (!pOwnerDevice || !XppInfo(pOwnerDevice)) return FALSE;
  const QD_DUID requester = static_cast<QD_DUID>(
      InterlockedCompareExchange64(reinterpret_cast<volatile LONG64*>(&XppInfo(pOwnerDevice)->Requester), 0, 0));
  if (requester == QD_INVALID_DUID_VALUE) {
    QD_TRACE("No request pending.\n");
    return FALSE;
  }
  if (requester == pDevice->DUID) return DecideResponse(pDevice, pColInfo);

  // A child behind a receiver gets its answers through the receiver.
  tDevice* pRequester = g_pDevMgrApi->DeviceGetAndLock(UMD_XRPP, LOCK_XPPProcessResponse, requester);
  if (!pRequester) {
    QD_ERROR("Response received for a device being removed.\n");
    return FALSE;
  }
  const BOOL bProcessed = XppInfo(pRequester) ? DecideResponse(pRequester, pColInfo) : FALSE;
  ReleaseRemoveLock(UMD_XRPP, LOCK_XPPProcessResponse, pRequester);
  return bProcessed;
}

BOOL XPPProcessSpontaneous(tDevice* pDevice, tColInfo* pColInfo) {
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  QD_TRACE("Entry %s\n", DbgDeviceName(pDevice));
  XPPUpdateActivityStatus(pDevice);

  tSpontaneousEntry entry;
  entry.DUID = pDevice->DUID;
  memcpy(entry.Report, pColInfo->ReadReport, XPP_REPORT_SIZE);
  entry.ulParam = pColInfo->dwReadSize;
  entry.pColInfo = reinterpret_cast<ULONG_PTR>(pColInfo);
  const BYTE subId = entry.Report[2];

  if (pInfo->pHOT) {
    if (subId == 0x50) return bProcessHOTNotification(pDevice, pColInfo);
    if ((subId & 0xF8) == 0x90) return bProcessHOTInput(pDevice, pColInfo);
  }

  const BOOL bCounted = pInfo->ProcessEvent == XPPRcvDispatchEvent &&
                        (subId == XPP_SUBID_DEVICE_CONNECTION || subId == XPP_SUBID_DEVICE_DISCONNECTION);
  BOOL bGhostMutex = FALSE;
  if (bCounted) {
    bGhostMutex = CriticalRegionEnter(pInfo->kind.rcv.hMutexGhostChildRemoval, nullptr);
    if (!bGhostMutex) QD_ERROR("failed to get hMutexGhostChildRemoval mutex\n");
    QD_TRACE("ExpectedDevicesCount:%d.\n", static_cast<int>(pInfo->kind.rcv.lExpectedDevicesCount));
  }

  XppQueueSpontaneous(&entry);

  if (bCounted) {
    tXppReceiver& rcv = pInfo->kind.rcv;
    for (UCHAR& index : rcv.ucGhostIndex)
      if (index == entry.Report[1]) index = 0;
    if (bGhostMutex) CriticalRegionLeave(rcv.hMutexGhostChildRemoval);
    QD_TRACE("lExpectedDevicesCount is %d\n", static_cast<int>(rcv.lExpectedDevicesCount));
    if (rcv.lExpectedDevicesCount < -1000) {
      QD_TRACE("preventing expected devices count overflow from negative to positive values\n");
    } else {
      const LONG lCount = InterlockedDecrement(&rcv.lExpectedDevicesCount);
      if (lCount == 0) {
        QD_TRACE("this was the last expected device\n");
        XPPRcvRemoveGhostChildren(pDevice);
        const BOOL bStatus = SetEvent(rcv.hScanCompleteEvent);
        QD_TRACE("XPPRcvProcessConnect - Receiver Scan Complete. SetEvent(0x%08X) %d.\n",
                 DbgLo32(rcv.hScanCompleteEvent), static_cast<int>(bStatus));
        QD_ASSERT(bStatus);
      } else if (lCount < 0) {
        QD_TRACE("not counting arrivals (lExpectedDevicesCount decremented to %d)\n", static_cast<int>(lCount));
      } else {
        QD_TRACE("counted device arrival (lExpectedDevicesCount decremented to %d)\n", static_cast<int>(lCount));
      }
    }
  }

  // The quick walk runs under the device-list mutex.
  tForward forward = {pDevice, pColInfo};
  g_pDevMgrApi->DeviceParseListQuick(ForwardCallback, 0, &forward);
  return TRUE;
}
