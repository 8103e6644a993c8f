// The reader thread of a device (one overlapped read outstanding on each of
// its collections), the queue thread that runs the device kinds' event
// processors for spontaneous reports, and removal by handle.
#include <cstdio>

#include "DbgTrace.h"
#include "QdLockIds.h"
#include "DevPort.h"
#include "SynchMgr.h"
#include "WndWindow.h"
#include "XppDevices.h"
#include "XppDump.h"
#include "XppHost.h"
#include "XppModule.h"
#include "XppReader.h"

namespace {

constexpr DWORD XPP_READER_READY_WAIT = 1000;
constexpr DWORD XPP_REMOVED_HANDLE_PAUSE = 100;
constexpr ULONG XPP_READ_FAILURE_LIMIT = 7;
constexpr ULONG XPP_LINK_KEY_OFFSET = 4;

ULONG ReadLength(const tColInfo* pCol) { return pCol->ulInputLength < XPP_REPORT_SIZE ? pCol->ulInputLength : XPP_REPORT_SIZE; }

bool EndsReader(DWORD dwError, ULONG ulFailures) {
  return dwError == ERROR_DEVICE_NOT_CONNECTED || dwError == ERROR_ACCESS_DENIED ||
         ulFailures >= XPP_READ_FAILURE_LIMIT;
}

// Whether any collection still has a read outstanding or is to be armed.
bool AnyReadAlive(tColInfo* const* pList, ULONG ulCount) {
  for (ULONG i = 0; i < ulCount; ++i)
    if (pList[i]->dwLastError == 0 || pList[i]->dwLastError == ERROR_IO_PENDING) return true;
  return false;
}

}  // namespace

void XppDumpReport(const tDevice* /*pDevice*/, const BYTE* pReport, ULONG ulSize) {
  // A keyboard's link key, also one behind a receiver, never reaches a
  // trace: only the header and the length byte are dumped.
  if (ulSize > XPP_LINK_KEY_OFFSET && XppHoldsLinkKey(pReport)) ulSize = XPP_LINK_KEY_OFFSET;
  DbgPrintData("xrpp read", pReport, ulSize);
}

BOOL XPPStartReadThread(tDevice* pDevice) {
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  if (pInfo->dwFlags & XPP_FLAG_CHILD) {
    QD_TRACE("XPPStartReadThread - Virtual device don't have ReadThread.\n");
    return TRUE;
  }
  const tDevPort* pPort = DevPort();
  BOOL bOpened = TRUE;
  for (ULONG i = 0; i < XPP_MAX_COLLECTIONS && bOpened; ++i) {
    tColInfo* pCol = pInfo->pCol[i];
    if (!pCol) continue;
    if (!pCol->hHandle) {
      char sPath[MAX_PATH];
      const int n = snprintf(sPath, sizeof sPath, "%s\\ZEPHMNPR", pCol->sPath);
      HANDLE h = INVALID_HANDLE_VALUE;
      if (n > 0 && n < static_cast<int>(sizeof sPath))
        h = pPort->pCreateFileA(sPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        QD_ERROR("XPPStartReadThread - Col[%d] - '%s' failed to open. Reason:%d.\n", static_cast<int>(i), pCol->sPath,
                 static_cast<int>(GetLastError()));
        bOpened = FALSE;
        break;
      }
      pCol->hHandle = h;
    }
    if (!pCol->hHandleNotification && pCol->hHandle != INVALID_HANDLE_VALUE && !XppMainClosing() &&
        g_pXPPMain->hWnd) {
      pCol->hHandleNotification = WndRegisterHandleChangeNotifications(g_pXPPMain->hWnd, pCol->hHandle);
      QD_ASSERT(pCol->hHandleNotification != NULL);
    }
    QD_TRACE("XPPStartReadThread - Col[%d] - Handle:0x%X - Notif:0x%X.\n", static_cast<int>(i),
             DbgLo32(pCol->hHandle), DbgLo32(pCol->hHandleNotification));
  }

  BOOL bResult = bOpened;
  if (bOpened && !pInfo->hReadThread) {
    ResetEvent(pInfo->hStopDeviceEvent);
    QD_ASSERT(pInfo->hReadThreadStopEvent == NULL);
    pInfo->hReadThreadStopEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    pInfo->hReadThread = CreateThread(nullptr, 0, XPPReadThread, pDevice, 0, nullptr);
    if (pInfo->hReadThread) {
      if (WaitForSingleObject(pInfo->hResponseEvent, XPP_READER_READY_WAIT) != WAIT_OBJECT_0)
        QD_ERROR("XPPReadThread failed to signal its ready state\n");
    }
    bResult = pInfo->hReadThread != nullptr;
  }
  if (!bResult) XPPStopReadThread(pDevice, nullptr);
  return bResult;
}

