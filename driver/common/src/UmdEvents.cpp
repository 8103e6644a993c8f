// The filter-module manager's traffic with a filter driver: requests with a
// time limit, the per-device event thread, the time stamp, the walk over the
// main process's hardware events and the dump of the per-device header.
#include "UmdMgr.h"

#include "DbgTrace.h"
#include "DevPort.h"
#include "DrvEventRecords.h"
#include "DrvMainData.h"
#include "QdDevice.h"
#include "QdLockIds.h"
#include "SynchMgr.h"
#include "UmdDeviceWalk.h"

namespace {

constexpr DWORD UMD_THREAD_WAIT_MS = 60000;
constexpr ULONG UMD_FLAG_PASS_THROUGH = 0x10;

struct UmdThreadStart {
  tDevice* pDevice;
  UmdGlobal* pUmdGlobal;
  HANDLE hStartEvent;
};

// A request the driver no longer completes in time, or whose reader stops,
// is cancelled; its event and overlapped record stay until the driver has
// let go of them.
void CancelAndDrain(HANDLE hHandle, OVERLAPPED* pOverlapped) {
  const tDevPort* pPort = DevPort();
  if (!pPort->pCancelIo(hHandle))
    QD_WARN("CancelIo( 0x%X ) failed. Reason:%d", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(hHandle)),
            static_cast<int>(GetLastError()));
  DWORD dwIgnored = 0;
  pPort->pGetOverlappedResult(hHandle, pOverlapped, &dwIgnored, TRUE);
}

DWORD WINAPI UmdEventThread(LPVOID pParameter) {
  auto* pStart = static_cast<UmdThreadStart*>(pParameter);
  tDevice* pDevice = pStart->pDevice;
  UmdGlobal* pUmdGlobal = pStart->pUmdGlobal;
  HANDLE hStartEvent = pStart->hStartEvent;
  HeapFree(GetProcessHeap(), 0, pStart);
  QD_ASSERT(pDevice);
  if (pDevice == NULL) return 0;
  UmdDevInfo* pInfo = pUmdGlobal->pUmdCallbackGetDevInfo(pDevice);
  HANDLE hHandle = pInfo ? pInfo->hHandle : NULL;
  if (hHandle == NULL) {
    QD_TRACE("hHandle is NULL");
    return 0;
  }
  OVERLAPPED overlapped = {};
  overlapped.hEvent = CreateEventA(NULL, FALSE, FALSE, NULL);
  if (overlapped.hEvent == NULL) {
    QD_TRACE("CreateEvent Failed (%d)", static_cast<int>(GetLastError()));
    return 0;
  }
  HANDLE waits[2] = {overlapped.hEvent, pInfo->hEventThreadStopEvent};
  SetEvent(hStartEvent);

  const tDevPort* pPort = DevPort();
  BYTE packet[UMD_EVENT_PACKET_SIZE];
  ULONG ulFailures = 0;
  for (;;) {
    DWORD dwReturned = 0;
    bool bPacket = false;
    if (pPort->pDeviceIoControl(hHandle, IOCTL_RAWPDO_READ_EVENT, NULL, 0, packet, sizeof packet, &dwReturned,
                                &overlapped)) {
      bPacket = true;
    } else if (GetLastError() == ERROR_IO_PENDING) {
      QD_TRACE("pending");
      const DWORD dwWait = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
      if (dwWait == WAIT_OBJECT_0) {
        if (pPort->pGetOverlappedResult(hHandle, &overlapped, &dwReturned, FALSE)) {
          QD_TRACE("pended event good");
          bPacket = true;
        } else {
          const DWORD dwError = GetLastError();
          QD_TRACE("UmdEventThread - GetOverlappedResult Status %d. LastError %08X\n", 0,
                   static_cast<unsigned>(dwError));
          if (dwError == ERROR_DEVICE_NOT_CONNECTED || dwError == ERROR_ACCESS_DENIED ||
              dwError == ERROR_OPERATION_ABORTED)
            break;
          if (++ulFailures >= UMD_EVENT_FAILURE_LIMIT) {
            QD_WARN("Event thread got 5 errors in a row, so bailing out of event thread");
            break;
          }
          continue;
        }
      } else if (dwWait == WAIT_OBJECT_0 + 1) {
        QD_TRACE("hEventThreadStopEvent detected, aborting event thread");
        CancelAndDrain(hHandle, &overlapped);
        break;
      } else {
        QD_ERROR("WaitForMultipleObjects returned unexpected result %d", static_cast<int>(dwWait));
        QD_ASSERT(!"WaitForMultipleObjects");
        if (++ulFailures >= UMD_EVENT_FAILURE_LIMIT) {
          QD_ERROR("Event thread got 5 unexpected return values in a row, so bailing out of event thread");
          // The read may still be under way: it must not outlive the record.
          CancelAndDrain(hHandle, &overlapped);
          break;
        }
        continue;
      }
    } else {
      const DWORD dwError = GetLastError();
      QD_TRACE("UmdEventThread - DeviceIoControl failed with error %d %08X, retry %d\n", static_cast<int>(dwError),
               static_cast<unsigned>(dwError), static_cast<int>(ulFailures));
      if (++ulFailures >= UMD_EVENT_FAILURE_LIMIT) {
        QD_WARN("Event thread got 5 errors in a row, so bailing out of event thread");
        break;
      }
      continue;
    }
    if (bPacket) {
      if (!AcquireRemoveLock(pUmdGlobal->DeviceUMD, LOCK_UmdProcessEvent, pDevice)) {
        QD_TRACE("Could not acquire LOCK_UmdProcessEvent, so bailing out of event thread");
        break;
      }
      pUmdGlobal->pUmdCallbackProcessEvent(pDevice, packet, dwReturned);
      ulFailures = 0;
      ReleaseRemoveLock(pUmdGlobal->DeviceUMD, LOCK_UmdProcessEvent, pDevice);
    }
  }
  const BOOL bStatus = CloseHandle(overlapped.hEvent);
  QD_ASSERT(bStatus);
  QD_TRACE("exit");
  return 0;
}

}  // namespace

