// Hardware and software events of the main process: the lists, registration
// with reuse of a compatible hardware event, exclusive and non-maskable
// ordering, unregistration of one software event and the removal of every
// event of a stopping device.
//
// A hardware event's remove lock rests at 1, the list's own reference. Every
// user that reaches it by handle or by a walk adds one and gives it back; the
// thread that destroys it signals the removal and waits until only the
// list's reference is left, which it then owns.
#include "DrvEvents.h"

#include <cstring>
#include <type_traits>

#include "DbgNames.h"
#include "DbgTrace.h"
#include "DeviceRecords.h"
#include "DrvClient.h"
#include "DeviceLookup.h"
#include "DrvGlobals.h"
#include "MainData.h"
#include "QdLockIds.h"
#include "SynchMgr.h"

static_assert(std::is_same_v<decltype(&DeviceRegisterEvent), PFN_DeviceRegisterEvent>);
static_assert(std::is_same_v<decltype(&DeviceUnregisterEvent), PFN_DeviceUnregisterEvent>);
static_assert(std::is_same_v<decltype(&GetAndLockHardwareEventFromHandle), PFN_GetAndLockHardwareEventFromHandle>);

namespace {

constexpr ULONG kKeyStateLetterOrDigit = 7;
constexpr ULONG kFirstLetterUsage = 0x04;
constexpr ULONG kLastDigitUsage = 0x27;

HANDLE Heap() { return GetProcessHeap(); }
DWORD UmdBit(ULONG umd) { return 1u << umd; }
DWORD Started(const tDevice* pDevice) {
  return static_cast<DWORD>(InterlockedCompareExchange(
      reinterpret_cast<LONG volatile*>(const_cast<DWORD*>(&pDevice->UMDstarted)), 0, 0));
}

BOOL EnterHWList() { return CriticalRegionEnter(g_pMain->hHWListMutex, nullptr); }
void LeaveHWList() { CriticalRegionLeave(g_pMain->hHWListMutex); }

// The node of the list that holds this handle: a node is found by its
// handle, never by an address that may have been freed and reused.
tSWEventNode* FindNode(CSWEventList* pList, QD_HANDLE handle) {
  for (tSWEventNode* p = pList->pHead; p; p = p->pNext)
    if (p->SWEvent.hEventHandle == handle) return p;
  return nullptr;
}

// The calling process's own registrations are delivered through its own
// reader, which knows only the targets recorded in this process.
QD_POSITION OwnClientPos() { return g_pClientShare ? g_pClientShare->ThisPos : QD_INVALID_POS; }

// Calls RegisterEvent (bRegister) or UnregisterEvent of every module of the
// hardware event that passes `bitsOk`, in index order; the last result.
// Modules without the bit in `bitsOk` give QD_DEVICE_REMOVAL when
// bMissingIsRemoval, else are left out.
QD_STATUS CallModules(tDevice* pDevice, tHWEvent* pHWEvent, bool bRegister, DWORD bitsOk, bool bMissingIsRemoval,
                      const char* sWhat) {
  QD_STATUS status = QD_SUCCESS;
  for (ULONG umd = 0; umd < QD_UMD_COUNT; ++umd) {
    if ((pHWEvent->EventUMDFlag & UmdBit(umd)) == 0) continue;
    const tHwApi& api = g_pMain->HwApi[umd];
    const auto pfn = bRegister ? api.RegisterEvent : api.UnregisterEvent;
    if ((bitsOk & UmdBit(umd)) == 0 || pfn == nullptr) {
      QD_TRACE("%s - UMD referenced in event is gone (%s).", sWhat, DbgUmdName(umd));
      if (bMissingIsRemoval) status = QD_DEVICE_REMOVAL;
      continue;
    }
    status = pfn(pDevice, pHWEvent, 0);
    QD_TRACE("%s - %s UMD[%d] returned 0x%08X.", sWhat, bRegister ? "RegisterEvent" : "UnregisterEvent",
             static_cast<int>(umd), static_cast<unsigned>(status));
  }
  return status;
}

// After a software event went: the modules withdraw the hardware event when
// none is left, else reconfigure for the rest.
void RefreshModules(tDevice* pDevice, tHWEvent* pHWEvent, const char* sWhat) {
  if (pDevice == nullptr) return;
  if (pHWEvent->pSWEventList->IsEmpty()) {
    QD_TRACE("%s - SW Event list is empty", sWhat);
    const QD_STATUS status = CallModules(pDevice, pHWEvent, false, Started(pDevice), false, sWhat);
    QD_TRACE("%s - CleanupStatus is 0x%08x.", sWhat, static_cast<unsigned>(status));
  } else {
    const QD_STATUS status = CallModules(pDevice, pHWEvent, true, pDevice->UMDcreated, false, sWhat);
    QD_TRACE("%s - REFRESH - DummyStatus = 0x%08X.", sWhat, static_cast<unsigned>(status));
  }
}

void AddHWEventNode(tHWEventNode* pNode) {
  tHWEventNode** ppLink = &g_pMain->HWEventList.pHead;
  while (*ppLink) ppLink = &(*ppLink)->pNext;
  *ppLink = pNode;
  ++g_pMain->HWEventList.ulCount;
}

void RemoveHWEventNode(tHWEventNode* pNode) {
  for (tHWEventNode** ppLink = &g_pMain->HWEventList.pHead; *ppLink; ppLink = &(*ppLink)->pNext) {
    if (*ppLink != pNode) continue;
    *ppLink = pNode->pNext;
    --g_pMain->HWEventList.ulCount;
    return;
  }
}

// Frees what a hardware event owns and the record. It is out of the list and
// the handle table, and nobody holds it.
void FreeHWEvent(tHWEventNode* pNode) {
  tHWEvent& hw = pNode->HWEvent;
  for (void*& pData : hw.pUMDEventData) {
    if (pData) HeapFree(Heap(), 0, pData);
    pData = nullptr;
  }
  if (hw.pSWEventList) {
    hw.pSWEventList->RemoveAll();
    HeapFree(Heap(), 0, hw.pSWEventList);
  }
  if (hw.hEventListMutex) CloseHandle(hw.hEventListMutex);
  HeapFree(Heap(), 0, pNode);
}

// Takes every software event out of the handle table and the list. The
// caller holds hHWListMutex and the hardware event's mutex.
void DropSoftwareEvents(tHWEvent* pHWEvent) {
  CSWEventList* pList = pHWEvent->pSWEventList;
  while (tSWEventNode* pNode = pList->pHead) {
    const QD_HANDLE handle = pNode->SWEvent.hEventHandle;
    RemoveSoftwareEventFromLookupTable(handle);
    if (pNode->SWEvent.Client == OwnClientPos()) ClientForgetRegistration(handle);
    pList->Remove(pNode);
  }
}

bool SameTarget(const tSWEvent& e, const QD_EVENT_REGISTRATION& reg) {
  if (e.Client != reg.ClientPos || e.DUID != reg.DUID || e.EventType != reg.EventType || e.Param != reg.Param)
    return false;
  if ((reg.Flags & QD_EVENT_FLAG_CALLBACK) && e.Callback != reg.Callback) return false;
  if ((reg.Flags & (QD_EVENT_FLAG_POST_MESSAGE | QD_EVENT_FLAG_SEND_MESSAGE)) &&
      (e.hWnd != reg.hWnd || e.Message != reg.Message))
    return false;
  return true;
}

// The reuse search of a registration: a hardware event whose modules all
// take the registration, with a remove lock; none to make a new one. The caller holds
// hHWListMutex.
tHWEvent* FindCompatibleHWEvent(tDevice* pDevice, QD_EVENT_REGISTRATION* pReg) {
  for (tHWEventNode* pNode = g_pMain->HWEventList.pHead; pNode; pNode = pNode->pNext) {
    tHWEvent* pHWEvent = &pNode->HWEvent;
    if (pHWEvent->EventUMDFlag == 0) continue;
    bool bAll = true;
    for (ULONG umd = 0; umd < QD_UMD_COUNT && bAll; ++umd) {
      if ((pHWEvent->EventUMDFlag & UmdBit(umd)) == 0) continue;
      const auto pfn = g_pMain->HwApi[umd].EvaluateEventCompatibility;
      bAll = pfn != nullptr && pfn(pDevice, pReg, pHWEvent, 0);
    }
    if (!bAll) continue;
    QD_TRACE("DeviceRegisterEvent - Found compatible HW event.");
    if (!AcquireLock(&pHWEvent->RemoveLock)) {
      QD_TRACE("DeviceRegisterEvent - The HWEvent is being removed.");
      return nullptr;
    }
    return pHWEvent;
  }
  return nullptr;
}

// For a new hardware event: the modules that provide the event on the
// device. The device's event list is read under its own list mutex, not the
// state mutex, so that a device start holding its state mutex can register.
QD_STATUS CollectModules(tDevice* pDevice, QD_EVENT eventType, DWORD* pMask) {
  *pMask = 0;
  if (!CriticalRegionEnter(pDevice->hFunctionAndEventListMutex, nullptr)) {
    QD_ERROR("DeviceRegisterEvent - Failed to acquire device event list Mutex 0x%X.",
             DbgLo32(reinterpret_cast<ULONG_PTR>(pDevice->hFunctionAndEventListMutex)));
    return QD_MUTEX_ERROR;
  }
  const DWORD started = Started(pDevice);
  ULONG ulSearched = 0;
  for (ULONG i = 0; i < pDevice->ulEvtCount; ++i) {
    const tDeviceCodeEntry& entry = pDevice->pEvtList[i];
    ++ulSearched;
    if (entry.ulCode != eventType || entry.ulUMD >= QD_UMD_COUNT) continue;
    if ((started & UmdBit(entry.ulUMD)) == 0) {
      QD_TRACE("DeviceRegisterEvent - UMD:%d did not create this device.", static_cast<int>(entry.ulUMD));
      continue;
    }
    const tHwApi& api = g_pMain->HwApi[entry.ulUMD];
    if (!api.EvaluateEventCompatibility || !api.RegisterEvent || !api.UnregisterEvent) {
      QD_ERROR("DeviceRegisterEvent - UMD %d interface validation failed.", static_cast<int>(entry.ulUMD));
      continue;
    }
    *pMask |= UmdBit(entry.ulUMD);
  }
  CriticalRegionLeave(pDevice->hFunctionAndEventListMutex);
  if (*pMask == 0) {
    QD_TRACE("DeviceRegisterEvent - Could not find UMD for event %s (%d searched).", DbgEventName(eventType),
             static_cast<int>(ulSearched));
    return QD_INVALID_EVENT;
  }
  return QD_SUCCESS;
}

// Takes a software event that a failed registration added out again.
void UndoRegistration(tDevice* pDevice, tHWEvent* pHWEvent, QD_HANDLE handle) {
  if (!EnterHWList()) {
    QD_ERROR("DeviceRegisterEvent - Failed to get mutex; the event 0x%X stays.", DbgLo32(handle));
    return;
  }
  // The handle goes only with the node: a node without one could be
  // delivered to but never unregistered.
  const BOOL bEvent = CriticalRegionEnter(pHWEvent->hEventListMutex, nullptr);
  if (bEvent) {
    RemoveSoftwareEventFromLookupTable(handle);
    // A device stop may have taken it out meanwhile.
    if (tSWEventNode* pNode = FindNode(pHWEvent->pSWEventList, handle)) pHWEvent->pSWEventList->Remove(pNode);
    QD_TRACE("DeviceRegisterEvent - SWEvent Removed @0x%08X - Remaining:%d.", DbgLo32(handle),
             static_cast<int>(pHWEvent->pSWEventList->ulCount));
  }
  LeaveHWList();
  if (!bEvent) {
    QD_ERROR("DeviceRegisterEvent - Failed to acquire HWEvent Mutex 0x%X; the event 0x%X stays.",
             DbgLo32(reinterpret_cast<ULONG_PTR>(pHWEvent->hEventListMutex)), DbgLo32(handle));
    return;
  }
  if (pHWEvent->pSWEventList->IsEmpty()) {
    RefreshModules(pDevice, pHWEvent, "DeviceRegisterEvent");
  } else {
    for (ULONG umd = 0; umd < QD_UMD_COUNT; ++umd) {
      if ((pHWEvent->EventUMDFlag & UmdBit(umd)) == 0 || !g_pMain->HwApi[umd].RegisterEvent) continue;
      const QD_STATUS status = g_pMain->HwApi[umd].RegisterEvent(pDevice, pHWEvent, 0);
      QD_ASSERT(status == QD_SUCCESS || status == QD_DEVICE_REMOVAL);
    }
  }
  CriticalRegionLeave(pHWEvent->hEventListMutex);
}

}  // namespace

