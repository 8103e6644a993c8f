// Device records in the main process: creation and joining, start and
// visibility, removal of a module and destruction of the record, parent and
// master relations, and the walks over the device list.
//
// Lock order: the device-list mutex, then a record's hDeviceUMDStateMutex,
// then its hFunctionAndEventListMutex. The module masks are also changed
// under the device-list mutex alone (a module joining), so every change to
// them is interlocked.
#include "DeviceRecords.h"

#include <cstring>
#include <type_traits>

#include "DbgNames.h"
#include "DbgTrace.h"
#include "DeviceModels.h"
#include "DeviceLookup.h"
#include "DrvEvents.h"
#include "DrvGlobals.h"
#include "MainData.h"
#include "QdFunctions.h"
#include "QdLockIds.h"
#include "SynchMgr.h"

// The build stops here when a service's signature drifts from the function-pointer type it is
// handed out under, so a changed parameter cannot reach a caller through a mismatched pointer.
static_assert(std::is_same_v<decltype(&DeviceCreate), PFN_DeviceCreate>);
static_assert(std::is_same_v<decltype(&DeviceStart), PFN_DeviceStart>);
static_assert(std::is_same_v<decltype(&DeviceRemove), PFN_DeviceRemove>);
static_assert(std::is_same_v<decltype(&DeviceSetRelationship), PFN_DeviceSetRelationship>);
static_assert(std::is_same_v<decltype(&DeviceIsChildOrSlaveOf), PFN_DeviceIsChildOrSlaveOf>);
static_assert(std::is_same_v<decltype(&DeviceParseListQuick), PFN_DeviceParseListQuick>);
static_assert(std::is_same_v<decltype(&DeviceParseList), PFN_DeviceParseList>);
static_assert(std::is_same_v<decltype(&DeviceParseListRemoveUmd), PFN_DeviceParseListRemoveUmd>);
// AddCodes walks function lists and event lists with the same loop and ends on QD_LAST_FUNCTION,
// so both kinds of list must end on the same value.
static_assert(QD_EVENT_LAST_EVENT == QD_LAST_FUNCTION);