QD_STATUS UmdSendIoctl(UmdGlobal* pUmdGlobal, tDevice* pDevice, DWORD dwIoctl, const void* pIn, ULONG ulInSize,
                       void* pOut, ULONG ulOutSize, ULONG* pulReturned) {
  QD_TRACE("Entry - pDevice:0x%X Ioctl:0x%X In:%d Out:%d.", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(pDevice)),
           static_cast<unsigned>(dwIoctl), static_cast<int>(ulInSize), static_cast<int>(ulOutSize));
  if (pIn && ulInSize >= 4) QD_TRACE("id=%d", *static_cast<const int*>(pIn));
  if (pDevice == NULL) {
    QD_ERROR("pDevice is NULL.");
    return QD_INTERNAL_ERROR;
  }
  UmdDevInfo* pInfo = pUmdGlobal ? pUmdGlobal->pUmdCallbackGetDevInfo(pDevice) : NULL;
  if (pInfo == NULL) {
    QD_ERROR("NULL == pDevInfo.");
    return QD_INTERNAL_ERROR;
  }
  HANDLE hDriver = pInfo->hHandle;
  if (hDriver == INVALID_HANDLE_VALUE || hDriver == NULL || IsDeadHandle(hDriver)) {
    QD_WARN("hDriver == INVALID_HANDLE_VALUE.");
    return QD_DEVICE_REMOVAL;
  }
  OVERLAPPED overlapped = {};
  overlapped.hEvent = CreateEventA(NULL, FALSE, FALSE, NULL);
  if (overlapped.hEvent == NULL) {
    QD_ERROR("CreateEvent failed. Reason:%d", static_cast<int>(GetLastError()));
    return QD_LOW_RESOURCES;
  }
  const tDevPort* pPort = DevPort();
  DWORD dwReturned = 0;
  BOOL bStatus = pPort->pDeviceIoControl(hDriver, dwIoctl, const_cast<void*>(pIn), ulInSize, pOut, ulOutSize,
                                         &dwReturned, &overlapped);
  DWORD dwLastError = bStatus ? 0 : GetLastError();
  QD_TRACE("hDriver:0x%X - bStatus:%d - LastError:0x%X(%d).\n",
           static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(hDriver)), bStatus, static_cast<unsigned>(dwLastError),
           static_cast<int>(dwLastError));
  if (!bStatus && dwLastError == ERROR_IO_PENDING) {
    QD_TRACE("UmdSendIoctl - WAITING ON WRITE TO COMPLETE\n");
    if (WaitForSingleObject(overlapped.hEvent, UMD_IOCTL_TIMEOUT_MS) == WAIT_OBJECT_0) {
      bStatus = pPort->pGetOverlappedResult(hDriver, &overlapped, &dwReturned, FALSE);
      dwLastError = bStatus ? 0 : GetLastError();
      QD_TRACE("UmdSendIoctl - Write complete. bStatus = %d dwLastError %d\n", bStatus, static_cast<int>(dwLastError));
    } else {
      QD_TRACE("UmdSendIoctl - Write failed. value = %d dwLastError:%d\n", 0, static_cast<int>(dwLastError));
      QD_TRACE("UmdSendIoctl - WRITE TIMEOUT - I/O is going to be canceled\n");
      // The event and the record are released only once the driver has
      // finished with them.
      CancelAndDrain(hDriver, &overlapped);
      dwReturned = 0;
    }
  }
  QD_STATUS status = QD_SUCCESS;
  if (bStatus) {
    QD_TRACE("DeviceIoControl( ) Success - Device:'%s' - dwWritten:%d.", pInfo->sPath, static_cast<int>(dwReturned));
  } else {
    switch (dwLastError) {
      case ERROR_IO_PENDING:
        QD_ERROR("We shouldn't get this status again. We waited already.");
        status = QD_INTERNAL_ERROR;
        break;
      case ERROR_GEN_FAILURE:
      case ERROR_FILE_NOT_FOUND:
      case ERROR_INVALID_HANDLE:
      case ERROR_BAD_COMMAND:
      case ERROR_DEVICE_NOT_CONNECTED:
        if (!IsDeadHandle(hDriver))
          QD_WARN("Handle (0x%X) removal event may have been missed.",
                  static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(hDriver)));
        status = QD_DEVICE_REMOVAL;
        break;
      default:
        QD_ERROR("DeviceIoControl FAILED - Error:%d.", static_cast<int>(dwLastError));
        status = QD_IOCONTROL_ERROR;
        break;
    }
  }
  CloseHandle(overlapped.hEvent);
  if (pulReturned) *pulReturned = dwReturned;
  QD_TRACE("Exit\n");
  return status;
}