// ---------------------------------------------------------------------------
// Software-event lists.

tSWEventNode* CSWEventList::Add(const tSWEvent* pRecord, bool bAtHead) {
  auto* pNode = static_cast<tSWEventNode*>(HeapAlloc(Heap(), HEAP_ZERO_MEMORY, sizeof(tSWEventNode)));
  if (pNode == nullptr) return nullptr;
  pNode->SWEvent = *pRecord;
  tSWEventNode** ppLink = &pHead;
  if (!bAtHead)
    while (*ppLink) ppLink = &(*ppLink)->pNext;
  pNode->pNext = *ppLink;
  *ppLink = pNode;
  ++ulCount;
  return pNode;
}

bool CSWEventList::Remove(tSWEventNode* pNode) {
  for (tSWEventNode** ppLink = &pHead; *ppLink; ppLink = &(*ppLink)->pNext) {
    if (*ppLink != pNode) continue;
    *ppLink = pNode->pNext;
    --ulCount;
    HeapFree(Heap(), 0, pNode);
    return true;
  }
  return false;
}

void CSWEventList::Swap(tSWEventNode* pA, tSWEventNode* pB) {
  if (pA == pB || pA == nullptr || pB == nullptr) return;
  tSWEventNode** ppA = nullptr;
  tSWEventNode** ppB = nullptr;
  for (tSWEventNode** ppLink = &pHead; *ppLink; ppLink = &(*ppLink)->pNext) {
    if (*ppLink == pA) ppA = ppLink;
    if (*ppLink == pB) ppB = ppLink;
  }
  if (ppA == nullptr || ppB == nullptr) return;
  // Exchanging the incoming and then the outgoing links also holds for
  // neighbours, where one incoming link is the other node's outgoing one.
  tSWEventNode* pTemp = *ppA;
  *ppA = *ppB;
  *ppB = pTemp;
  pTemp = pA->pNext;
  pA->pNext = pB->pNext;
  pB->pNext = pTemp;
}