namespace {

// Remove-lock labels of this unit that have no name in the trace table (they
// print in decimal). Child removal is labelled 14 by convention.
constexpr ULONG kLockIdRemoveChildren      = 14;
// The same label goes to the acquire and to the release of a lock, so the two calls of a pair must
// be changed together.
constexpr ULONG kLockIdSetRelationship     = 111;
constexpr ULONG kLockIdIsChildOrSlave      = 113;
constexpr ULONG kLockIdBatteryRegistration = 114;

// The device manager's global device.
constexpr QD_DEVICE_MODEL kGlobalDeviceModel = 1;

// A parent chain is at most as long as the device list; a cycle made by a
// faulty module ends there instead of recursing for ever.
constexpr ULONG kMaxChainDepth = QD_MAX_DEVICES;

// The first global code; codes below it go to devices of every type.
constexpr ULONG kFirstTypedCode = 0x1000000;

HANDLE Heap() { return GetProcessHeap(); }

// Index 3 gives 0x8. An index at or past QD_UMD_COUNT gives 0, so a test against the mask is false
// and SetBits or ClearBits changes nothing; it also keeps the shift within the width of the type.
DWORD UmdBit(ULONG umd) { return umd < QD_UMD_COUNT ? 1u << umd : 0; }

void SetBits(DWORD* pMask, DWORD bits) { InterlockedOr(reinterpret_cast<LONG volatile*>(pMask), static_cast<LONG>(bits)); }
// Takes the bits to remove, not the mask to keep: clearing 0x4 from 0x16 leaves 0x12.
void ClearBits(DWORD* pMask, DWORD bits) {
  InterlockedAnd(reinterpret_cast<LONG volatile*>(pMask), static_cast<LONG>(~bits));
}


// Gives none when the global data is missing or the type is out of range. The entry's own pointers
// may still be null, so callers test Init, Start or Stop separately before the call.
const tDeviceTypeHandlers* TypeHandlers(const tDevice* pDevice) {
  if (g_pGbl == nullptr || pDevice->DeviceType >= QD_DEVICETYPE_COUNT) return nullptr;
  return &g_pGbl->DeviceTypeHandlers[pDevice->DeviceType];
}

// None for an index outside the module range. DeviceRemove accepts such a slot (QD_DEVICE_LOCK),
// so it tests the result before every use.
const tHwApi* ModuleApi(ULONG umd) {
  return g_pMain != nullptr && umd < QD_UMD_COUNT ? &g_pMain->HwApi[umd] : nullptr;
}

// A true result also means that g_pGbl and g_pMainShare exist. The list helpers below dereference
// them without a check, which is why DeviceCreate and the public list walks test this first.
bool IsMainProcess() {
  return g_pGbl != nullptr && g_pMainShare != nullptr && g_pGbl->ulProcessType != PROCESS_CLIENT;
}

tList* DeviceList() { return &g_pMainShare->deviceList; }

// The position is the cursor of the walk: FirstDevice sets it and NextDevice moves it on. The
// caller holds the device-list mutex from the first call to the last, or a record could leave the
// list under the cursor.
tDevice* FirstDevice(QD_POSITION* pPos) { return static_cast<tDevice*>(ListGetFirst(g_pMainShare, DeviceList(), pPos)); }
tDevice* NextDevice(QD_POSITION* pPos) { return static_cast<tDevice*>(ListGetNext(g_pMainShare, DeviceList(), pPos)); }

BOOL EnterDeviceList() { return CriticalRegionEnter(g_pGbl->hDeviceListMutex, nullptr); }
void LeaveDeviceList() { CriticalRegionLeave(g_pGbl->hDeviceListMutex); }

// ---------------------------------------------------------------------------
// Function and event lists.

bool CodeFitsDevice(ULONG code, ULONG deviceType) { return code < kFirstTypedCode || (code >> 24) == deviceType; }

// Appends the codes that fit the device's type as entries of module `umd`. Code 0x2000005 fits
// type 2 only, while 0x12 fits every type. The first pass counts and the second copies, so the
// block has the exact size. A null list adds nothing, and a failed allocation leaves the old list
// as it was.
void AddCodes(tDeviceCodeEntry** ppList, ULONG* pulCount, ULONG umd, const ULONG* pCodes, ULONG deviceType) {
  if (pCodes == nullptr) return;
  ULONG ulNew = 0;
  for (const ULONG* p = pCodes; *p != QD_LAST_FUNCTION; ++p)
    if (CodeFitsDevice(*p, deviceType)) ++ulNew;
  if (ulNew == 0) return;

  const ULONG ulOld = *pulCount;
  auto* pList = static_cast<tDeviceCodeEntry*>(HeapAlloc(Heap(), 0, (ulOld + ulNew) * sizeof(tDeviceCodeEntry)));
  if (pList == nullptr) {
    QD_ERROR("Failed to allocate %d code entries for UMD %s.", static_cast<int>(ulOld + ulNew), DbgUmdName(umd));
    return;
  }
  // Old entries keep their places and the new ones go behind them, so the codes a module adds in
  // one call form a single run. RemoveCodes depends on that.
  if (*ppList != nullptr) memcpy(pList, *ppList, ulOld * sizeof(tDeviceCodeEntry));
  ULONG i = ulOld;
  for (const ULONG* p = pCodes; *p != QD_LAST_FUNCTION; ++p)
    if (CodeFitsDevice(*p, deviceType)) pList[i++] = {*p, umd};
  // The old block goes only after its entries are copied. Pointer and count change in separate
  // steps, so StartDevice and DeviceRemove hold hFunctionAndEventListMutex around these changes.
  if (*ppList != nullptr) HeapFree(Heap(), 0, *ppList);
  *ppList = pList;
  *pulCount = ulOld + ulNew;
}

// Cuts out the first unbroken run of entries of module `umd`. With owners 3, 3, 7, 7, 1 and module
// 7, first is 2, end is 4 and three entries are left. A module without entries leaves the list
// untouched.
void RemoveCodes(tDeviceCodeEntry** ppList, ULONG* pulCount, ULONG umd) {
  tDeviceCodeEntry* pList = *ppList;
  const ULONG ulCount = *pulCount;
  ULONG first = 0;
  while (first < ulCount && pList[first].ulUMD != umd) ++first;
  if (first == ulCount) return;
  ULONG end = first;
  while (end < ulCount && pList[end].ulUMD == umd) ++end;

  const ULONG ulLeft = ulCount - (end - first);
  // An empty list is a null pointer with count 0, never a block of zero entries. DestroyDevice
  // asserts these zero counts.
  if (ulLeft == 0) {
    HeapFree(Heap(), 0, pList);
    *ppList = nullptr;
    *pulCount = 0;
    return;
  }
  auto* pNew = static_cast<tDeviceCodeEntry*>(HeapAlloc(Heap(), 0, ulLeft * sizeof(tDeviceCodeEntry)));
  if (pNew == nullptr) {
    // Keep the larger block; only the count matters to the readers.
    memmove(pList + first, pList + end, (ulCount - end) * sizeof(tDeviceCodeEntry));
    *pulCount = ulLeft;
    return;
  }
  memcpy(pNew, pList, first * sizeof(tDeviceCodeEntry));
  // Closes the gap: in the example above the entry at old index 4 lands at index 2.
  memcpy(pNew + first, pList + end, (ulCount - end) * sizeof(tDeviceCodeEntry));
  HeapFree(Heap(), 0, pList);
  *ppList = pNew;
  *pulCount = ulLeft;
}

// ---------------------------------------------------------------------------
// Creation.

struct tAncestorSearch {
  ULONG ulDeviceType;
  DEVINST AncestorInstance;
  ULONG ulDeviceIndex;
  // The only field the walk writes. It stays null when no record matches, and DeviceCreate then
  // makes a new one.
  tDevice* pFound;
};

// Never stops the walk: the last matching record in list order wins.
BOOL CompareDeviceAncestorNode(tDevice* pDevice, ULONG_PTR /*ulContext*/, void* pContext) {
  auto* pSearch = static_cast<tAncestorSearch*>(pContext);
  // Index 0 is a wildcard on both sides: a search for index 2 accepts a record with 2 or 0 but not
  // 3, and a search for 0 accepts any index. Ancestor node and type must be equal in every case.
  if (pDevice->AncestorInstance == pSearch->AncestorInstance && pDevice->DeviceType == pSearch->ulDeviceType &&
      (pDevice->DeviceIndex == pSearch->ulDeviceIndex || pDevice->DeviceIndex == 0 || pSearch->ulDeviceIndex == 0))
    pSearch->pFound = pDevice;
  return TRUE;
}

// A new record in the device list, or none when the list is full. The
// caller holds the device-list mutex.
tDevice* NewDeviceRecord(ULONG deviceType, DEVINST ancestorInstance, ULONG deviceIndex, ULONG busType) {
  const QD_POSITION pos = ListCreate(g_pMainShare, DeviceList());
  if (pos == QD_INVALID_POS) {
    QD_ERROR("DeviceCreate - The device list is full (%d devices).", static_cast<int>(DeviceList()->ulItemCount));
    return nullptr;
  }
  auto* pDevice = static_cast<tDevice*>(ListGetAt(g_pMainShare, DeviceList(), pos));
  // Must come first: it wipes the whole slot, and the fields below whose "none" value is not zero
  // are set after it.
  ZeroMemory(pDevice, sizeof *pDevice);
  // The list position serves as the device's identifier. DestroyDevice later uses ThisPos to take
  // the record out of the list.
  pDevice->DUID = pos;
  pDevice->ThisPos = pos;
  pDevice->DeviceType = static_cast<QD_DEVICETYPE>(deviceType);
  pDevice->BusType = static_cast<QD_BUS_TYPE>(busType);
  pDevice->AncestorInstance = ancestorInstance;
  pDevice->DeviceIndex = deviceIndex;
  // The generic model: the type in the top byte and zeros below, so type 2 gives 0x2000000.
  // IsDeviceMintermComplete reads the zero low 24 bits as "no model attached yet" and refuses the
  // start.
  pDevice->Model = deviceType << 24;
  // Stands for "no module set the model"; DeviceRemove puts the same value back when the module
  // that set it leaves.
  pDevice->ModelSetByUMD = UMD_MAX_INDEX;
  pDevice->ParentDevice = QD_INVALID_DUID_VALUE;
  pDevice->MasterDevice = QD_INVALID_DUID_VALUE;
  pDevice->hEnhancedBatteryNotification = QD_INVALID_HANDLE_VALUE;
  pDevice->ClientChangedDeviceSetting[0] = QD_INVALID_POS;
  // Both mutexes start unowned and belong to this record alone. A Windows mutex may be taken again
  // by the thread that owns it, so a handler called under one can enter it once more.
  pDevice->hDeviceUMDStateMutex = CreateMutexA(nullptr, FALSE, nullptr);
  pDevice->hFunctionAndEventListMutex = CreateMutexA(nullptr, FALSE, nullptr);
  if (pDevice->hDeviceUMDStateMutex == nullptr || pDevice->hFunctionAndEventListMutex == nullptr) {
    QD_ERROR("DeviceCreate - Failed to create the device mutexes. Reason:%d.", static_cast<int>(GetLastError()));
    // Either creation may have failed, so only the handle that exists is closed, and the list slot
    // is given back before returning.
    if (pDevice->hDeviceUMDStateMutex) CloseHandle(pDevice->hDeviceUMDStateMutex);
    if (pDevice->hFunctionAndEventListMutex) CloseHandle(pDevice->hFunctionAndEventListMutex);
    ListRemoveAt(g_pMainShare, DeviceList(), pos);
    return nullptr;
  }
  // Runs under the device-list mutex and before DeviceCreate enters the module in UMDcreated, so
  // the handler sees a record that no module has joined.
  if (const tDeviceTypeHandlers* pHandlers = TypeHandlers(pDevice); pHandlers && pHandlers->Init)
    pHandlers->Init(pDevice);
  QD_TRACE("DeviceCreate - New device 0x%08X of type %d.", DbgLo32(pDevice->DUID), static_cast<int>(deviceType));
  return pDevice;
}

// ---------------------------------------------------------------------------
// Start.

struct tChildStart {
  QD_DUID Parent;
  ULONG ulUmd;
  // One more than the depth of the parent's start. StartDevice stops descending at kMaxChainDepth,
  // which ends a cycle of parents.
  ULONG ulDepth;
};

// Declared ahead because StartChild and StartDevice call each other.
ULONG StartDevice(tDevice* pDevice, DWORD dwFlags, ULONG umd, const ULONG* pFunctionList, const ULONG* pEventList,
                  bool bJoin, ULONG ulDepth);

// Visits every record and re-evaluates the direct children of one parent; their own children
// follow from the nested StartDevice. It passes flags of 0, so a parent started with
// DEVICE_START_HIDDEN does not hand that flag down.
BOOL StartChild(tDevice* pDevice, ULONG_PTR /*ulContext*/, void* pContext) {
  auto* pStart = static_cast<tChildStart*>(pContext);
  if (pDevice->ParentDevice == pStart->Parent)
    StartDevice(pDevice, 0, pStart->ulUmd, nullptr, nullptr, false, pStart->ulDepth);
  return TRUE;
}

// The device's own battery-status registration.
void RegisterBatteryNotification(tDevice* pDevice) {
  QD_EVENT_REGISTRATION registration;
  // FALSE here is the normal case of a device without a battery capability, or of a type that is
  // neither mouse nor keyboard.
  if (!DeviceBuildBatteryRegistration(pDevice, &registration)) return;
  // Holds the record while the registration runs. The release follows the call directly, before
  // its status is examined, so the failure paths need no release of their own.
  if (!AcquireRemoveLock(QD_ALL_UMDS, kLockIdBatteryRegistration, pDevice)) {
    QD_TRACE("DeviceStart - Device 0x%08X is being removed; no battery registration.", DbgLo32(pDevice->DUID));
    return;
  }
  ULONG ulOutSize = 0;
  const QD_STATUS status = DeviceRegisterEvent(pDevice, &registration, &ulOutSize, nullptr);
  ReleaseRemoveLock(QD_ALL_UMDS, kLockIdBatteryRegistration, pDevice);
  // A success status is not enough: the handle must have been filled in too. On failure the stored
  // handle keeps its invalid value and the device starts without battery notifications.
  if (status != QD_SUCCESS || registration.hEventHandle == QD_INVALID_HANDLE_VALUE) {
    QD_TRACE("DeviceStart - Battery registration of 0x%08X failed (%s).", DbgLo32(pDevice->DUID), DbgStatusName(status));
    return;
  }
  pDevice->hEnhancedBatteryNotification = registration.hEventHandle;
  SaveCurrentEnhancedBatteryLevel(pDevice);
}

// bJoin: the module joins the started set with its lists. A re-evaluation
// for a parent's start does not: it must not mark the parent's module as
// started on the child, whose own start would then lose its lists.
ULONG StartDevice(tDevice* pDevice, DWORD dwFlags, ULONG umd, const ULONG* pFunctionList, const ULONG* pEventList,
                  bool bJoin, ULONG ulDepth) {
  // Every path returns 1, so the result does not tell whether the device started. That state is in
  // bStarted and bVisible.
  if (pDevice == nullptr) {
    QD_ERROR("DeviceStart - pDevice is NULL.");
    return 1;
  }
  QD_TRACE("DeviceStart - Entry - Device 0x%08X '%s' - UMD %s.", DbgLo32(pDevice->DUID), DbgDeviceName(pDevice),
           DbgUmdName(umd));
  const DWORD bit = UmdBit(umd);

  if (CriticalRegionEnter(pDevice->hDeviceUMDStateMutex, nullptr)) {
    // Lists are added only for a module that DeviceCreate entered and that has not started yet. A
    // second DeviceStart of the same module therefore cannot append its codes twice.
    if (bJoin && (pDevice->UMDcreated & bit) != 0 && (pDevice->UMDstarted & bit) == 0) {
      if (CriticalRegionEnter(pDevice->hFunctionAndEventListMutex, nullptr)) {
        DeviceAddFunctionList(pDevice, umd, pFunctionList);
        DeviceAddEventList(pDevice, umd, pEventList);
        CriticalRegionLeave(pDevice->hFunctionAndEventListMutex);
      } else {
        QD_ERROR("DeviceStart - Failed to acquire hFunctionAndEventListMutex (0x%X).",
                 static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(pDevice->hFunctionAndEventListMutex)));
      }
      // Both masks must be set before the minterm check below, since that check decides from them;
      // the module starting now may be the one that completes the minterm.
      SetBits(&pDevice->UMDstarted, bit);
      SetBits(&pDevice->UMDflavor, dwFlags & DEVICE_START_FLAVOR_MASK);
    }

    // Too few modules have started. The children are not walked on this path; they get their turn
    // when a later start completes this device.
    if (!IsDeviceMintermComplete(pDevice)) {
      CriticalRegionLeave(pDevice->hDeviceUMDStateMutex);
      QD_TRACE("DeviceStart - Exit (minterm not complete)");
      return 1;
    }

    // Only the first complete start runs this block; modules that start later skip it. The flag is
    // set before the calls, so a nested start on the same thread does not repeat them.
    if (pDevice->bStarted == 0) {
      pDevice->bStarted = 1;
      if (DeviceGetCapability(pDevice, QD_CAP_BAT, QD_CAP_OWN) != 0) RegisterBatteryNotification(pDevice);
      if (const tDeviceTypeHandlers* pHandlers = TypeHandlers(pDevice); pHandlers && pHandlers->Start)
        pHandlers->Start(pDevice);
    }

    // Checked on every complete start, not just the first: a device started with
    // DEVICE_START_HIDDEN becomes visible when another module starts it without that flag. A
    // hidden capability of the device itself keeps it out of sight throughout.
    if ((DeviceGetCapability(pDevice, QD_CAP_HIDE, QD_CAP_OWN) & QD_HIDECAP_HIDDEN) == 0 &&
        (dwFlags & DEVICE_START_HIDDEN) == 0) {
      // Concurrent starts report one arrival: only the thread that switches
      // the state does.
      if (InterlockedCompareExchange(&pDevice->bVisible, 1, 0) == 0) {
        QD_TRACE("DeviceStart - Device 0x%08X '%s' is now visible.", DbgLo32(pDevice->DUID), DbgDeviceName(pDevice));
        // Sent with the state mutex still held, so a removal waiting for that mutex reports the
        // departure after this arrival.
        DeviceMgrDispatchDeviceEvent(pDevice->DUID, TRUE);
      } else {
        QD_TRACE("DeviceStart - Show state already set to visible.");
      }
    }
    CriticalRegionLeave(pDevice->hDeviceUMDStateMutex);
  } else {
    QD_ERROR("DeviceStart - Failed to acquire hDeviceUMDStateMutex (0x%X).",
             static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(pDevice->hDeviceUMDStateMutex)));
  }

  // Children whose start depends on their parent follow it.
  if (ulDepth < kMaxChainDepth) {
    // The state mutex is released by now. The walk takes the device-list mutex, which comes before
    // any state mutex in the lock order, so holding on here could deadlock.
    tChildStart start = {pDevice->DUID, umd, ulDepth + 1};
    DeviceParseList(StartChild, 0, &start, QD_ALL_UMDS);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Removal.

// Stops the device and hides it from the clients. The caller holds the
// state mutex when it could be taken.
void StopAndHide(tDevice* pDevice, DWORD dwFlags) {
  // A second removal finds bStarted at 0 and skips this part, so the type's Stop handler runs once
  // for each start. It runs while the device's events are still registered.
  if (pDevice->bStarted == 1) {
    if (const tDeviceTypeHandlers* pHandlers = TypeHandlers(pDevice); pHandlers && pHandlers->Stop)
      pHandlers->Stop(pDevice, dwFlags);
    pDevice->bStarted = 0;
    UnregisterAllEvents(pDevice, dwFlags);
    // The registration went with the device's events.
    pDevice->hEnhancedBatteryNotification = QD_INVALID_HANDLE_VALUE;
  }
  // The counterpart of the switch in StartDevice: only the thread that turns 1 into 0 reports the
  // departure, and a device that was never shown reports none.
  if (InterlockedCompareExchange(&pDevice->bVisible, 0, 1) == 1) {
    QD_TRACE("DeviceRemove - Device 0x%08X '%s' is now hidden.", DbgLo32(pDevice->DUID), DbgDeviceName(pDevice));
    DeviceMgrDispatchDeviceEvent(pDevice->DUID, FALSE);
  }
}

// Children and slaves go first: those of module `umd` lose the module, the
// others are stopped and hidden.
void RemoveChildren(tDevice* pDevice, ULONG umd, DWORD dwFlags) {
  struct tChild {
    tDevice* pDevice;
    ULONG ulSlot;
  } children[QD_MAX_DEVICES];
  ULONG ulChildren = 0;

  // Works in two phases. The children are locked and noted under the list mutex, then removed
  // without it, because DeviceRemove waits for other lock holders and one of them may need the
  // list mutex to finish.
  if (!EnterDeviceList()) {
    QD_ERROR("DeviceRemove - Couldn't acquire hDeviceListMutex; children of 0x%08X are kept.", DbgLo32(pDevice->DUID));
    return;
  }
  QD_POSITION pos = QD_INVALID_POS;
  for (tDevice* pChild = FirstDevice(&pos); pChild && ulChildren < QD_MAX_DEVICES; pChild = NextDevice(&pos)) {
    if (pChild == pDevice ||
        (pChild->ParentDevice != pDevice->DUID && pChild->MasterDevice != pDevice->DUID))
      continue;
    // Chooses how the child is treated. With umd 5, a child whose UMDcreated is 0x24 loses module
    // 5, while one with 0x04 gets the QD_DEVICE_LOCK slot, for which DeviceRemove only stops and
    // hides the device.
    const ULONG ulSlot = umd != QD_DEVICE_LOCK && (pChild->UMDcreated & UmdBit(umd)) ? umd : QD_DEVICE_LOCK;
    // A child already on its way out for this slot is left to that removal;
    // this also ends the walk around a parent cycle.
    if (pChild->UMDremoving & (1u << ulSlot)) continue;
    // The lock taken here passes to DeviceRemove, which gives it up under the same label and slot.
    // A child whose lock is refused is left out.
    if (AcquireRemoveLock(ulSlot, kLockIdRemoveChildren, pChild)) children[ulChildren++] = {pChild, ulSlot};
  }
  LeaveDeviceList();

  for (ULONG i = 0; i < ulChildren; ++i)
    DeviceRemove(kLockIdRemoveChildren, children[i].ulSlot, children[i].pDevice, dwFlags);
}

// Frees what the record holds and takes it out of the list. Every slot's
// locks have drained.
BOOL DestroyDevice(tDevice* pDevice) {
  RequestRemovalAllUmds(pDevice);
  CleanUpHandle(&pDevice->hDeviceUMDStateMutex);
  CleanUpHandle(&pDevice->hFunctionAndEventListMutex);
  // Only modules that left add and remove entries, so the lists are empty;
  // the blocks likewise went with their modules.
  QD_ASSERT(pDevice->ulFctCount == 0 && pDevice->ulEvtCount == 0);
  if (pDevice->pFctList) HeapFree(Heap(), 0, pDevice->pFctList);
  if (pDevice->pEvtList) HeapFree(Heap(), 0, pDevice->pEvtList);
  pDevice->pFctList = pDevice->pEvtList = nullptr;
  pDevice->ulFctCount = pDevice->ulEvtCount = 0;
  // The loop variable is a reference to the pointer, so setting it to null clears the field in the
  // record itself.
  for (void*& pInfo : pDevice->pUMDinfo) {
    if (pInfo) HeapFree(Heap(), 0, pInfo);
    pInfo = nullptr;
  }

  if (!EnterDeviceList()) {
    QD_ERROR("DeviceRemove - Couldn't acquire hDeviceListMutex; device 0x%08X stays in the list.",
             DbgLo32(pDevice->DUID));
    return FALSE;
  }
  // Copied because the record must not be read once ListRemoveAt has given up its slot; the trace
  // at the end still needs the value.
  const QD_DUID duid = pDevice->DUID;
  QD_POSITION pos = QD_INVALID_POS;
  // No other record may go on naming this DUID. DeviceIsChildOrSlaveOf compares DUIDs before it
  // looks a record up, so a stale link would still count as a relation.
  for (tDevice* pOther = FirstDevice(&pos); pOther; pOther = NextDevice(&pos)) {
    if (pOther == pDevice) continue;
    if (pOther->ParentDevice == duid) pOther->ParentDevice = QD_INVALID_DUID_VALUE;
    if (pOther->MasterDevice == duid) pOther->MasterDevice = QD_INVALID_DUID_VALUE;
  }
  if (g_pMainShare->GlobalDevicePos == pDevice->ThisPos) g_pMainShare->GlobalDevicePos = QD_INVALID_POS;
  const BOOL bRemoved = ListRemoveAt(g_pMainShare, DeviceList(), pDevice->ThisPos);
  LeaveDeviceList();
  QD_TRACE("DeviceRemove - Device 0x%08X destroyed (%d).", DbgLo32(duid), bRemoved);
  return bRemoved;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lists of codes.

void DeviceAddFunctionList(tDevice* pDevice, ULONG umd, const ULONG* pFunctionList) {
  // The codes are filtered by the type the device has at this moment. A model attached later may
  // change DeviceType, but it does not filter the list again.
  AddCodes(&pDevice->pFctList, &pDevice->ulFctCount, umd, pFunctionList, pDevice->DeviceType);
}

void DeviceAddEventList(tDevice* pDevice, ULONG umd, const ULONG* pEventList) {
  AddCodes(&pDevice->pEvtList, &pDevice->ulEvtCount, umd, pEventList, pDevice->DeviceType);
}

void DeviceRemoveFunctionList(tDevice* pDevice, ULONG umd) { RemoveCodes(&pDevice->pFctList, &pDevice->ulFctCount, umd); }

void DeviceRemoveEventList(tDevice* pDevice, ULONG umd) { RemoveCodes(&pDevice->pEvtList, &pDevice->ulEvtCount, umd); }

// ---------------------------------------------------------------------------
// Minterm and battery registration.

BOOL IsDeviceMintermComplete(const tDevice* pDevice) {
  if (pDevice == nullptr) return FALSE;
  // Any generic model (DeviceType << 24): no model record was attached.
  if ((pDevice->Model & 0x00FFFFFF) == 0) {
    QD_TRACE("IsDeviceMintermComplete - Device 0x%08X still generic model.", DbgLo32(pDevice->DUID));
    return FALSE;
  }
  // The global device carries no minterm list, so this test has to stand before the check of
  // MintermListLoaded.
  if (pDevice->Model == kGlobalDeviceModel) return TRUE;
  // Also false after a minterm text that did not parse, which keeps such a device from starting.
  if (!pDevice->MintermListLoaded) return FALSE;

  // Module bits and flavour bits are judged as one mask. The tag "ZWR" is 0x80000002, so it is met
  // only when both bit 1 and bit 31 are present here.
  const DWORD have = pDevice->UMDstarted | pDevice->UMDflavor;
  // A model that names no minterm sets no condition: any start will do.
  if (pDevice->MintermListCount == 0) return TRUE;
  if (pDevice->UMDstarted & (1u << UMD_DEBUG)) return TRUE;  // simulated device

  const ULONG ulCount = pDevice->MintermListCount < QD_MINTERM_COUNT ? pDevice->MintermListCount : QD_MINTERM_COUNT;
  for (ULONG i = 0; i < ulCount; ++i) {
    const DWORD minterm = pDevice->MintermList[i];
    // The minterms are alternatives, and the first one wholly contained in `have` wins. For
    // minterm 0x24, a `have` of 0x26 is enough, since the OR adds nothing; 0x06 lacks 0x20, so the
    // next minterm is tried.
    if ((have | minterm) != have) continue;
    // Flavour bits count as well. With `have` 0x26 and minterm 0x24 it is three bits against two,
    // so the surplus is logged, and the device still counts as complete.
    if (__builtin_popcount(minterm) < __builtin_popcount(have) && !pDevice->bPlaceholderModel) {
      // More modules than the model names: worth a look, changes nothing.
      if (DeviceGetCapability(pDevice, QD_CAP_HIDE, QD_CAP_OWN) & QD_HIDECAP_PROBE)
        QD_WARN("Device %s drivers exceed %s minterm - has %s started", DbgDeviceName(pDevice),
                DeviceMintermTraceText(minterm), DeviceMintermTraceText(have));
      else
        QD_ERROR("Device %s drivers exceed %s minterm - has %s started", DbgDeviceName(pDevice),
                 DeviceMintermTraceText(minterm), DeviceMintermTraceText(have));
    }
    return TRUE;
  }
  return FALSE;
}

// Fills the registration only when it returns TRUE; both the capability and the type are checked
// before the structure is touched.
BOOL DeviceBuildBatteryRegistration(const tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration) {
  if (pDevice == nullptr || pRegistration == nullptr) return FALSE;
  const ULONG battery = DeviceGetCapability(pDevice, QD_CAP_BAT, QD_CAP_OWN);
  if (battery == 0) return FALSE;
  QD_EVENT eventType;
  switch (pDevice->DeviceType) {
    case QD_DEVICETYPE_MOUSE: eventType = QD_EVENT_MOUSE_STATUS; break;
    case QD_DEVICETYPE_KEYBOARD: eventType = QD_EVENT_KEYBOARD_STATUS; break;
    default: return FALSE;  // receivers, displays and audio devices report no battery status
  }
  ZeroMemory(pRegistration, sizeof *pRegistration);
  pRegistration->Size = QD_EVENT_REGISTRATION_SIZE;
  pRegistration->DUID = pDevice->DUID;
  pRegistration->EventType = eventType;
  // Any bit of the enhanced mask selects the enhanced callback; a battery value with none of them
  // gets the legacy one. Param and Callback are chosen as a pair.
  if (battery & QD_BATCAP_ENHANCED_MASK) {
    pRegistration->Param = 5;
    pRegistration->Callback = OnEnhancedBatteryStatusChange;
  } else {
    pRegistration->Param = 1;
    pRegistration->Callback = OnLegacyBatteryStatusChange;
  }
  pRegistration->Flags = QD_EVENT_FLAG_CALLBACK | QD_EVENT_FLAG_ENABLED | QD_EVENT_FLAG_NON_MASKABLE;
  // RegisterBatteryNotification compares the field with this value after the call to see whether a
  // handle was really given.
  pRegistration->hEventHandle = QD_INVALID_HANDLE_VALUE;
  pRegistration->ClientPos = 0;  // the main process's own client record
  return TRUE;
}

// ---------------------------------------------------------------------------
// Lifecycle.

tDevice* DeviceCreate(ULONG lockId, ULONG deviceType, ULONG umd, DEVINST ancestorInstance, ULONG deviceIndex,
                      ULONG busType, ULONG umdInfoSize) {
  // Allocates the module's data block, then finds or creates the record under the device-list
  // mutex and enters the module in it. On success the module's remove-lock slot has been raised by
  // one. The caller still has to call DeviceStart; until then the module does not count towards
  // the minterm.
  QD_TRACE("DeviceCreate - Entry - Type %d, UMD %s, ancestor 0x%X, index 0x%X, lock %s.",
           static_cast<int>(deviceType), DbgUmdName(umd), static_cast<unsigned>(ancestorInstance),
           static_cast<unsigned>(deviceIndex), DbgLockName(lockId));
  if (!IsMainProcess()) {
    QD_ERROR("DeviceCreate - Invalid call from client context.");
    return nullptr;
  }
  // The index selects elements of UMDPresent, pUMDinfo and RemoveLock below, so a bad one has to
  // stop here. QD_DEVICE_LOCK, which DeviceRemove accepts, names no module that could join.
  if (umd >= QD_UMD_COUNT) {
    QD_ASSERT(umd < QD_UMD_COUNT);
    return nullptr;
  }

  void* pInfo = nullptr;
  // Allocated before the mutex is taken. Until the block is stored in the record it belongs to
  // this function, so each failure path below frees it; a size of 0 leaves the module without a
  // block.
  if (umdInfoSize != 0) {
    pInfo = HeapAlloc(Heap(), HEAP_ZERO_MEMORY, umdInfoSize);
    if (pInfo == nullptr) {
      QD_ERROR("DeviceCreate - Failed to allocate %d bytes for UMD %s.", static_cast<int>(umdInfoSize),
               DbgUmdName(umd));
      return nullptr;
    }
  }
  if (!EnterDeviceList()) {
    QD_ERROR("Couldn't acquire hDeviceListMutex");
    if (pInfo) HeapFree(Heap(), 0, pInfo);
    return nullptr;
  }

  // The same physical device: same ancestor node, type and index (an index
  // of 0 matches any). The mutex is recursive, so the walk may take it.
  tAncestorSearch search = {deviceType, ancestorInstance, deviceIndex, nullptr};
  // Without an ancestor node there is nothing to match on, so each such call creates a record of
  // its own. The walk has dropped its remove lock by the time it returns; the list mutex held here
  // keeps the found record in the list.
  if (ancestorInstance != 0) DeviceParseList(CompareDeviceAncestorNode, 0, &search, QD_DEVICE_LOCK);
  tDevice* pDevice = search.pFound;
  if (pDevice != nullptr) {
    QD_TRACE("DeviceCreate - UMD %s joins device 0x%08X '%s'.", DbgUmdName(umd), DbgLo32(pDevice->DUID),
             DbgDeviceName(pDevice));
  } else {
    pDevice = NewDeviceRecord(deviceType, ancestorInstance, deviceIndex, busType);
    if (pDevice == nullptr) {
      LeaveDeviceList();
      if (pInfo) HeapFree(Heap(), 0, pInfo);
      return nullptr;
    }
  }

  // Joining twice is a fault of the module; the assertions name it.
  const ULONG DeviceUMDType = umd;
  const DWORD bit = UmdBit(umd);
  QD_ASSERT(!(pDevice->UMDcreated & (1 << DeviceUMDType)));
  QD_ASSERT(!pDevice->pUMDinfo[DeviceUMDType]);
  pDevice->UMDPresent[umd] = 1;
  SetBits(&pDevice->UMDcreated, bit);
  pDevice->pUMDinfo[umd] = pInfo;
  // Counts the joining module as a holder before lRemoval is cleared, so the slot is never open
  // with this module uncounted.
  InterlockedIncrement(&pDevice->RemoveLock[umd].lLock);
  InterlockedExchange(&pDevice->RemoveLock[umd].lRemoval, 0);

  LeaveDeviceList();
  return pDevice;
}

ULONG DeviceStart(tDevice* pDevice, DWORD dwFlags, ULONG umd, const ULONG* pFunctionList, const ULONG* pEventList) {
  // The start requested by a module joins it with its lists and begins at depth 0. Only StartChild
  // passes false.
  return StartDevice(pDevice, dwFlags, umd, pFunctionList, pEventList, true, 0);
}

// Takes module `umd` off the device: children first, then stop and hide, the module's own stop,
// the wait for its lock holders, cleanup, and at last the attempt to destroy the record. With
// QD_DEVICE_LOCK it ends after stop and hide. The caller holds a remove lock on slot `umd` under
// `lockId`, which this call gives up, and must not use pDevice afterwards, since the record may be
// gone.
BOOL DeviceRemove(ULONG lockId, ULONG umd, tDevice* pDevice, DWORD dwFlags) {
  if (pDevice == nullptr) {
    QD_ERROR("DeviceRemove - GOT A NULL POINTER TO REMOVE !!!.");
    return FALSE;
  }
  if (umd > QD_DEVICE_LOCK) {
    QD_ASSERT(umd <= QD_DEVICE_LOCK);
    return FALSE;
  }
  QD_TRACE("DeviceRemove - Entry - Device 0x%08X '%s' - UMD %s - Flags 0x%X - lock %s.", DbgLo32(pDevice->DUID),
           DbgDeviceName(pDevice), DbgUmdName(umd), static_cast<unsigned>(dwFlags), DbgLockName(lockId));
  const DWORD removingBit = 1u << umd;  // slot 13 too, cleared again below
  const DWORD bit = UmdBit(umd);
  const tHwApi* pApi = ModuleApi(umd);
  // Set before the children are walked, because that walk tests the bit. It also makes
  // DeviceSetRelationship refuse this device as a relative for the same module, so no new child
  // slips in behind the walk.
  SetBits(&pDevice->UMDremoving, removingBit);

  // Called without the state mutex, as it takes the device-list mutex, which comes first in the
  // lock order.
  RemoveChildren(pDevice, umd, dwFlags);

  BOOL bState = CriticalRegionEnter(pDevice->hDeviceUMDStateMutex, nullptr);
  if (!bState)
    QD_ERROR("Failed to acquire hDeviceUMDStateMutex (0x%X) in step 2. UMDcreated is 0x%X.",
             static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(pDevice->hDeviceUMDStateMutex)),
             static_cast<unsigned>(pDevice->UMDcreated));
  // Losing one module stops the whole device even when others stay joined. A later start that
  // finds the minterm complete starts and shows it again.
  StopAndHide(pDevice, dwFlags);

  // Nothing of a module has to be taken down here: either only the device was to be stopped, or
  // the module never joined it. The removing bit is cleared so that a later removal through this
  // slot is not skipped.
  if (umd == QD_DEVICE_LOCK || (pDevice->UMDcreated & bit) == 0) {
    if (umd != QD_DEVICE_LOCK) QD_TRACE("DeviceRemove - UMD %s did not start this device", DbgUmdName(umd));
    ClearBits(&pDevice->UMDremoving, removingBit);
    ReleaseRemoveLock(umd, lockId, pDevice);
    if (bState) CriticalRegionLeave(pDevice->hDeviceUMDStateMutex);
    return TRUE;
  }

  if (pDevice->UMDstarted & bit) {
    // The module's bit is cleared after the call, so the module still counts as started while its
    // own stop routine runs.
    if (pApi && pApi->DeviceStop) pApi->DeviceStop(pDevice, dwFlags, 0);
    ClearBits(&pDevice->UMDstarted, bit);
  }
  // Must be released before the wait below: a holder may need this mutex to finish its work and
  // drop its lock, and the wait would then never end.
  if (bState) CriticalRegionLeave(pDevice->hDeviceUMDStateMutex);

  // Wait for the module's other holders; the caller's lock goes with it.
  if (!RequestRemoval(umd, pDevice, TRUE, lockId)) {
    QD_TRACE("The same UMD (%s) is already being removed by another thread", DbgUmdName(umd));
    return TRUE;
  }

  // The cleanup goes on even when the mutex cannot be taken; bState makes sure that it is left
  // only if it was entered.
  bState = CriticalRegionEnter(pDevice->hDeviceUMDStateMutex, nullptr);
  if (!bState)
    QD_ERROR("Failed to acquire hDeviceUMDStateMutex (0x%X) in step 5. UMDcreated is 0x%X.",
             static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(pDevice->hDeviceUMDStateMutex)),
             static_cast<unsigned>(pDevice->UMDcreated));
  ClearBits(&pDevice->UMDremoving, removingBit);
  // DEVICE_REMOVE_NO_CLEANUP skips only the module's callback. Its codes, its data block and its
  // relations are still removed below.
  if ((dwFlags & DEVICE_REMOVE_NO_CLEANUP) == 0 && pApi && pApi->DeviceCleanup) {
    // The module may still look its device up while it cleans up.
    InterlockedIncrement(&pDevice->RemoveLock[umd].lLock);
    pApi->DeviceCleanup(pDevice, dwFlags, 0);
    InterlockedDecrement(&pDevice->RemoveLock[umd].lLock);
  }
  if (CriticalRegionEnter(pDevice->hFunctionAndEventListMutex, nullptr)) {
    DeviceRemoveFunctionList(pDevice, umd);
    DeviceRemoveEventList(pDevice, umd);
    CriticalRegionLeave(pDevice->hFunctionAndEventListMutex);
  } else {
    QD_ERROR("DeviceRemove - Failed to acquire hFunctionAndEventListMutex; the entries of UMD %s stay.",
             DbgUmdName(umd));
  }
  ClearBits(&pDevice->UMDcreated, bit);
  // Freed only after DeviceCleanup has returned, since the module may still use its block there.
  if (pDevice->pUMDinfo[umd]) HeapFree(Heap(), 0, pDevice->pUMDinfo[umd]);
  pDevice->pUMDinfo[umd] = nullptr;
  // The parent link goes with a module that set it. A master link is not recorded by module, so it
  // stays until the master's record is destroyed.
  if (pDevice->UMDrelationship & bit) {
    pDevice->ParentDevice = QD_INVALID_DUID_VALUE;
    ClearBits(&pDevice->UMDrelationship, bit);
  }
  if (pDevice->ModelSetByUMD == umd) {
    // Back to the generic model; the model record may go with a reload now
    // that no module holds the device to it.
    pDevice->Model = pDevice->DeviceType << 24;
    pDevice->ModelSetByUMD = UMD_MAX_INDEX;
    pDevice->pModelInfo = nullptr;
  }
  if (bState) CriticalRegionLeave(pDevice->hDeviceUMDStateMutex);

  // Commit, unless a module joined meanwhile or another thread took over.
  if (!RequestRemoval(QD_DEVICE_LOCK, pDevice, FALSE, lockId)) {
    QD_TRACE("we are not removing the device because it was revived or someone else took over removal");
    // The record lives on for the others, so the removal mark of this slot is taken back.
    InterlockedExchange(&pDevice->RemoveLock[umd].lRemoval, 0);
    return TRUE;
  }
  QD_TRACE("we are now committed to removing the device");
  return DestroyDevice(pDevice);
}