BOOL UmdStartEventThread(UmdGlobal* pUmdGlobal, tDevice* pDevice, UmdDevInfo* pInfo) {
  if (pInfo->hEventThread != NULL) return TRUE;
  auto* pStart = static_cast<UmdThreadStart*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(UmdThreadStart)));
  if (pStart == NULL) {
    QD_ERROR("could not allocate memory");
    return FALSE;
  }
  HANDLE hStartEvent = CreateEventA(NULL, FALSE, FALSE, NULL);
  if (hStartEvent == NULL) {
    QD_ERROR("could not create thread start event");
    HeapFree(GetProcessHeap(), 0, pStart);
    return FALSE;
  }
  QD_ASSERT(pInfo->hEventThreadStopEvent == NULL);
  pInfo->hEventThreadStopEvent = CreateEventA(NULL, FALSE, FALSE, NULL);
  if (pInfo->hEventThreadStopEvent == NULL) {
    QD_ERROR("could not create thread stop event");
    CloseHandle(hStartEvent);
    HeapFree(GetProcessHeap(), 0, pStart);
    return FALSE;
  }
  pStart->pDevice = pDevice;
  pStart->pUmdGlobal = pUmdGlobal;
  pStart->hStartEvent = hStartEvent;
  pInfo->hEventThread = CreateThread(NULL, 0, UmdEventThread, pStart, 0, NULL);
  if (pInfo->hEventThread == NULL) {
    QD_ERROR("failed to create event thread");
    CleanUpHandle(&pInfo->hEventThreadStopEvent);
    CloseHandle(hStartEvent);
    HeapFree(GetProcessHeap(), 0, pStart);
    return FALSE;
  }
  const DWORD dwWait = WaitForSingleObject(hStartEvent, UMD_THREAD_WAIT_MS);
  if (dwWait == WAIT_OBJECT_0)
    CloseHandle(hStartEvent);
  else
    QD_ERROR("Event thread didn't start within a minute (wait=%d), so quitting wait and leaking resources",
             static_cast<int>(dwWait));
  return TRUE;
}