void CSWEventList::RemoveAll() {
  while (pHead) Remove(pHead);
}

// ---------------------------------------------------------------------------

tHWEvent* DeviceCreateHardwareEvent(tDevice* pDevice) {
  auto* pNode = static_cast<tHWEventNode*>(HeapAlloc(Heap(), HEAP_ZERO_MEMORY, sizeof(tHWEventNode)));
  if (pNode == nullptr) return nullptr;
  tHWEvent& hw = pNode->HWEvent;
  hw.pSWEventList = static_cast<CSWEventList*>(HeapAlloc(Heap(), HEAP_ZERO_MEMORY, sizeof(CSWEventList)));
  hw.hEventListMutex = CreateMutexA(nullptr, FALSE, nullptr);
  hw.DUID = pDevice->ThisPos;
  hw.EventUMDFlag = 0;
  hw.RemoveLock.lLock = 1;
  hw.RemoveLock.lRemoval = 0;
  if (hw.pSWEventList == nullptr || hw.hEventListMutex == nullptr || !AddHardwareEventToLookupTable(&hw)) {
    FreeHWEvent(pNode);
    return nullptr;
  }
  AddHWEventNode(pNode);
  return &hw;
}

QD_STATUS DeviceRegisterExclusiveEvent(tDevice* pDevice, tHWEvent* pHWEvent, tSWEventNode* pNode) {
  const PFN_DEVICE_COMPARE_EVENT compare =
      pDevice->DeviceType < QD_DEVICETYPE_COUNT ? g_pGbl->DeviceTypeHandlers[pDevice->DeviceType].CompareEvent : nullptr;
  if (compare == nullptr) {
    QD_ERROR("DeviceRegisterExclusiveEvent - CompareEvent function missing for device type %d.",
             static_cast<int>(pDevice->DeviceType));
    return QD_INTERNAL_ERROR;
  }
  CSWEventList* pList = pHWEvent->pSWEventList;
  tSWEvent& added = pNode->SWEvent;
  QD_STATUS status = QD_SUCCESS;

  if (added.Flags & QD_EVENT_FLAG_EXCLUSIVE) {
    tSWEventNode* pFirstOrdinary = nullptr;
    bool bConflict = false;
    for (tSWEventNode* p = pList->pHead; p; p = p->pNext) {
      if (p != pNode && (p->SWEvent.Flags & QD_EVENT_FLAG_EXCLUSIVE) &&
          compare(pDevice, &p->SWEvent, added.Param, nullptr) == 2) {
        QD_TRACE("DeviceRegisterExclusiveEvent - Exclusive mode conflict detected.");
        added.Flags &= ~QD_EVENT_FLAG_EXCLUSIVE;
        status = QD_EXCLUSIVE_CONFLICT;
        bConflict = true;
        break;
      }
      if (!pFirstOrdinary && (p->SWEvent.Flags & (QD_EVENT_FLAG_EXCLUSIVE | QD_EVENT_FLAG_NON_MASKABLE)) == 0)
        pFirstOrdinary = p;
    }
    if (!bConflict && pFirstOrdinary && pFirstOrdinary != pNode) {
      QD_TRACE("DeviceRegisterExclusiveEvent - Swapping exclusive event.");
      pList->Swap(pNode, pFirstOrdinary);
    }
  }
  if ((added.Flags & QD_EVENT_FLAG_NON_MASKABLE) && status == QD_SUCCESS && pList->ulCount > 1) {
    QD_TRACE("DeviceRegisterExclusiveEvent - Pushing Non Maskable event at the begining.");
    pList->Swap(pNode, pList->pHead);
  }
  return status;
}

