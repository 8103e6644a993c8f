// The main process's handle tables of software and hardware events. They
// live in the main process's private memory; the event-list mutex of the
// main process guards them.
#include "DrvEvents.h"

#include "DbgTrace.h"
#include "SynchMgr.h"

namespace {

struct tEventLookupTables {
  tSWEvent* SWEvents[QD_SW_EVENT_TABLE_SIZE];
  tHWEvent* HWEvents[QD_HW_EVENT_TABLE_SIZE];
  ULONG ulHandleCounter;  // shared by both tables
};

constexpr ULONG kFirstHandleCounter = 1;
tEventLookupTables g_Tables = {{}, {}, kFirstHandleCounter};

// The counter never gives 0 in the handle's high half, so no handle is 0
// and none equals a bare table index.
QD_HANDLE NewHandle(ULONG ulIndex) {
  do {
    ++g_Tables.ulHandleCounter;
  } while ((g_Tables.ulHandleCounter & 0xFFFF) == 0);
  return static_cast<QD_HANDLE>(((g_Tables.ulHandleCounter & 0xFFFF) << 16) | ulIndex);
}

// The table index a handle names, or -1 when it is beyond the table.
LONG HandleIndex(QD_HANDLE handle, ULONG ulTableSize) {
  if ((handle >> 32) != 0) return -1;
  const ULONG ulIndex = static_cast<ULONG>(handle & 0xFFFF);
  return ulIndex < ulTableSize ? static_cast<LONG>(ulIndex) : -1;
}


}  // namespace

void EventTablesReset() {
  for (auto& p : g_Tables.SWEvents) p = nullptr;
  for (auto& p : g_Tables.HWEvents) p = nullptr;
  g_Tables.ulHandleCounter = kFirstHandleCounter;
}

BOOL AddHardwareEventToLookupTable(tHWEvent* pHWEvent) {
  for (ULONG i = 0; i < QD_HW_EVENT_TABLE_SIZE; ++i) {
    if (g_Tables.HWEvents[i]) continue;
    pHWEvent->hHWEvent = NewHandle(i);
    g_Tables.HWEvents[i] = pHWEvent;
    return TRUE;
  }
  QD_ERROR("Hardware event handle lookup table is full.");
  return FALSE;
}

void RemoveHardwareEventFromLookupTable(QD_HANDLE handle) {
  const LONG lIndex = HandleIndex(handle, QD_HW_EVENT_TABLE_SIZE);
  if (lIndex < 0) {
    QD_TRACE("RemoveHardwareEventFromLookupTable - Handle 0x%X beyond the table.\n", DbgLo32(handle));
    return;
  }
  tHWEvent* pHWEvent = g_Tables.HWEvents[lIndex];
  if (pHWEvent && pHWEvent->hHWEvent == handle)
    g_Tables.HWEvents[lIndex] = nullptr;
  else
    QD_TRACE("RemoveHardwareEventFromLookupTable - Handle 0x%X not in the table.\n", DbgLo32(handle));
}

tHWEvent* GetAndLockHardwareEventFromHandle(QD_HANDLE handle) {
  const LONG lIndex = HandleIndex(handle, QD_HW_EVENT_TABLE_SIZE);
  tHWEvent* pHWEvent = lIndex < 0 ? nullptr : g_Tables.HWEvents[lIndex];
  if (!pHWEvent || pHWEvent->hHWEvent != handle) {
    QD_TRACE("GetAndLockHardwareEventFromHandle - Handle 0x%X not found.\n", DbgLo32(handle));
    return nullptr;
  }
  if (!AcquireLock(&pHWEvent->RemoveLock)) {
    QD_TRACE("GetAndLockHardwareEventFromHandle - Hardware event 0x%X is being removed.\n", DbgLo32(handle));
    return nullptr;
  }
  return pHWEvent;
}

BOOL AddSoftwareEventToLookupTable(tSWEvent* pSWEvent) {
  for (ULONG i = 0; i < QD_SW_EVENT_TABLE_SIZE; ++i) {
    if (g_Tables.SWEvents[i]) continue;
    pSWEvent->hEventHandle = NewHandle(i);
    g_Tables.SWEvents[i] = pSWEvent;
    return TRUE;
  }
  return FALSE;
}

// Only the entry that holds this very handle is emptied: a stale handle
// must not take out the newer event that reuses its entry.
void RemoveSoftwareEventFromLookupTable(QD_HANDLE handle) {
  const LONG lIndex = HandleIndex(handle, QD_SW_EVENT_TABLE_SIZE);
  if (lIndex < 0) {
    QD_TRACE("RemoveSoftwareEventFromLookupTable - Handle 0x%X beyond the table.\n", DbgLo32(handle));
    return;
  }
  tSWEvent* pSWEvent = g_Tables.SWEvents[lIndex];
  if (pSWEvent && pSWEvent->hEventHandle == handle)
    g_Tables.SWEvents[lIndex] = nullptr;
  else
    QD_TRACE("RemoveSoftwareEventFromLookupTable - Handle 0x%X does not match the table entry.\n", DbgLo32(handle));
}

tSWEvent* GetSoftwareEventFromHandle(QD_HANDLE handle) {
  const LONG lIndex = HandleIndex(handle, QD_SW_EVENT_TABLE_SIZE);
  tSWEvent* pSWEvent = lIndex < 0 ? nullptr : g_Tables.SWEvents[lIndex];
  if (!pSWEvent || pSWEvent->hEventHandle != handle) {
    QD_TRACE("GetSoftwareEventFromHandle - Handle 0x%X not found.\n", DbgLo32(handle));
    return nullptr;
  }
  return pSWEvent;
}