void UmdStopEventThread(UmdGlobal* pUmdGlobal, tDevice* pDevice) {
  QD_ASSERT(pDevice);
  if (pDevice == NULL || pUmdGlobal == NULL) return;
  QD_TRACE("entry, DUID=%x", static_cast<unsigned>(pDevice->DUID));
  UmdDevInfo* pInfo = pUmdGlobal->pUmdCallbackGetDevInfo(pDevice);
  if (pInfo == NULL) return;
  if (pInfo->hEventThreadStopEvent != NULL) {
    bool bTerminate = false;
    if (!SetEvent(pInfo->hEventThreadStopEvent)) {
      QD_ERROR("UmdStopEventThread - SetEvent( 0x%08X ) %d",
               static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(pInfo->hEventThreadStopEvent)),
               static_cast<int>(GetLastError()));
      bTerminate = true;
    } else if (pInfo->hEventThread != NULL) {
      const DWORD dwWait = WaitForSingleObject(pInfo->hEventThread, UMD_THREAD_WAIT_MS);
      if (dwWait != WAIT_OBJECT_0) {
        QD_WARN("Event thread didn't terminate within one minute (wait=%d), will force termination",
                static_cast<int>(dwWait));
        bTerminate = true;
      }
    }
    if (bTerminate && pInfo->hEventThread != NULL) {
      QD_WARN("UmdStopEventThread calling TerminateThread");
      if (!TerminateThread(pInfo->hEventThread, 0))
        QD_ERROR("TerminateThread( 0x%08X ) failed %d %d",
                 static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(pInfo->hEventThread)), 0,
                 static_cast<int>(GetLastError()));
    }
  }
  CleanUpHandle(&pInfo->hEventThreadStopEvent);
  CleanUpHandle(&pInfo->hEventThread);
}

QD_STATUS UmdMgrGetTimeStamp(UmdGlobal* pUmdGlobal, tDevice* pDevice, void* pRecord) {
  QD_TRACE("querying 0x%X ", static_cast<unsigned>(pDevice ? pDevice->DUID : 0));
  ULONG ulId = UMD_PARAM_TIME_STAMP;
  ULONGLONG ullStamp = 0;
  ULONG ulReturned = 0;
  const QD_STATUS status =
      UmdSendIoctl(pUmdGlobal, pDevice, IOCTL_RAWPDO_GET, &ulId, sizeof ulId, &ullStamp, sizeof ullStamp, &ulReturned);
  if (status == QD_SUCCESS)
    QD_TRACE("queried 0x%X Ioctl succeeded Timestamp: 0x%I64X", static_cast<unsigned>(pDevice->DUID), ullStamp);
  else
    QD_TRACE("queried 0x%X Ioctl Failed status: %x error:%d", static_cast<unsigned>(pDevice ? pDevice->DUID : 0),
             static_cast<unsigned>(status), static_cast<int>(GetLastError()));
  if (status != QD_SUCCESS) ullStamp = 0;
  if (pRecord != NULL) {
    auto* pBytes = static_cast<BYTE*>(pRecord);
    const QD_DUID duid = pDevice ? pDevice->DUID : 0;
    memcpy(pBytes + 8, &duid, sizeof duid);
    memcpy(pBytes + 16, &ullStamp, sizeof ullStamp);
  }
  return status;
}