namespace {

// The hardware event that the registration joins: a compatible one of the
// device, or a new one for the modules that provide the event. A new one
// comes with the registration's own hold on it. The caller holds the
// hardware-event list.
QD_STATUS FindOrCreateHardwareEvent(tDevice* pDevice, QD_EVENT_REGISTRATION* pReg, tHWEvent** ppHWEvent,
                                    bool* pbNoUndo) {
  *ppHWEvent = FindCompatibleHWEvent(pDevice, pReg);
  if (*ppHWEvent != nullptr) return QD_SUCCESS;
  DWORD mask = 0;
  QD_STATUS status = CollectModules(pDevice, pReg->EventType, &mask);
  if (status == QD_SUCCESS) {
    tHWEvent* pHWEvent = DeviceCreateHardwareEvent(pDevice);
    if (pHWEvent == nullptr) {
      status = QD_LIST_OVERFLOW;
    } else {
      pHWEvent->EventType = pReg->EventType;
      pHWEvent->EventUMDFlag = mask;
      // The registration's own hold, next to the list's reference.
      AcquireLock(&pHWEvent->RemoveLock);
      QD_TRACE("DeviceRegisterEvent - New HW event created 0x%X.", DbgLo32(pHWEvent->hHWEvent));
      *ppHWEvent = pHWEvent;
    }
  }
  if (status == QD_MUTEX_ERROR || status == QD_LIST_OVERFLOW) *pbNoUndo = true;
  return status;
}

// The software event as the main process keeps it.
tSWEvent SoftwareEventOf(const QD_EVENT_REGISTRATION* pReg, const tHWEvent* pHWEvent) {
  tSWEvent record = {};
  record.EventType = pReg->EventType;
  record.DUID = pReg->DUID;
  record.Param = pReg->Param;
  record.hWnd = pReg->hWnd;
  record.Message = pReg->Message;
  record.Callback = pReg->Callback;
  record.UserData = pReg->UserData;
  record.Context = pReg->Context;
  record.Flags = pReg->Flags | QD_EVENT_FLAG_ENABLED;
  record.hHWEvent = pHWEvent->hHWEvent;
  record.hEventHandle = QD_INVALID_HANDLE_VALUE;
  record.Client = pReg->ClientPos;
  return record;
}

// Adds the registration to the hardware event's list (unless status already
// failed) and gives it its handle and place. The caller holds the
// hardware-event list.
QD_STATUS AddSoftwareEvent(tDevice* pDevice, tHWEvent* pHWEvent, const QD_EVENT_REGISTRATION* pReg,
                           QD_STATUS status, QD_HANDLE* phAdded, bool* pbNoUndo) {
  if (!CriticalRegionEnter(pHWEvent->hEventListMutex, nullptr)) {
    QD_ERROR("DeviceRegisterEvent - Failed to acquire HWEvent Mutex 0x%X.",
             DbgLo32(reinterpret_cast<ULONG_PTR>(pHWEvent->hEventListMutex)));
    *pbNoUndo = true;
    return QD_MUTEX_ERROR;
  }
  CSWEventList* pList = pHWEvent->pSWEventList;
  for (tSWEventNode* p = pList->pHead; p && status == QD_SUCCESS; p = p->pNext) {
    if (SameTarget(p->SWEvent, *pReg)) {
      QD_TRACE("DeviceRegisterEvent - EVENT has already been registered.");
      status = QD_EVENT_DUPLICATION;
    }
  }
  if (status == QD_SUCCESS) {
    const tSWEvent record = SoftwareEventOf(pReg, pHWEvent);
    tSWEventNode* pNode = pList->Add(&record, false);
    if (pNode == nullptr) {
      status = QD_LIST_OVERFLOW;
      *pbNoUndo = true;
    } else if (!AddSoftwareEventToLookupTable(&pNode->SWEvent)) {
      // A registration nobody could name again is not kept.
      QD_ERROR("DeviceRegisterEvent - Software event handle lookup table is full.");
      pList->Remove(pNode);
      status = QD_LIST_OVERFLOW;
      *pbNoUndo = true;
    } else {
      *phAdded = pNode->SWEvent.hEventHandle;
      status = DeviceRegisterExclusiveEvent(pDevice, pHWEvent, pNode);
    }
  }
  CriticalRegionLeave(pHWEvent->hEventListMutex);
  return status;
}

}  // namespace