void XPPStopReadThread(tDevice* pDevice, HANDLE hRemovedHandle) {
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  if (pInfo->dwFlags & XPP_FLAG_CHILD) return;
  if (pInfo->hReadThreadStopEvent) {
    const BOOL bSet = SetEvent(pInfo->hReadThreadStopEvent);
    QD_TRACE("Signaled hReadStopThreadEvent 0x%X - Error:%d.\n", DbgLo32(pInfo->hReadThreadStopEvent),
             static_cast<int>(bSet ? 0 : GetLastError()));
    DWORD wait = WAIT_FAILED;
    if (pInfo->hReadThread) {
      wait = WaitForSingleObject(pInfo->hReadThread, STOP_THREAD_WAIT);
      if (wait == WAIT_TIMEOUT) QD_WARN("Read thread didn't terminate within one minute, will force termination\n");
    }
    if (pInfo->hReadThread && (!bSet || wait == WAIT_TIMEOUT)) {
      QD_TRACE("XPPStopReadThread calling TerminateThread\n");
      if (!TerminateThread(pInfo->hReadThread, 1)) {
        QD_TRACE("TerminateThread( 0x%08X ) failed %d %d\n", DbgLo32(pInfo->hReadThread), static_cast<int>(GetLastError()), 0);
        QD_ASSERT(FALSE);
      }
    }
  } else {
    QD_ASSERT(pInfo->hReadThread == NULL);
  }
  CleanUpHandle(&pInfo->hReadThreadStopEvent);
  CleanUpHandle(&pInfo->hReadThread);

  for (tColInfo* pCol : pInfo->pCol) {
    if (!pCol) continue;
    if (pCol->hHandleNotification && !XppMainClosing()) {
      QD_TRACE("Unregistering 0x%08X (Handle:0x%X) - Device '%s' (0x%08X).\n", DbgLo32(pCol->hHandleNotification),
               DbgLo32(pCol->hHandle), DbgDeviceName(pDevice), DbgLo32(pDevice->DUID));
      WndUnregisterDeviceChangeNotifications(pCol->hHandleNotification);
    }
    pCol->hHandleNotification = nullptr;
  }
  if (hRemovedHandle) Sleep(XPP_REMOVED_HANDLE_PAUSE);
  for (tColInfo* pCol : pInfo->pCol)
    if (pCol) CleanUpHandle(&pCol->hHandle);
}

