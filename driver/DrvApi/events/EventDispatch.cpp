// Event dispatch of the main process: a device module reports an event on a
// hardware event, every software event of it is offered the event in list
// order through the device type's CompareEvent, and each match is posted to
// its window from here or written as a notification record into the
// registering client's notification pipe.
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "DbgTrace.h"
#include "DevMgrApi.h"
#include "DrvClient.h"
#include "QdDevice.h"
#include "DrvEvents.h"
#include "DrvGlobals.h"
#include "MainThreads.h"
#include "ScopedOwner.h"
#include "SynchMgr.h"

static_assert(std::is_same_v<decltype(&DeviceDispatchEvent), PFN_DeviceDispatchEvent>);

namespace {

volatile DWORD g_dwWriteTimeoutMs = QD_NOTIFY_WRITE_TIMEOUT_MS;
volatile DWORD g_dwSlowClientTimeoutMs = QD_NOTIFY_SLOW_CLIENT_TIMEOUT_MS;
volatile DWORD g_dwSyncWaitMs = QD_NOTIFY_SYNC_WAIT_MS;

constexpr ULONG kCompareNoMatch = 0;
constexpr ULONG kCompareMatchNotDelivered = 1;
constexpr ULONG kCompareDeliver = 2;

ULONG Role() { return g_pGbl ? g_pGbl->ulProcessType : PROCESS_CLIENT; }

PFN_DEVICE_COMPARE_EVENT CompareOf(ULONG deviceType) {
  return deviceType < QD_DEVICETYPE_COUNT ? g_pGbl->DeviceTypeHandlers[deviceType].CompareEvent : nullptr;
}

void PostToWindow(tDevice* pDevice, const tSWEvent& event, ULONGLONG ulEventParam) {
  QD_ASSERT(event.hWnd != NULL);
  if (PostMessageA(event.hWnd, event.Message, static_cast<WPARAM>(ulEventParam), static_cast<LPARAM>(event.UserData)))
    return;
  const DWORD dwError = GetLastError();
  const tClient* pClient = MainClientAtPosition(event.Client);
  QD_ASSERT(!"PostMessage");
  QD_ERROR("DeviceDispatchEvent - PostMessage( ) Error:%d - ProcessID:%X - EventType:%X - DUID:%08X '%s'.",
           static_cast<int>(dwError), static_cast<unsigned>(pClient ? pClient->dwProcessId : 0),
           static_cast<unsigned>(event.EventType), DbgLo32(event.DUID), DbgDeviceName(pDevice));
}

// A record whose write timed out part-way has its first bytes in the
// client's byte-mode pipe. The rest is kept here, per client slot, and goes
// out before anything else to that client, so that the client's reader
// always finds whole records; the lock keeps two dispatching threads from
// interleaving their bytes in one client's pipe.
struct tPipeBacklog {
  SRWLOCK lock;
  QD_POSITION client;  // the record the rest belongs to
  BYTE* pRest;
  ULONG ulRest;
};
tPipeBacklog g_PipeBacklog[QD_MAX_CLIENTS] = {};

void DropRest(tPipeBacklog* pBacklog) {
  if (pBacklog->pRest) HeapFree(GetProcessHeap(), 0, pBacklog->pRest);
  pBacklog->pRest = nullptr;
  pBacklog->ulRest = 0;
}

// The manual-reset event of the calling thread's overlapped writes, made at
// its first write and kept until the thread ends (closed by the slot's
// callback) or the library goes. Every write resets it as it begins.
INIT_ONCE g_WriteEventSlotOnce = INIT_ONCE_STATIC_INIT;
DWORD g_dwWriteEventSlot = FLS_OUT_OF_INDEXES;

void WINAPI CloseWriteEvent(void* pEvent) {
  if (pEvent) CloseHandle(static_cast<HANDLE>(pEvent));
}

BOOL CALLBACK AllocWriteEventSlot(INIT_ONCE*, void*, void**) {
  g_dwWriteEventSlot = FlsAlloc(CloseWriteEvent);
  return TRUE;
}

HANDLE ThreadWriteEvent() {
  InitOnceExecuteOnce(&g_WriteEventSlotOnce, AllocWriteEventSlot, nullptr, nullptr);
  if (g_dwWriteEventSlot == FLS_OUT_OF_INDEXES) return nullptr;
  auto hEvent = static_cast<HANDLE>(FlsGetValue(g_dwWriteEventSlot));
  if (hEvent) return hEvent;
  hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (hEvent && !FlsSetValue(g_dwWriteEventSlot, hEvent)) {
    CloseHandle(hEvent);
    hEvent = nullptr;
  }
  return hEvent;
}

// One overlapped write, waited for up to dwTimeout and cancelled after it;
// the bytes that went in, also when it was cancelled part-way.
DWORD WriteWithin(HANDLE hPipe, const BYTE* pBytes, ULONG ulSize, DWORD dwTimeout, bool* pbTimedOut, BOOL* pbStatus,
                  DWORD* pdwError) {
  *pbTimedOut = false;
  *pbStatus = FALSE;
  HANDLE hDone = ThreadWriteEvent();
  OVERLAPPED overlapped = {};
  overlapped.hEvent = hDone;
  if (!hDone) {
    *pdwError = GetLastError();
    QD_ERROR("DeviceDispatchEvent - No notification pipe or event (%d).", static_cast<int>(*pdwError));
    return 0;
  }
  DWORD dwWritten = 0;
  BOOL bStatus = WriteFile(hPipe, pBytes, ulSize, nullptr, &overlapped);
  DWORD dwError = bStatus ? ERROR_SUCCESS : GetLastError();
  if (bStatus) {
    bStatus = GetOverlappedResult(hPipe, &overlapped, &dwWritten, FALSE);
  } else if (dwError == ERROR_IO_PENDING) {
    QD_TRACE("DeviceDispatchEvent - Waiting for data to get through (Timeout:%d ms)...", static_cast<int>(dwTimeout));
    if (WaitForSingleObject(overlapped.hEvent, dwTimeout) == WAIT_OBJECT_0) {
      bStatus = GetOverlappedResult(hPipe, &overlapped, &dwWritten, FALSE);
    } else {
      QD_TRACE("DeviceDispatchEvent - Timeout. Canceling IO.");
      CancelIo(hPipe);
      // The bytes stay in use until the system lets go of them; what went
      // in before the cancellation is in the pipe all the same.
      GetOverlappedResult(hPipe, &overlapped, &dwWritten, TRUE);
      *pbTimedOut = true;
      bStatus = FALSE;
    }
    dwError = bStatus ? ERROR_SUCCESS : GetLastError();
  }
  *pbStatus = bStatus && dwWritten == ulSize;
  *pdwError = dwError;
  return dwWritten;
}

// Writes what is left of an earlier record and then this one, within one
// time-out. The record counts as written only when all of it went in; a
// record that could not even start because an earlier rest is still
// waiting is lost, as a record whose write timed out is.
DWORD WriteRecord(tClient* pClient, QD_POSITION clientPos, const tNotification* pRecord, BOOL* pbStatus) {
  *pbStatus = FALSE;
  HANDLE hPipe = pClient->hNotificationPipe;
  if (hPipe == nullptr) {
    QD_ERROR("DeviceDispatchEvent - No notification pipe or event (%d).", static_cast<int>(ERROR_INVALID_HANDLE));
    return 0;
  }
  tPipeBacklog* pBacklog = &g_PipeBacklog[MainClientIndexOf(clientPos)];
  AcquireSRWLockExclusive(&pBacklog->lock);
  if (pBacklog->client != clientPos) {
    DropRest(pBacklog);
    pBacklog->client = clientPos;
  }

  const DWORD dwTimeout = pClient->bLastWriteTimedOut ? g_dwSlowClientTimeoutMs : g_dwWriteTimeoutMs;
  const DWORD dwStart = GetTickCount();
  bool bTimedOut = false;
  BOOL bStatus = FALSE;
  DWORD dwError = ERROR_SUCCESS;
  DWORD dwWritten = 0;
  if (pBacklog->ulRest != 0) {
    const DWORD dwRest = WriteWithin(hPipe, pBacklog->pRest, pBacklog->ulRest, dwTimeout, &bTimedOut, &bStatus, &dwError);
    dwWritten += dwRest;
    if (dwRest == pBacklog->ulRest) {
      DropRest(pBacklog);
    } else {
      memmove(pBacklog->pRest, pBacklog->pRest + dwRest, pBacklog->ulRest - dwRest);
      pBacklog->ulRest -= dwRest;
      // A pipe that failed outright has lost its stream; nothing more goes in.
      if (!bTimedOut) DropRest(pBacklog);
    }
  }

  DWORD dwRecord = 0;
  if (pBacklog->ulRest == 0 && (dwWritten == 0 || bStatus)) {
    const DWORD dwSpent = GetTickCount() - dwStart;
    const DWORD dwLeft = dwSpent < dwTimeout ? dwTimeout - dwSpent : 0;
    dwRecord = WriteWithin(hPipe, reinterpret_cast<const BYTE*>(pRecord), pRecord->ulSize, dwLeft, &bTimedOut, &bStatus,
                           &dwError);
    dwWritten += dwRecord;
    if (dwRecord != 0 && dwRecord != pRecord->ulSize) {
      const ULONG ulRest = pRecord->ulSize - dwRecord;
      QD_ERROR("DeviceDispatchEvent - Only %d of %d bytes written; the rest follows.", static_cast<int>(dwRecord),
               static_cast<int>(pRecord->ulSize));
      pBacklog->pRest = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, ulRest));
      if (pBacklog->pRest) {
        memcpy(pBacklog->pRest, reinterpret_cast<const BYTE*>(pRecord) + dwRecord, ulRest);
        pBacklog->ulRest = ulRest;
      } else {
        QD_ERROR("DeviceDispatchEvent - Failed Allocate %d bytes.", static_cast<int>(ulRest));
      }
    }
  } else {
    QD_TRACE("DeviceDispatchEvent - An earlier record is still on its way; this one is lost.");
    bStatus = FALSE;
  }
  ReleaseSRWLockExclusive(&pBacklog->lock);

  if (bTimedOut)
    InterlockedExchange(&pClient->bLastWriteTimedOut, 1);
  else if (bStatus)
    InterlockedExchange(&pClient->bLastWriteTimedOut, 0);
  if (dwWritten != 0) InterlockedExchangeAdd(&pClient->pData->lBytesInPipe, static_cast<LONG>(dwWritten));
  QD_TRACE("DeviceDispatchEvent - WriteFile(%d Bytes) - InPipe:%d Bytes - bStatus:%d - LastError:%d.",
           static_cast<int>(dwWritten), static_cast<int>(pClient->pData->lBytesInPipe), bStatus,
           static_cast<int>(dwError));
  *pbStatus = bStatus;
  return dwRecord;
}

}  // namespace