QD_STATUS DeviceRegisterEvent(tDevice* pDevice, void* pRegistration, ULONG* pOutSize, void* /*reserved*/) {
  auto* pReg = static_cast<QD_EVENT_REGISTRATION*>(pRegistration);
  if (pDevice == nullptr || pReg == nullptr || pOutSize == nullptr) {
    QD_ERROR("DeviceRegisterEvent - Got NULL pointer (%X,%X,%X).", DbgLo32(reinterpret_cast<ULONG_PTR>(pDevice)),
             DbgLo32(reinterpret_cast<ULONG_PTR>(pReg)), DbgLo32(reinterpret_cast<ULONG_PTR>(pOutSize)));
    return QD_INTERNAL_ERROR;
  }
  *pOutSize = QD_EVENT_REGISTRATION_SIZE;
  pReg->hEventHandle = QD_INVALID_HANDLE_VALUE;
  if (g_pMain == nullptr || g_pGbl == nullptr) {
    QD_ERROR("DeviceRegisterEvent - Invalid call from client context.");
    pReg->Status = QD_INTERNAL_ERROR;
    return QD_INTERNAL_ERROR;
  }

  // A letter or digit key registration covers every key of its state.
  if (pReg->EventType == QD_EVENT_KEYBOARD_KEY && ((pReg->Param >> 16) & 0xFF) == kKeyStateLetterOrDigit &&
      (pReg->Param & 0xFFFF) >= kFirstLetterUsage && (pReg->Param & 0xFFFF) <= kLastDigitUsage)
    pReg->Param |= 0xFFFF;
  if (pReg->ClientPos == 0) pReg->ClientPos = OwnClientPos();
  // This process's own reader delivers the registration's events: they
  // wait there for the target recorded below.
  const bool bOwn = pReg->ClientPos == OwnClientPos();
  if (bOwn) ClientRegistrationStarts();

  tHWEvent* pHWEvent = nullptr;
  QD_HANDLE hAdded = QD_INVALID_HANDLE_VALUE;
  bool bNoUndo = false;  // failures that leave everything as it is

  QD_STATUS status;
  if (!EnterHWList()) {
    QD_ERROR("DeviceRegisterEvent - Failed to acquire glolbal HWList Mutex 0x%X.",
             DbgLo32(reinterpret_cast<ULONG_PTR>(g_pMain->hHWListMutex)));
    status = QD_MUTEX_ERROR;
    bNoUndo = true;
  } else {
    status = FindOrCreateHardwareEvent(pDevice, pReg, &pHWEvent, &bNoUndo);
    if (pHWEvent != nullptr) status = AddSoftwareEvent(pDevice, pHWEvent, pReg, status, &hAdded, &bNoUndo);
    LeaveHWList();
  }

  if (status == QD_SUCCESS) {
    if (!CriticalRegionEnter(pHWEvent->hEventListMutex, nullptr)) {
      QD_ERROR("DeviceRegisterEvent - Failed to get mutex");
      status = QD_MUTEX_ERROR;
    } else {
      status = CallModules(pDevice, pHWEvent, true, Started(pDevice), true, "DeviceRegisterEvent");
      CriticalRegionLeave(pHWEvent->hEventListMutex);
    }
  }

  if (status == QD_SUCCESS) {
    pReg->hEventHandle = hAdded;
    // This process's reader delivers its own events by the targets it knows.
    if (bOwn) ClientRecordRegistration(pReg);
  } else if (!bNoUndo) {
    QD_TRACE("DeviceRegisterEvent - Device 0x%08X %s RegisterEvent Failed - Type:%d Status:0x%08X.",
             DbgLo32(pDevice->DUID), DbgDeviceName(pDevice), static_cast<int>(pReg->EventType),
             static_cast<unsigned>(status));
    if (hAdded != QD_INVALID_HANDLE_VALUE) UndoRegistration(pDevice, pHWEvent, hAdded);
  }
  if (bOwn) ClientRegistrationEnds();
  if (pHWEvent != nullptr) ReleaseLock(&pHWEvent->RemoveLock);
  pReg->Status = status;
  return status;
}