void UmdParseEventList(UmdGlobal* pUmdGlobal, PFN_UMD_EVENT_CALLBACK pCallback) {
  if (pUmdGlobal == NULL || pCallback == NULL) return;
  UmdWalkModuleEvents(
      pUmdGlobal->pDevMgrApi, pUmdGlobal->DeviceUMD, LOCK_UmdParseEventList,
      [](tDevice* pDevice, tHWEvent* pHWEvent, void* pContext) -> QD_STATUS {
        return reinterpret_cast<PFN_UMD_EVENT_CALLBACK>(pContext)(pDevice, pHWEvent, 0);
      },
      reinterpret_cast<void*>(pCallback));
}

ULONG SniffModeState(tHWEvent* pHWEvent, PFN_UMD_SW_EVENT_FILTER pFilter) {
  if (pHWEvent == NULL) return 0;
  if (!CriticalRegionEnter(pHWEvent->hEventListMutex, NULL)) {
    QD_TRACE("Could not get critical region! pHWEvent->hEventListMutex\n");
    return 0;
  }
  ULONG ulState = 0;
  for (tSWEvent* pSWEvent = CSWEventList::GetHead(pHWEvent->pSWEventList); pSWEvent != NULL;
       pSWEvent = CSWEventList::GetNext(pHWEvent->pSWEventList, pSWEvent)) {
    if (pFilter != NULL && !pFilter(pSWEvent)) continue;
    ulState |= (pSWEvent->Flags & UMD_FLAG_PASS_THROUGH) ? 1 : 2;
  }
  CriticalRegionLeave(pHWEvent->hEventListMutex);
  return ulState;
}

QD_STATUS UmdDeviceDump(UmdGlobal* pUmdGlobal, tDevice* pDevice, const tDeviceDumpContext* pContext) {
  UmdDevInfo* pInfo = pUmdGlobal && pDevice ? pUmdGlobal->pUmdCallbackGetDevInfo(pDevice) : NULL;
  if (pInfo == NULL) return QD_SUCCESS;
  char sPrefix[16];
  wsprintfA(sPrefix, "p%s->umd.", pUmdGlobal->sTag);
  struct Field {
    const char* sName;
    const char* sType;
    BYTE format;
    USHORT usSize;
    const void* pValue;
  };
  const Field fields[] = {
      {"sPath", "CHAR[]", QD_DUMP_TEXT, sizeof pInfo->sPath, pInfo->sPath},
      {"hHandle", "HANDLE", QD_DUMP_HEX, sizeof(HANDLE), &pInfo->hHandle},
      {"hEventThread", "HANDLE", QD_DUMP_HEX, sizeof(HANDLE), &pInfo->hEventThread},
      {"hEventThreadStopEvent", "HANDLE", QD_DUMP_HEX, sizeof(HANDLE), &pInfo->hEventThreadStopEvent},
      {"diDeviceNode", "DEVINST", QD_DUMP_HEX, sizeof(DEVINST), &pInfo->diDeviceNode},
      {"hHandleNotification", "PVOID", QD_DUMP_HEX, sizeof(PVOID), &pInfo->hHandleNotification},
      {"bVirtual", "BOOL", QD_DUMP_BOOL, sizeof(BOOL), &pInfo->bVirtual},
      {"ulProductID", "ULONG", QD_DUMP_HEX, sizeof(ULONG), &pInfo->ulProductID},
      {"ulVendorID", "ULONG", QD_DUMP_HEX, sizeof(ULONG), &pInfo->ulVendorID},
      {"ulVersion", "ULONG", QD_DUMP_HEX, sizeof(ULONG), &pInfo->ulVersion},
      {"ucInterface", "BYTE", QD_DUMP_UNSIGNED, sizeof(BYTE), &pInfo->ucInterface},
      {"bSingleInterface", "BOOL", QD_DUMP_BOOL, sizeof(BOOL), &pInfo->bSingleInterface},
  };
  for (const Field& f : fields) DumpEntry(pContext, sPrefix, f.sName, f.sType, f.format, f.usSize, f.pValue);
  return QD_SUCCESS;
}