// Stores the relative as a DUID, not a pointer, so a relative that has gone shows up as a failed
// lookup. The remove lock holds the relative only while it is checked and the link is written.
BOOL DeviceSetRelationship(ULONG umd, tDevice* pDevice, QD_DUID relativeDuid, ULONG relationship) {
  if (pDevice == nullptr) {
    QD_ERROR("Got Null device Pointer.");
    return FALSE;
  }
  if (relativeDuid == QD_INVALID_DUID_VALUE) {
    QD_ERROR("Got invalid device DUID as a parent.");
    return FALSE;
  }
  tDevice* pRelative = DeviceGetAndLock(UMD_DEVICE_MGR, kLockIdSetRelationship, relativeDuid);
  if (pRelative == nullptr) {
    QD_WARN("Relative is being removed (Acquirelock failed).");
    return FALSE;
  }
  const DWORD bit = UmdBit(umd);
  // RemoveChildren may already have collected the relative's children, and a link added now would
  // be missed.
  if (pRelative->UMDremoving & bit) {
    QD_TRACE("DeviceSetRelationship - UMD %s is being removed from the relative 0x%08X.", DbgUmdName(umd),
             DbgLo32(relativeDuid));
    ReleaseRemoveLock(UMD_DEVICE_MGR, kLockIdSetRelationship, pRelative);
    return FALSE;
  }
  QD_ASSERT(pRelative != pDevice);
  switch (relationship) {
    case DEVICE_RELATION_PARENT:
      QD_ASSERT(pDevice->ParentDevice == QD_INVALID_DUID_VALUE || pDevice->ParentDevice == relativeDuid);
      pDevice->ParentDevice = relativeDuid;
      // Remembers that this module set the parent, so that DeviceRemove clears the link when the
      // module leaves.
      SetBits(&pDevice->UMDrelationship, bit);
      break;
    case DEVICE_RELATION_MASTER:
      QD_ASSERT(pDevice->MasterDevice == QD_INVALID_DUID_VALUE || pDevice->MasterDevice == relativeDuid);
      pDevice->MasterDevice = relativeDuid;
      break;
    default:
      QD_WARN("Invalid relationship.");
      break;
  }
  ReleaseRemoveLock(UMD_DEVICE_MGR, kLockIdSetRelationship, pRelative);
  return TRUE;
}