DWORD WINAPI XPPReadThread(LPVOID pParameter) {
  tDevice* pDevice = static_cast<tDevice*>(pParameter);
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  const tDevPort* pPort = DevPort();

  tColInfo* pList[XPP_MAX_COLLECTIONS];
  ULONG ulSlot[XPP_MAX_COLLECTIONS];
  HANDLE hWaits[XPP_MAX_COLLECTIONS + 1];
  ULONG ulColCount = 0;
  for (ULONG i = 0; i < XPP_MAX_COLLECTIONS; ++i) {
    tColInfo* pCol = pInfo->pCol[i];
    if (!pCol || !pCol->hHandle || pCol->hHandle == INVALID_HANDLE_VALUE) continue;
    ZeroMemory(&pCol->ReadOverlapped, sizeof pCol->ReadOverlapped);
    pCol->ReadOverlapped.hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    pCol->dwLastError = 0;
    QD_TRACE("XPPReadThread - Found Col %d PATH : '%s'.\n", static_cast<int>(i), pCol->sPath);
    pList[ulColCount] = pCol;
    ulSlot[ulColCount] = i;
    hWaits[ulColCount] = pCol->ReadOverlapped.hEvent;
    ++ulColCount;
  }
  hWaits[ulColCount] = pInfo->hReadThreadStopEvent;
  QD_ASSERT(ulColCount > 0);
  QD_TRACE("XPPReadThread - %d Collections are going to be read by this thread.\n", static_cast<int>(ulColCount));

  ULONG ulFailures = 0;
  BOOL bReady = FALSE;
  BOOL bRun = TRUE;
  while (bRun) {
    // Arm every idle collection; reads that complete at once are handled
    // here and the collection is armed again in a further pass.
    BOOL bCompletedAtOnce;
    do {
      bCompletedAtOnce = FALSE;
      for (ULONG i = 0; i < ulColCount; ++i) {
        tColInfo* pCol = pList[i];
        if (pCol->dwLastError != 0) continue;
        pCol->dwReadSize = 0;
        if (pPort->pReadFile(pCol->hHandle, pCol->ReadReport, ReadLength(pCol), &pCol->dwReadSize,
                             &pCol->ReadOverlapped)) {
          pCol->dwLastError = 0;
          ulFailures = 0;
          bCompletedAtOnce = TRUE;
          XppDumpReport(pDevice, pCol->ReadReport, pCol->dwReadSize);
          XPPProcessRead(pDevice, pCol);
          continue;
        }
        pCol->dwLastError = GetLastError();
        if (pCol->dwLastError != ERROR_INVALID_HANDLE && pCol->dwLastError != ERROR_IO_PENDING &&
            pCol->dwLastError != ERROR_DEVICE_NOT_CONNECTED) {
          QD_ASSERT(pCol->dwLastError == ERROR_IO_PENDING);
          QD_ERROR("XPPReadThread - Unexpected Read Error %d (0x%X).\n", static_cast<int>(pCol->dwLastError),
                   static_cast<unsigned>(pCol->dwLastError));
        }
      }
    } while (bCompletedAtOnce);

    // With no read left to wait for, nothing would ever wake this thread.
    if (!AnyReadAlive(pList, ulColCount)) {
      QD_ERROR("XPPReadThread - No collection can be read any more.\n");
      break;
    }
    QD_TRACE("XPPReadThread - All Read operations are pending.\n");
    if (!bReady) {
      SetEvent(pInfo->hResponseEvent);
      bReady = TRUE;
    }

    const DWORD wait = WaitForMultipleObjects(ulColCount + 1, hWaits, FALSE, INFINITE);
    if (wait < WAIT_OBJECT_0 + ulColCount) {
      const ULONG i = wait - WAIT_OBJECT_0;
      tColInfo* pCol = pList[i];
      BOOL bStatus = FALSE;
      if (pCol->hHandle) {
        bStatus = pPort->pGetOverlappedResult(pCol->hHandle, &pCol->ReadOverlapped, &pCol->dwReadSize, FALSE);
        pCol->dwLastError = bStatus ? 0 : GetLastError();
      } else {
        pCol->dwLastError = ERROR_INVALID_HANDLE;
      }
      QD_TRACE("XPPReadThread - Collection %d has completed. Status %d. LastError %d.\n", static_cast<int>(ulSlot[i]),
               static_cast<int>(bStatus), static_cast<int>(pCol->dwLastError));
      if (bStatus) {
        pCol->dwLastError = 0;
        ulFailures = 0;
        XppDumpReport(pDevice, pCol->ReadReport, pCol->dwReadSize);
        XPPProcessRead(pDevice, pCol);
      } else {
        ++ulFailures;
        if (EndsReader(pCol->dwLastError, ulFailures)) bRun = FALSE;
      }
    } else if (wait == WAIT_OBJECT_0 + ulColCount) {
      QD_TRACE("XPPReadThread - Normal Thread termination requested.\n");
      bRun = FALSE;
    } else {
      QD_ASSERT(FALSE);
      ++ulFailures;
      if (ulFailures >= XPP_READ_FAILURE_LIMIT) bRun = FALSE;
    }
  }

  QD_TRACE("Setting hStopDeviceEvent\n");
  const BOOL bSet = SetEvent(pInfo->hStopDeviceEvent);
  QD_ASSERT(bSet);
  for (ULONG i = 0; i < ulColCount; ++i) {
    tColInfo* pCol = pList[i];
    QD_TRACE("XPPReadThread - Cleanup - hEvent:0x%08X - hHandle:0x%08X - pCol[%d]->dwLastError:%d.\n",
             DbgLo32(pCol->ReadOverlapped.hEvent), DbgLo32(pCol->hHandle), static_cast<int>(ulSlot[i]),
             static_cast<int>(pCol->dwLastError));
    if (pCol->dwLastError == ERROR_IO_PENDING && pCol->hHandle && !IsDeadHandle(pCol->hHandle)) {
      const BOOL bCancel = pPort->pCancelIo(pCol->hHandle);
      QD_TRACE("XPPReadThread - CancelIo %d - %d.\n", static_cast<int>(bCancel),
               static_cast<int>(bCancel ? 0 : GetLastError()));
      // The cancelled read must be over before its event goes.
      if (bCancel) {
        DWORD dwDone = 0;
        pPort->pGetOverlappedResult(pCol->hHandle, &pCol->ReadOverlapped, &dwDone, TRUE);
      }
    }
    const BOOL bClosed = CloseHandle(pCol->ReadOverlapped.hEvent);
    QD_ASSERT(bClosed);
    pCol->ReadOverlapped.hEvent = nullptr;
  }
  QD_TRACE("XPPReadThread - Exit.\n");
  return 0;
}

