// The device scan of a receiver: it asks which paired devices are connected,
// has the receiver announce them again, waits until each was seen, and turns
// the children that were not announced (ghosts) into link losses. Scans run
// at start-up, on resume and when the console connects again.
#include "DbgTrace.h"
#include "DrvSettings.h"
#include "SynchMgr.h"
#include "XppReceiver.h"
#include "XppHost.h"
#include "XppModule.h"
#include "XppReader.h"
#include "XppRegister.h"

namespace {

constexpr DWORD kScanWaitMs = 5000;
constexpr ULONG kScanPasses = 3;
constexpr LONG kCountOffset = 1000;
constexpr ULONG kGhostReportLength = 20;
constexpr BYTE kGhostReportId = 0x11;

volatile LONG g_lScanWaitMs = -1;  // -1: not read yet

// Count plus its current value minus the offset, by compare-and-exchange.
LONG AddExpected(tXppReceiver& rcv, LONG lCount) {
  for (;;) {
    const LONG lOld = rcv.lExpectedDevicesCount;
    const LONG lNew = lOld + lCount - kCountOffset;
    if (InterlockedCompareExchange(&rcv.lExpectedDevicesCount, lNew, lOld) == lOld) return lNew;
    QD_WARN("Interlocked add retrying");
  }
}

void EmptyGhostList(tXppReceiver& rcv) {
  memset(rcv.ucGhostIndex, 0, sizeof rcv.ucGhostIndex);
  rcv.ulGhostCount = 0;
}

}  // namespace

DWORD XppRcvScanWaitMs() {
  LONG lWait = g_lScanWaitMs;
  if (lWait < 0) {
    DWORD dwValue = 0;
    DWORD dwSize = sizeof dwValue;
    lWait = kScanWaitMs;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, ZEPH_REGISTRY_KEY, "ReceiverScanWait", RRF_RT_REG_DWORD, nullptr, &dwValue,
                     &dwSize) == ERROR_SUCCESS &&
        dwValue > 0 && dwValue <= kScanWaitMs)
      lWait = static_cast<LONG>(dwValue);
    InterlockedCompareExchange(&g_lScanWaitMs, lWait, -1);
  }
  return static_cast<DWORD>(lWait);
}

void XppRcvSetScanWaitMs(DWORD dwWaitMs) { InterlockedExchange(&g_lScanWaitMs, static_cast<LONG>(dwWaitMs)); }

BOOL XPPRcvMarkChildIndexesForDeletion(tDevice* pDevice, ULONG_PTR /*ulIgnored*/, void* pContext) {
  const tDevice* pReceiver = static_cast<const tDevice*>(pContext);
  const XPPDEVINFO* pInfo = XppInfo(pDevice);
  if (pDevice->ParentDevice != pReceiver->DUID || !pInfo || (pInfo->dwFlags & XPP_FLAG_VIRTUAL) ||
      !pInfo->pucDeviceIndex || *pInfo->pucDeviceIndex == 0)
    return TRUE;
  tXppReceiver& rcv = XppInfo(pReceiver)->kind.rcv;
  if (rcv.ulGhostCount < sizeof rcv.ucGhostIndex) rcv.ucGhostIndex[rcv.ulGhostCount++] = *pInfo->pucDeviceIndex;
  return TRUE;
}

void XPPRcvRemoveGhostChildren(tDevice* pReceiver) {
  tXppReceiver& rcv = XppInfo(pReceiver)->kind.rcv;
  const BOOL bMutex = CriticalRegionEnter(rcv.hMutexGhostChildRemoval, nullptr);
  if (!bMutex) QD_ERROR("failed to get hMutexGhostChildRemoval mutex");
  for (UCHAR& ucIndex : rcv.ucGhostIndex) {
    if (ucIndex == 0) continue;
    QD_WARN("Removing a ghost child on index %d", static_cast<int>(ucIndex));
    // A link loss, as if the receiver had reported it.
    tSpontaneousEntry entry = {};
    entry.DUID = pReceiver->DUID;
    entry.Report[0] = kGhostReportId;
    entry.Report[1] = ucIndex;
    entry.Report[2] = XPP_RCV_SUBID_DISCONNECTION;
    entry.Report[3] = 0;
    entry.ulParam = kGhostReportLength;
    entry.pColInfo = 0;
    XppQueueSpontaneous(&entry);
    ucIndex = 0;
  }
  if (bMutex) CriticalRegionLeave(rcv.hMutexGhostChildRemoval);
}