// TRUE for the device itself, for a slave of `duid`, and for a device with `duid` as parent or as
// master of a parent anywhere up the chain. If C has parent B and the master of B is M, then C
// counts as belonging to M.
BOOL DeviceIsChildOrSlaveOf(const tDevice* pDevice, QD_DUID duid) {
  if (pDevice == nullptr || duid == QD_INVALID_DUID_VALUE) return FALSE;
  if (pDevice->DUID == duid || pDevice->MasterDevice == duid) return TRUE;
  QD_DUID parent = pDevice->ParentDevice;
  for (ULONG depth = 0; parent != QD_INVALID_DUID_VALUE && depth < kMaxChainDepth; ++depth) {
    // Compared before the lookup, so a direct hit counts even when that parent can no longer be
    // locked. If a parent further down the chain cannot be locked, the answer is FALSE.
    if (parent == duid) return TRUE;
    tDevice* pParent = DeviceGetAndLock(QD_DEVICE_LOCK, kLockIdIsChildOrSlave, parent);
    if (pParent == nullptr) return FALSE;
    // Both links are copied while the parent is locked, so only one record is held at a time on
    // the way up.
    const bool bSlave = pParent->MasterDevice == duid;
    parent = pParent->ParentDevice;
    ReleaseRemoveLock(QD_DEVICE_LOCK, kLockIdIsChildOrSlave, pParent);
    if (bSlave) return TRUE;
  }
  return FALSE;
}