DWORD WINAPI XPPFifoThread(LPVOID /*pParameter*/) {
  HANDLE hEventList[2] = {g_pXPPMain->hFifoEvent, g_pXPPMain->hStopFifoThreadEvent};
  QD_ASSERT(hEventList[0] != NULL);
  QD_ASSERT(hEventList[1] != NULL);
  for (;;) {
    const DWORD wait = WaitForMultipleObjects(2, hEventList, FALSE, INFINITE);
    if (wait == WAIT_OBJECT_0) {
      QD_TRACE("XPPFifoThread - FIFO event triggered.\n");
      tSpontaneousEntry entry;
      // This thread is the FIFO's one reader: a report waits for no mutex
      // on its way to its processor; the FIFO is looked at under the mutex
      // only once it seems empty, after the last report's dispatch.
      while (FifoGetOwn(g_pXPPMain, &g_pXPPMain->Fifo, &entry, g_pXPPMain->hFifoMutex) > 0) {
        tDevice* pDevice = g_pDevMgrApi->DeviceGetAndLock(UMD_XRPP, LOCK_XPPFifoThread, entry.DUID);
        if (!pDevice) continue;
        XPPDEVINFO* pInfo = XppInfo(pDevice);
        if (pInfo && pInfo->ProcessEvent)
          pInfo->ProcessEvent(pDevice, entry.Report, entry.ulParam, reinterpret_cast<tColInfo*>(entry.pColInfo));
        else
          QD_ERROR("No event processing function setup\n");
        ReleaseRemoveLock(UMD_XRPP, LOCK_XPPFifoThread, pDevice);
      }
    } else if (wait == WAIT_OBJECT_0 + 1) {
      QD_TRACE("XPPFifoThread - Normal TERMINATION event received.\n");
      break;
    } else {
      QD_ERROR("XPPFifoThread - UNEXPECTED WAIT return code.\n");
      QD_ASSERT(FALSE);
      break;
    }
  }
  return 0;
}

DWORD WINAPI XPPRemoveFromHandle(LPVOID pParameter) {
  HANDLE hHandle = static_cast<HANDLE>(pParameter);
  tDevice* pDevice = XPPFindDeviceFromHandle(hHandle, LOCK_XPPRemoveFromHandle);
  if (!pDevice) {
    QD_TRACE("%s - Device HANDLE %IX Not Found.\n", __func__, reinterpret_cast<ULONG_PTR>(hHandle));
    return 0;
  }
  XPPStopReadThread(pDevice, hHandle);
  QD_TRACE("XPPTerminatorThread - CALLING REMOVAL - %08X.\n", DbgLo32(pDevice->DUID));
  const BOOL bRemoved = g_pDevMgrApi->DeviceRemove(LOCK_XPPRemoveFromHandle, UMD_XRPP, pDevice, 0);
  QD_ASSERT(bRemoved);
  return 0;
}

DWORD WINAPI XPPRemoveFromDUID(LPVOID pParameter) {
  const QD_DUID duid = reinterpret_cast<ULONG_PTR>(pParameter);
  tDevice* pDevice = g_pDevMgrApi->DeviceGetAndLock(UMD_XRPP, LOCK_XPPRemoveFromDUID, duid);
  if (pDevice)
    g_pDevMgrApi->DeviceRemove(LOCK_XPPRemoveFromDUID, UMD_XRPP, pDevice, 1);
  else
    QD_TRACE("could not acquire XRPP lock on device %08X\n", DbgLo32(duid));
  return 0;
}