QD_STATUS DeviceUnregisterEvent(tDevice* /*pDevice*/, void* pRequest, ULONG* pOutSize, void* /*reserved*/) {
  if (pOutSize) *pOutSize = 0;
  if (pRequest == nullptr || g_pMain == nullptr) {
    QD_ERROR("DeviceUnregisterEvent - Got NULL pointer.");
    return QD_INTERNAL_ERROR;
  }
  QD_HANDLE handle;
  memcpy(&handle, pRequest, sizeof handle);
  if (!EnterHWList()) {
    QD_ERROR("DeviceUnregisterEvent - Failed to get mutex");
    return QD_MUTEX_ERROR;
  }
  tSWEvent* pSWEvent = GetSoftwareEventFromHandle(handle);
  if (pSWEvent == nullptr) {
    LeaveHWList();
    QD_TRACE("DeviceUnregisterEvent - Handle 0x%X invalid", DbgLo32(handle));
    return QD_INVALID_HANDLE;
  }
  const QD_HANDLE hHWEvent = pSWEvent->hHWEvent;
  const QD_POSITION client = pSWEvent->Client;
  RemoveSoftwareEventFromLookupTable(handle);
  if (client == OwnClientPos()) ClientForgetRegistration(handle);
  tHWEvent* pHWEvent = GetAndLockHardwareEventFromHandle(hHWEvent);
  if (pHWEvent == nullptr) {
    LeaveHWList();
    QD_TRACE("DeviceUnregisterEvent - Hardware event is being removed.");
    return QD_INVALID_PARAMETER;
  }
  tDevice* pDevice = DeviceGetAndLock(QD_ALL_UMDS, LOCK_DeviceUnregisterEvent, pHWEvent->DUID);
  if (pDevice == nullptr)
    QD_TRACE("DeviceUnregisterEvent - HWEvent without a matching device. DUID 0x%08X is removed.",
             DbgLo32(pHWEvent->DUID));
  LeaveHWList();

  QD_STATUS status = QD_SUCCESS;
  if (!CriticalRegionEnter(pHWEvent->hEventListMutex, nullptr)) {
    QD_ERROR("DeviceUnregisterEvent - Unable to get the hardware event handle (0x%X).", DbgLo32(hHWEvent));
    status = QD_MUTEX_ERROR;
  } else {
    if (tSWEventNode* pNode = FindNode(pHWEvent->pSWEventList, handle))
      pHWEvent->pSWEventList->Remove(pNode);
    else
      QD_TRACE("DeviceUnregisterEvent - Event handle mismatch.");
    RefreshModules(pDevice, pHWEvent, "DeviceUnregisterEvent");
    CriticalRegionLeave(pHWEvent->hEventListMutex);
  }
  ReleaseLock(&pHWEvent->RemoveLock);
  if (pDevice) ReleaseRemoveLock(QD_ALL_UMDS, LOCK_DeviceUnregisterEvent, pDevice);
  return status;
}