// ---------------------------------------------------------------------------
// Walks.

tDevice* DeviceParseListQuick(PFN_DEVICE_LIST_CALLBACK callback, ULONG_PTR ulContext, void* pContext) {
  // Holds the device-list mutex through the whole walk and takes no remove locks, so the callback
  // must be short and must not wait for a thread that needs the list. A FALSE from the callback
  // selects the record and ends the walk. The result comes back unlocked and may be removed at any
  // time after that.
  if (callback == nullptr || !IsMainProcess()) return nullptr;
  if (!EnterDeviceList()) {
    QD_ERROR("Couldn't acquire hDeviceListMutex");
    return nullptr;
  }
  tDevice* pSelected = nullptr;
  QD_POSITION pos = QD_INVALID_POS;
  for (tDevice* pDevice = FirstDevice(&pos); pDevice; pDevice = NextDevice(&pos)) {
    if (!callback(pDevice, ulContext, pContext)) {
      pSelected = pDevice;
      break;
    }
  }
  LeaveDeviceList();
  return pSelected;
}

namespace {

// The DUIDs of the list (of the records `umd` created, for a module index),
// at most QD_MAX_DEVICES; FALSE when the list mutex could not be taken.
BOOL CollectDuids(QD_DUID (&duids)[QD_MAX_DEVICES], ULONG* pulCount, DWORD createdBy) {
  *pulCount = 0;
  if (!EnterDeviceList()) {
    QD_ERROR("Couldn't acquire hDeviceListMutex");
    return FALSE;
  }
  QD_POSITION pos = QD_INVALID_POS;
  // A createdBy of 0 takes every record. A mask of 0x20 takes one whose UMDcreated is 0x24 and
  // skips one with 0x04.
  for (tDevice* pDevice = FirstDevice(&pos); pDevice && *pulCount < QD_MAX_DEVICES; pDevice = NextDevice(&pos))
    if (createdBy == 0 || (pDevice->UMDcreated & createdBy)) duids[(*pulCount)++] = pDevice->DUID;
  LeaveDeviceList();
  return TRUE;
}

}  // namespace