void DispatchReleaseThreadEvents() {
  // Each thread's event is closed by the slot's callback.
  if (g_dwWriteEventSlot != FLS_OUT_OF_INDEXES) FlsFree(g_dwWriteEventSlot);
  g_dwWriteEventSlot = FLS_OUT_OF_INDEXES;
}

void DispatchForgetClient(QD_POSITION clientPos) {
  tPipeBacklog* pBacklog = &g_PipeBacklog[MainClientIndexOf(clientPos)];
  AcquireSRWLockExclusive(&pBacklog->lock);
  if (pBacklog->client == clientPos) {
    DropRest(pBacklog);
    pBacklog->client = 0;
  }
  ReleaseSRWLockExclusive(&pBacklog->lock);
}

namespace {

// Delivery through the client's notification pipe. False when the client is
// gone or going: its software event is skipped without the exclusive check.
bool DeliverThroughPipe(const tSWEvent& event, ULONGLONG ulEventParam, const void* pExtra, ULONG extraSize,
                        bool bPostedHere) {
  tClient* pClient = MainClientAtPosition(event.Client);
  if (pClient == nullptr) {
    QD_TRACE("DeviceDispatchEvent - Failed to get client's info structure.");
    return false;
  }
  if (!AcquireLock(&pClient->ClientLock)) {
    QD_TRACE("DeviceDispatchEvent - Client is being removed.");
    return false;
  }
  tClientShare* pShare = pClient->pData;
  if (pShare == nullptr) {
    QD_TRACE("DeviceDispatchEvent - Failed to get client's shared memory.");
    ReleaseLock(&pClient->ClientLock);
    return false;
  }

  const ULONG ulExtra = pExtra != nullptr ? extraSize : 0;
  // The reader takes no larger record: it would end the client's reader.
  if (ulExtra > QD_MAX_NOTIFICATION_SIZE - sizeof(tNotification)) {
    QD_ERROR("DeviceDispatchEvent - Extra data of %u bytes is too large to deliver.", static_cast<unsigned>(ulExtra));
    ReleaseLock(&pClient->ClientLock);
    return true;
  }
  const ULONG ulSize = sizeof(tNotification) + ulExtra;
  const ScopedHeapBlock record(ulSize, HEAP_ZERO_MEMORY);
  auto* pRecord = record.As<tNotification>();
  if (pRecord == nullptr) {
    QD_ERROR("DeviceDispatchEvent - Failed Allocate %d bytes.", static_cast<int>(ulSize));
    ReleaseLock(&pClient->ClientLock);
    return true;
  }
  pRecord->ulSize = ulSize;
  pRecord->ulSequence = static_cast<ULONG>(
      InterlockedExchangeAdd(reinterpret_cast<LONG volatile*>(&pShare->ulNotificationSequence), 1));
  pRecord->EventData.Size = sizeof(QD_EVENT_DATA);
  pRecord->EventData.EventType = event.EventType;
  pRecord->EventData.DUID = event.DUID;
  pRecord->EventData.Param = ulEventParam;
  pRecord->SWEvent = event;
  // The message went from here already; the client's reader must not post
  // it a second time.
  if (bPostedHere) pRecord->SWEvent.Flags &= ~QD_EVENT_FLAG_POST_MESSAGE;
  pRecord->ulExtraSize = ulExtra;
  if (ulExtra != 0) memcpy(pRecord + 1, pExtra, ulExtra);

  HANDLE hDone = nullptr;
  if (event.Flags & QD_EVENT_FLAG_SYNCHRONOUS) {
    char sName[64];
    snprintf(sName, sizeof sName, QD_NOTIFICATION_DONE_FORMAT, static_cast<unsigned>(pRecord->ulSequence),
             DbgLo32(event.Client));
    QD_TRACE("DeviceDispatchEvent - Client want us to wait. Creating Event '%s'.", sName);
    hDone = CreateEventA(g_pGbl->pSecurityAttributes, FALSE, FALSE, sName);
    if (hDone == nullptr) QD_ERROR("DeviceDispatchEvent - Event '%s' not created (%d).", sName, static_cast<int>(GetLastError()));
  }

  BOOL bWritten = FALSE;
  WriteRecord(pClient, event.Client, pRecord, &bWritten);

  if (hDone != nullptr) {
    if (bWritten) {
      QD_TRACE("DeviceDispatchEvent - Waiting for client to process event...");
      switch (WaitForSingleObject(hDone, g_dwSyncWaitMs)) {
        case WAIT_OBJECT_0: QD_TRACE("DeviceDispatchEvent - Client completed."); break;
        case WAIT_TIMEOUT: QD_TRACE("DeviceDispatchEvent - Waiting for client timeout."); break;
        default:
          QD_ASSERT(!"WaitForSingleObject");
          QD_ERROR("DeviceDispatchEvent - Unexpected wait error.");
          break;
      }
    }
    CloseHandle(hDone);
  }
  ReleaseLock(&pClient->ClientLock);
  return true;
}

}  // namespace

