// What the main process undoes for a client that left or died: its event
// registrations and the device settings it was the first to change.
#include "DbgTrace.h"
#include "DeviceLookup.h"
#include "DrvEvents.h"
#include "MainData.h"
#include "MainThreads.h"
#include "QdApi.h"
#include "QdDevice.h"
#include "SynchMgr.h"

namespace {

constexpr ULONG kMaxClientHandles = 2048;


// The record's own position: the list item's, not what the record says.
QD_POSITION ClientPositionOf(tClient* pClient) {
  return g_pMainShare ? ListGetPos(g_pMainShare, &g_pMainShare->clientList, pClient) : QD_INVALID_POS;
}

}  // namespace

void ClientUnregisterAllEvents(tClient* pClient, BOOL bCleanup, QD_DUID duid) {
  const QD_POSITION clientPos = pClient ? ClientPositionOf(pClient) : QD_INVALID_POS;
  QD_TRACE("ClientUnregisterAllEvents - Client 0x%08X - DUID 0x%08X - Cleanup:%d.\n", DbgLo32(clientPos), DbgLo32(duid),
           bCleanup);
  if (clientPos == QD_INVALID_POS || !g_pMain) return;

  auto* pHandles = static_cast<QD_HANDLE*>(HeapAlloc(GetProcessHeap(), 0, kMaxClientHandles * sizeof(QD_HANDLE)));
  if (!pHandles) {
    QD_ERROR("ClientUnregisterAllEvents - Failed to allocate %d bytes.\n",
             static_cast<int>(kMaxClientHandles * sizeof(QD_HANDLE)));
    return;
  }

  // Collected first and unregistered afterwards: the unregistration takes
  // the same mutexes.
  ULONG ulCount = 0;
  if (CriticalRegionEnter(g_pMain->hHWListMutex, nullptr)) {
    for (tHWEventNode* pNode = g_pMain->HWEventList.pHead; pNode && ulCount < kMaxClientHandles; pNode = pNode->pNext) {
      tHWEvent* pHWEvent = &pNode->HWEvent;
      // The software events change under the hardware event's own mutex.
      if (!CriticalRegionEnter(pHWEvent->hEventListMutex, nullptr)) {
        QD_ERROR("ClientUnregisterAllEvents - Failed to acquire hEventListMutex(0x%X).\n",
                 DbgLo32(reinterpret_cast<ULONG_PTR>(pHWEvent->hEventListMutex)));
        continue;
      }
      for (tSWEvent* pSWEvent = CSWEventList::GetHead(pHWEvent->pSWEventList); pSWEvent && ulCount < kMaxClientHandles;
           pSWEvent = CSWEventList::GetNext(pHWEvent->pSWEventList, pSWEvent)) {
        if (pSWEvent->Client == clientPos && (duid == QD_GLOBAL_DUID || pSWEvent->DUID == duid))
          pHandles[ulCount++] = pSWEvent->hEventHandle;
      }
      CriticalRegionLeave(pHWEvent->hEventListMutex);
    }
    CriticalRegionLeave(g_pMain->hHWListMutex);
  } else {
    QD_ERROR("ClientUnregisterAllEvents - Failed to acquire the HW event list mutex. LastError:%d.\n",
             static_cast<int>(GetLastError()));
  }

  for (ULONG i = 0; i < ulCount; ++i) {
    const QD_STATUS status = QD_UnregisterEvent(pHandles[i]);
    QD_TRACE("ClientUnregisterAllEvents - Handle 0x%X unregistered: 0x%08X.\n", DbgLo32(pHandles[i]),
             static_cast<unsigned>(status));
  }
  HeapFree(GetProcessHeap(), 0, pHandles);
}

void ClientRestoreOriginalSettings(tClient* pClient, QD_DUID duid) {
  const QD_POSITION clientPos = pClient ? ClientPositionOf(pClient) : QD_INVALID_POS;
  QD_TRACE("ClientRestoreOriginalSettings - Client 0x%08X - DUID 0x%08X.\n", DbgLo32(clientPos), DbgLo32(duid));
  if (clientPos == QD_INVALID_POS || !g_pGbl) return;

  // The devices are collected under the device-list mutex and restored
  // outside it: the request runs the device modules.
  QD_DUID owned[QD_MAX_DEVICES];
  ULONG ulOwned = 0;
  if (!CriticalRegionEnter(g_pGbl->hDeviceListMutex, nullptr)) {
    QD_ERROR("ClientRestoreOriginalSettings - Failed to acquire hDeviceListMutex. LastError:%d.\n",
             static_cast<int>(GetLastError()));
    return;
  }
  QD_POSITION pos = QD_INVALID_POS;
  for (auto* pDevice = static_cast<tDevice*>(ListGetFirst(g_pMainShare, &g_pMainShare->deviceList, &pos));
       pDevice && ulOwned < QD_MAX_DEVICES;
       pDevice = static_cast<tDevice*>(ListGetNext(g_pMainShare, &g_pMainShare->deviceList, &pos))) {
    if (pDevice->bStarted && (duid == QD_GLOBAL_DUID || pDevice->DUID == duid) &&
        pDevice->ClientChangedDeviceSetting[0] == clientPos)
      owned[ulOwned++] = pDevice->DUID;
  }
  CriticalRegionLeave(g_pGbl->hDeviceListMutex);

  for (ULONG i = 0; i < ulOwned; ++i) {
    // A resolution record of zeros asks for the device's own resolution.
    ULONG restore[4] = {sizeof restore, 0, 0, 0};
    const QD_STATUS status = QD_DeviceControl(owned[i], QD_SET_MOUSE_RESOLUTION, restore);
    QD_TRACE("ClientRestoreOriginalSettings - Device 0x%08X resolution restored: 0x%08X.\n", DbgLo32(owned[i]),
             static_cast<unsigned>(status));
    tDevice* pDevice = DeviceGetAndLock(QD_DEVICE_LOCK, LOCK_ClientRestoreOriginalSettings, owned[i]);
    if (pDevice) {
      InterlockedCompareExchange64(reinterpret_cast<LONG64*>(&pDevice->ClientChangedDeviceSetting[0]),
                                   static_cast<LONG64>(QD_INVALID_POS), static_cast<LONG64>(clientPos));
      ReleaseRemoveLock(QD_DEVICE_LOCK, LOCK_ClientRestoreOriginalSettings, pDevice);
    }
  }
}