QD_STATUS UnregisterAllEvents(tDevice* pDevice, DWORD dwFlags) {
  if (pDevice == nullptr || g_pMain == nullptr || g_pMain->hHWListMutex == nullptr) return QD_SUCCESS;
  tHWEventNode* collected[QD_HW_EVENT_TABLE_SIZE];
  ULONG ulCollected = 0;
  if (!EnterHWList()) {
    QD_ASSERT(!"EnterHWList");
    return QD_SUCCESS;
  }
  for (tHWEventNode* pNode = g_pMain->HWEventList.pHead; pNode && ulCollected < QD_HW_EVENT_TABLE_SIZE;
       pNode = pNode->pNext)
    if (pNode->HWEvent.DUID == pDevice->ThisPos && AcquireLock(&pNode->HWEvent.RemoveLock))
      collected[ulCollected++] = pNode;
  LeaveHWList();

  QD_STATUS lastStatus = QD_SUCCESS;
  for (ULONG i = 0; i < ulCollected; ++i) {
    tHWEvent* pHWEvent = &collected[i]->HWEvent;
    // The handle tables first, then the event's own mutex: the lock order of
    // the registration.
    if (!EnterHWList()) {
      QD_ASSERT(!"EnterHWList");
      ReleaseLock(&pHWEvent->RemoveLock);
      continue;
    }
    if (!CriticalRegionEnter(pHWEvent->hEventListMutex, nullptr)) {
      LeaveHWList();
      QD_ERROR("UnregisterAllEvents - Failed to acquire hEventListMutex(0x%X). UMDcreated is 0x%X.",
               DbgLo32(reinterpret_cast<ULONG_PTR>(pHWEvent->hEventListMutex)),
               static_cast<unsigned>(pDevice->UMDcreated));
      ReleaseLock(&pHWEvent->RemoveLock);
      continue;
    }
    DropSoftwareEvents(pHWEvent);
    LeaveHWList();
    if (!SignalRemoval(&pHWEvent->RemoveLock)) {
      QD_TRACE("UnregisterAllEvents - Event already being removed by another Thread.");
      CriticalRegionLeave(pHWEvent->hEventListMutex);
      ReleaseLock(&pHWEvent->RemoveLock);
      continue;
    }
    CriticalRegionLeave(pHWEvent->hEventListMutex);
    // The list's reference is the one this thread keeps.
    ReleaseLock(&pHWEvent->RemoveLock);
    if (!WaitForLocks(&pHWEvent->RemoveLock)) {
      // Someone still holds it: freeing it now would pull it from under
      // them. It stays, removal signalled, until the process ends.
      QD_ERROR("UnregisterAllEvents - Hardware event 0x%X still in use; it is kept.", DbgLo32(pHWEvent->hHWEvent));
      continue;
    }

    for (ULONG umd = 0; umd < QD_UMD_COUNT; ++umd) {
      if ((dwFlags & DEVICE_REMOVE_UNREGISTER_EVENTS) && (pHWEvent->EventUMDFlag & UmdBit(umd)) &&
          g_pMain->HwApi[umd].UnregisterEvent)
        lastStatus = g_pMain->HwApi[umd].UnregisterEvent(pDevice, pHWEvent, 0);
      if (pHWEvent->pUMDEventData[umd]) HeapFree(Heap(), 0, pHWEvent->pUMDEventData[umd]);
      pHWEvent->pUMDEventData[umd] = nullptr;
    }
    if (EnterHWList()) {
      // A registration that held the event before its removal was signalled
      // may have added to it since; those go with the device as well.
      if (CriticalRegionEnter(pHWEvent->hEventListMutex, nullptr)) {
        DropSoftwareEvents(pHWEvent);
        CriticalRegionLeave(pHWEvent->hEventListMutex);
      }
      RemoveHardwareEventFromLookupTable(pHWEvent->hHWEvent);
      RemoveHWEventNode(collected[i]);
      LeaveHWList();
      FreeHWEvent(collected[i]);
    } else {
      QD_ERROR("UnregisterAllEvents - Failed to acquire the HW event list mutex; event 0x%X is kept.",
               DbgLo32(pHWEvent->hHWEvent));
    }
  }
  return lastStatus;
}