// Walks a snapshot of DUIDs and locks one record at a time, so callbacks run without this walk
// holding the list mutex and may create or remove devices. Records added after the snapshot are
// not visited. As in the quick walk, FALSE selects the record; its lock is already released when
// it is returned.
tDevice* DeviceParseList(PFN_DEVICE_LIST_CALLBACK callback, ULONG_PTR ulContext, void* pContext, ULONG umd) {
  if (callback == nullptr || !IsMainProcess()) return nullptr;
  QD_DUID duids[QD_MAX_DEVICES];
  ULONG ulCount = 0;
  if (!CollectDuids(duids, &ulCount, 0)) return nullptr;
  for (ULONG i = 0; i < ulCount; ++i) {
    tDevice* pDevice = DeviceGetAndLock(umd, LOCK_DeviceParseList, duids[i]);
    if (pDevice == nullptr) continue;  // gone, being removed, or not of this module
    const BOOL bGoOn = callback(pDevice, ulContext, pContext);
    ReleaseRemoveLock(umd, LOCK_DeviceParseList, pDevice);
    if (!bGoOn) return pDevice;
  }
  return nullptr;
}

// Removes module `umd` from each device it joined. The callback's TRUE means "remove this one",
// not "go on" as in the other walks, and without a callback all of them are removed.
void DeviceParseListRemoveUmd(PFN_DEVICE_LIST_CALLBACK callback, ULONG_PTR ulContext, void* pContext, ULONG umd,
                              DWORD dwFlags) {
  if (umd >= QD_UMD_COUNT || !IsMainProcess()) {
    QD_ASSERT(umd < QD_UMD_COUNT);
    return;
  }
  QD_DUID duids[QD_MAX_DEVICES];
  ULONG ulCount = 0;
  // Relies on the range check above: a bad index would give a mask of 0, which CollectDuids takes
  // as no filter at all.
  if (!CollectDuids(duids, &ulCount, UmdBit(umd))) return;
  for (ULONG i = 0; i < ulCount; ++i) {
    tDevice* pDevice = DeviceGetAndLock(umd, LOCK_DeviceParseList, duids[i]);
    if (pDevice == nullptr) continue;
    // The remove lock ends on either branch: DeviceRemove gives it up under this label, and a
    // device that is kept has it released here.
    if (callback == nullptr || callback(pDevice, ulContext, pContext))
      DeviceRemove(LOCK_DeviceParseList, umd, pDevice, dwFlags);
    else
      ReleaseRemoveLock(umd, LOCK_DeviceParseList, pDevice);
  }
}