ULONG DeviceDispatchEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONGLONG ulEventParam, const void* pExtra,
                          ULONG extraSize) {
  QD_ASSERT(pDevice != NULL);
  QD_ASSERT(pHWEvent != NULL);
  if (pDevice == nullptr || pHWEvent == nullptr || g_pGbl == nullptr) return 0;
  // Only the main process holds the hardware events and the clients' pipes.
  if (Role() == PROCESS_CLIENT) {
    QD_ERROR("DeviceDispatchEvent - Invalid call from client context.");
    return 0;
  }
  if (CompareOf(pDevice->DeviceType) == nullptr) {
    QD_ERROR("DeviceDispatchEvent - Missing CompareEvent function for device type %d.",
             static_cast<int>(pDevice->DeviceType));
    return 0;
  }

  ULONG ulForwardToSystem = 1;
  ULONG ulSkippedDefaults = 0;
  if (!CriticalRegionEnter(pHWEvent->hEventListMutex, nullptr)) {
    QD_ERROR("DeviceDispatchEvent - Failed to acquire hEventListMutex (%d).", static_cast<int>(GetLastError()));
    return 1;
  }
  CSWEventList* pList = pHWEvent->pSWEventList;
  const ULONG ulTotal = pList->ulCount;
  for (tSWEventNode* pNode = pList->pHead; pNode != nullptr;) {
    tSWEvent event = pNode->SWEvent;
    pNode = pNode->pNext;

    // Events of the global type raised on ordinary devices are matched by
    // the global type's handler.
    const PFN_DEVICE_COMPARE_EVENT compare = CompareOf(event.EventType >> 24);
    if (compare == nullptr) {
      QD_ASSERT(compare != NULL);
      continue;
    }
    const ULONG ulResult = compare(pDevice, &event, ulEventParam, const_cast<void*>(pExtra));
    QD_TRACE("DeviceDispatchEvent - pSWEvent:%X - Param:0x%08X <-> 0x%08X CompRslt:%d.", DbgLo32(event.hEventHandle),
             static_cast<unsigned>(event.Param), DbgLo32(ulEventParam), static_cast<int>(ulResult));
    if (ulResult == kCompareNoMatch) continue;
    if ((event.Flags & QD_EVENT_FLAG_PASS_THROUGH) == 0) ulForwardToSystem = 0;

    if (ulResult == kCompareDeliver) {
      if ((event.Flags & QD_EVENT_FLAG_ENABLED) == 0) {
        QD_TRACE("DeviceDispatchEvent - Software Event is disabled. Moving on to next...");
        continue;
      }
      if ((event.Flags & QD_EVENT_FLAG_DEFAULT) && ulSkippedDefaults + 1 < ulTotal) {
        ++ulSkippedDefaults;
        QD_TRACE("DeviceDispatchEvent - Software Event is 'Default' and other events are enabled. Moving on...");
        continue;
      }
      QD_TRACE("DeviceDispatchEvent - Software Event is active.");
      const bool bService = Role() == PROCESS_SERVICE;
      const bool bPost = (event.Flags & QD_EVENT_FLAG_POST_MESSAGE) && !bService;
      const bool bPipe = (event.Flags & (QD_EVENT_FLAG_CALLBACK | QD_EVENT_FLAG_SEND_MESSAGE)) ||
                         ((event.Flags & QD_EVENT_FLAG_POST_MESSAGE) && bService);
      if (bPost) PostToWindow(pDevice, event, ulEventParam);
      if (bPipe && !DeliverThroughPipe(event, ulEventParam, pExtra, extraSize, bPost)) continue;
    } else if (ulResult != kCompareMatchNotDelivered) {
      QD_ASSERT(!"CompareEvent result");
      continue;
    }

    if (event.Flags & QD_EVENT_FLAG_EXCLUSIVE) {
      QD_TRACE("DeviceDispatchEvent - Exclusive event dispatched.");
      break;
    }
  }
  CriticalRegionLeave(pHWEvent->hEventListMutex);
  QD_TRACE("DeviceDispatchEvent - Exit. ForwardToSystem %d.", static_cast<int>(ulForwardToSystem));
  return ulForwardToSystem;
}

void EventDispatchSetWaits(DWORD writeMs, DWORD slowClientMs, DWORD syncWaitMs) {
  g_dwWriteTimeoutMs = writeMs;
  g_dwSlowClientTimeoutMs = slowClientMs;
  g_dwSyncWaitMs = syncWaitMs;
}