ULONG XPPRcvScanDevices(tDevice* pReceiver) {
  QD_TRACE("XPPRcvScanDevices - Entry (%08X).\n", DbgLo32(pReceiver->DUID));
  const ULONG ulWeave = XppCap(pReceiver, QD_CAP_WEAVE);
  if (ulWeave & XPP_WEAVE_DONTMESSWITHME) {
    QD_WARN("This receiver capability forces skipping scanning for devices.");
    return 1;
  }
  if (!AcquireRemoveLock(UMD_XRPP, LOCK_XPPRcvScanDevices, pReceiver)) {
    QD_TRACE("XPPRcvScanDevices - Exit (no remove lock).\n");
    return 0;
  }
  XPPDEVINFO* pInfo = XppInfo(pReceiver);
  tXppReceiver& rcv = pInfo->kind.rcv;
  QD_STATUS status = QD_UNSUCCESSFULL;
  bool bDone = true;
  if (rcv.ulRcvMode == XPP_MODE_HCI || pReceiver->MasterDevice != QD_INVALID_DUID_VALUE) {
    status = QD_SUCCESS;
  } else {
    const bool bSoftware = (ulWeave & XPP_WEAVE_SOFTWARE_PRESENT) != 0;
    ULONG ulReport = pInfo->Report | XPP_RCV_REPORT_SCAN_BITS;
    ulReport = bSoftware ? ulReport | XPP_RCV_REPORT_SOFTWARE_PRESENT : ulReport & ~XPP_RCV_REPORT_SOFTWARE_PRESENT;
    pInfo->Report = ulReport;
    BYTE value[3] = {static_cast<BYTE>(ulReport), static_cast<BYTE>(ulReport >> 8), static_cast<BYTE>(ulReport >> 16)};
    status = XPPSetRegister(pReceiver, XPP_RCV_REG_REPORTING, value, nullptr, XPP_SET_FETCH_ORIGINAL);
    if (status != QD_SUCCESS && status != QD_DEVICE_REMOVAL)
      QD_ERROR("Unable to initialize receiver flags. Status:0x%X", static_cast<unsigned>(status));
    if (status == QD_SUCCESS && bSoftware) {
      auto* pReg = static_cast<tXPPRegister*>(pInfo->pReg[XPP_RCV_REG_REPORTING]);
      if (pReg && (pReg->pOriginal[1] & (XPP_RCV_REPORT_SOFTWARE_PRESENT >> 8))) {
        QD_ERROR("Receiver '%s' bSoftwarePresent flag was already set.", DbgDeviceName(pReceiver));
        pReg->pOriginal[1] &= static_cast<BYTE>(~(XPP_RCV_REPORT_SOFTWARE_PRESENT >> 8));
      }
    }

    const DWORD dwWait = XppRcvScanWaitMs();
    for (ULONG ulPass = 0; status == QD_SUCCESS && ulPass < kScanPasses && !(ulPass > 0 && bDone); ++ulPass) {
      if (WaitForSingleObject(rcv.hScanCompleteEvent, 0) != WAIT_OBJECT_0) {
        QD_WARN("There was already a receiver scan in progress... waiting up to 5 seconds for it to complete");
        if (WaitForSingleObject(rcv.hScanCompleteEvent, dwWait) == WAIT_TIMEOUT)
          QD_ERROR("Previous receiver scan took more than 5 seconds");
      }
      ResetEvent(rcv.hScanCompleteEvent);
      bDone = false;
      EmptyGhostList(rcv);
      g_pDevMgrApi->DeviceParseList(XPPRcvMarkChildIndexesForDeletion, 0, pReceiver, UMD_XRPP);
      InterlockedExchange(&rcv.lExpectedDevicesCount, kCountOffset);

      BYTE connected[3] = {};
      status = XPPGetRegister(pReceiver, XPP_RCV_REG_CONNECTED, connected);
      QD_ASSERT(QD_SUCCESS == status);
      QD_TRACE("XPPRcvScanDevices - Get Connected Devices(%08X) - 0x%X.\n", static_cast<unsigned>(status),
               static_cast<unsigned>(connected[1]));
      LONG lCount = 0;
      if (status == QD_SUCCESS) {
        lCount = connected[1];
        if (lCount != 0) {
          BYTE announce[3] = {2, 0, 0};
          status = XPPSetRegister(pReceiver, XPP_RCV_REG_CONNECTED, announce, nullptr, 0);
        }
      }
      if (status != QD_SUCCESS) break;

      if (AddExpected(rcv, lCount) < 1) {
        XPPRcvRemoveGhostChildren(pReceiver);
        SetEvent(rcv.hScanCompleteEvent);
      } else {
        HANDLE waits[2] = {rcv.hScanCompleteEvent, pInfo->hStopDeviceEvent};
        const DWORD dwResult = WaitForMultipleObjects(2, waits, FALSE, dwWait);
        if (dwResult == WAIT_OBJECT_0 + 1) {
          status = QD_DEVICE_REMOVAL;
          break;
        }
        if (dwResult == WAIT_TIMEOUT) {
          QD_ERROR("Timeout - Missing Devices - ulLastError: %d. RetryCount: %d.", static_cast<int>(GetLastError()),
                   static_cast<int>(ulPass + 1));
          SetEvent(rcv.hScanCompleteEvent);
          continue;
        }
        if (dwResult != WAIT_OBJECT_0) {
          if (dwResult == WAIT_FAILED)
            QD_ERROR("Wait failed - ulLastError: %d", static_cast<int>(GetLastError()));
          else
            QD_ERROR("Unexpected return value:0x%X - ulLastError: %d", static_cast<unsigned>(dwResult),
                     static_cast<int>(GetLastError()));
          status = QD_INTERNAL_ERROR;
          break;
        }
      }
      bDone = true;
    }
    if (!bDone) {
      if (InterlockedExchange(&rcv.lExpectedDevicesCount, 0) > 0) {
        QD_WARN("receiver scan aborted");
        EmptyGhostList(rcv);
        SetEvent(rcv.hScanCompleteEvent);
      } else {
        QD_WARN("receiver scan completed just as it timed out");
      }
    }
  }
  ReleaseRemoveLock(UMD_XRPP, LOCK_XPPRcvScanDevices, pReceiver);
  QD_TRACE("XPPRcvScanDevices - Exit (%X).\n", static_cast<unsigned>(status));
  return status == QD_SUCCESS ? 1 : 0;
}

