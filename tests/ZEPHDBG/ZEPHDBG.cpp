// ZEPHDBG.DLL: the optional debugging module (module 3, prefix "Debug"), a
// test-only device module of simulated devices. The main process loads it
// like any module; the tests steer it over its control pipe (DbgControl.h):
// they have it create, start and remove device records through DevMgrApi,
// tell it how to answer device functions and read back every call it got.
//
// One module-global state, guarded by one lock. The lock is never held
// across a call into the main process: DeviceRemove calls back into
// DeviceStop and DeviceCleanup and waits for request threads that may be in
// DeviceControl, and all of them take the lock.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "BindByName.h"
#include "DbgControl.h"
#include "DbgTrace.h"
#include "DeviceDump.h"
#include "DevMgrApi.h"
#include "DevPort.h"
#include "HotWriteBlock.h"
#include "DrvEventRecords.h"
#include "IniDb.h"
#include "DrvMainData.h"
#include "QdCapabilities.h"
#include "QdDevice.h"
#include "QdLockIds.h"
#include "QdFunctions.h"
#include "SynchMgr.h"
#include "UmdContract.h"

namespace {

constexpr ULONG kUmd = UMD_DEBUG;
constexpr DWORD kUmdBit = 1u << UMD_DEBUG;
constexpr ULONG kMaxRegistrations = 64;
constexpr DWORD kServerStopWaitMs = 60000;

// Remove-lock labels of this module (not in the trace name table).
constexpr ULONG kLockIdCreate = 130;
constexpr ULONG kLockIdStart = 131;
constexpr ULONG kLockIdRemove = 132;
constexpr ULONG kLockIdDispatch = 133;
constexpr ULONG kLockIdModel = 134;
constexpr ULONG kLockIdBattery = 135;

constexpr ULONG kNoDefinition = 0xFFFFFFFF;

// One simulated device: what CREATE asked for, and its record while present.
struct tDbgDefinition {
  BOOL bUsed;
  BOOL bCreating;          // its record is being made
  BOOL bStarted;           // the module is to be started on it
  DWORD dwStartFlags;
  ULONG ulParentId;        // the parent's definition, kNoDefinition for none of ours
  QD_DUID DUID;            // QD_INVALID_DUID_VALUE while absent
  tDbgCreateRequest Asked;  // texts zero-terminated
  ULONG Functions[DBG_MAX_CODES + 1];  // ended by QD_LAST_FUNCTION
  ULONG Events[DBG_MAX_CODES + 1];     // ended by QD_EVENT_LAST_EVENT
  tModelInfo Model;        // the device record points at it while present
  BOOL bModelFromTable;    // the model comes from the main process's table instead
};

struct tDbgAnswer {
  BOOL bUsed;
  tDbgAnswerRequest Answer;
};

// A hardware event the main process registered with this module.
struct tDbgRegistration {
  BOOL bUsed;
  QD_DUID DUID;
  QD_EVENT EventType;
  QD_HANDLE hHWEvent;
};

constexpr ULONG kMaxOpens = 8;

// A blocking framed write the module took: its events are the module's.
struct tDbgHotWrite {
  BOOL bUsed;
  ULONG ulOrder;
  tDbgHotReply Info;
  HANDLE hDup[HOT_OUTCOME_COUNT];
};

struct tDbgModule {
  DevMgrApi* pApi;
  SRWLOCK Lock;
  tDbgDefinition Devices[DBG_MAX_DEVICES];
  tDbgAnswer Answers[DBG_MAX_ANSWERS];
  tDbgRegistration Registrations[kMaxRegistrations];
  tDbgCall Calls[DBG_CALL_LOG_SIZE];
  ULONG ulLastSequence;
  ULONG ulMainInitCount;
  ULONG ulControlCount[8];
  ULONG ulOtherControlCount;
  ULONG ulRefreshSignalled;
  BOOL bHoldFirstEnumeration;  // DBG_HOLD_ENUMERATION_VARIABLE asked for it
  BOOL bEnumerationHeld;       // its end is still to be reported
  // Interfaces opened by DBG_CMD_OPEN_PATH.
  HANDLE hOpen[kMaxOpens];
  ULONG ulOpenCount;
  // Framed writes: the last one received and the blocking ones kept.
  tDbgHotReply LastHotWrite;
  BOOL bHotWriteSeen;
  tDbgHotWrite HotWrites[DBG_MAX_HOT_WRITES];
  ULONG ulHotOrder;
  // DBG_CMD_DISPATCH_ON_REGISTER's order while it waits.
  BOOL bDispatchOnRegister;
  tDbgDispatchRequest DispatchOnRegister;

  // The control pipe's server.
  HANDLE hPipe;
  HANDLE hStopEvent;
  HANDLE hServerThread;
  PSECURITY_DESCRIPTOR pPipeSecurity;
};

tDbgModule g_Dbg;  // zero-filled: an initialised lock, no devices

// DBG_CMD_MARK_DISPATCH: the main process's own dispatch while its slot in
// the module table holds MarkedDispatch, the calls since and their thread.
PFN_DeviceDispatchEvent g_pRealDispatch = nullptr;
volatile LONG g_lMarkedCalls = 0;
volatile DWORD g_dwMarkedThread = 0;

ULONG MarkedDispatch(tDevice* pDevice, tHWEvent* pHWEvent, ULONGLONG ulEventParam, const void* pExtra, ULONG extraSize) {
  g_dwMarkedThread = GetCurrentThreadId();
  InterlockedIncrement(&g_lMarkedCalls);
  DbgCountMark(true, "dispatch");
  const ULONG ulResult = g_pRealDispatch(pDevice, pHWEvent, ulEventParam, pExtra, extraSize);
  DbgCountMark(false, "dispatch");
  return ulResult;
}

// A world that has a display keyboard's display reported first
// (ZEPHSIM's `arrival display-first`): the driver reports a keyboard before
// the children it declares, so the keyboard's arrival is held back here and
// sent to the same clients right after its display's. The port library
// answers, for a keyboard's vendor and product, whether the world wants it.
using PFN_DisplayFirst = BOOL (*)(ULONG vendorId, ULONG productId);
PFN_DisplayFirst g_pDisplayFirst = nullptr;
PFN_DeviceDispatchEvent g_pOrderedNext = nullptr;

struct tHeldArrival {
  QD_DUID DUID;        // 0: a free entry
  const void* pExtra;  // the client a replay of the arrivals is for, or none
};
constexpr ULONG kMaxHeldArrivals = 8;
tHeldArrival g_HeldArrivals[kMaxHeldArrivals] = {};
SRWLOCK g_HeldLock = SRWLOCK_INIT;

bool DeclaresDisplay(const tDevice* pDevice) {
  for (ULONG cap = QD_CAP_CHLD; cap <= QD_CAP_CHLD3; ++cap) {
    const ULONG model = g_Dbg.pApi->DeviceGetCapability(pDevice, cap, QD_CAP_OWN);
    if (model != 0 && model != 0xFFFFFFFF && model >> 24 == QD_DEVICETYPE_DISPLAY) return true;
  }
  return false;
}

bool DisplayGoesFirst(const tDevice* pDevice) {
  unsigned vendorId = 0, productId = 0;
  return pDevice->DeviceType == QD_DEVICETYPE_KEYBOARD && DeclaresDisplay(pDevice) &&
         sscanf(pDevice->sIdText, "H%4x_%4x", &vendorId, &productId) == 2 && g_pDisplayFirst(vendorId, productId);
}

ULONG OrderedDispatch(tDevice* pDevice, tHWEvent* pHWEvent, ULONGLONG ulEventParam, const void* pExtra, ULONG extraSize) {
  if (!pHWEvent || pHWEvent->EventType != QD_EVENT_DEVICE_ARRIVAL || !g_Dbg.pApi)
    return g_pOrderedNext(pDevice, pHWEvent, ulEventParam, pExtra, extraSize);
  const tDevice* pArrived = g_Dbg.pApi->DeviceGetAndLock(UMD_DEVICE_MGR, LOCK_DoNotAcquireLock, ulEventParam);
  if (pArrived && DisplayGoesFirst(pArrived)) {
    AcquireSRWLockExclusive(&g_HeldLock);
    for (tHeldArrival& held : g_HeldArrivals) {
      if (held.DUID != 0) continue;
      held = {ulEventParam, pExtra};
      ReleaseSRWLockExclusive(&g_HeldLock);
      QD_TRACE("OrderedDispatch - Arrival of 0x%08X held for its display.", DbgLo32(ulEventParam));
      return 0;
    }
    ReleaseSRWLockExclusive(&g_HeldLock);
  }
  const ULONG ulResult = g_pOrderedNext(pDevice, pHWEvent, ulEventParam, pExtra, extraSize);
  if (pArrived && pArrived->DeviceType == QD_DEVICETYPE_DISPLAY) {
    QD_DUID parent = QD_INVALID_DUID_VALUE;
    AcquireSRWLockExclusive(&g_HeldLock);
    for (tHeldArrival& held : g_HeldArrivals) {
      if (held.DUID == 0 || held.DUID != pArrived->ParentDevice || held.pExtra != pExtra) continue;
      parent = held.DUID;
      held = {0, nullptr};
      break;
    }
    ReleaseSRWLockExclusive(&g_HeldLock);
    if (parent != QD_INVALID_DUID_VALUE) {
      QD_TRACE("OrderedDispatch - Arrival of 0x%08X sent after its display's.", DbgLo32(parent));
      g_pOrderedNext(pDevice, pHWEvent, parent, pExtra, extraSize);
    }
  }
  return ulResult;
}

// Puts OrderedDispatch before the main process's dispatch when the port is
// bound to a world (its library is loaded by the port's first use).
void InstallOrderedDispatch(DevMgrApi* pApi) {
  DevPort();
  g_pDisplayFirst = BindByName<PFN_DisplayFirst>(GetModuleHandleA("ZEPHSIMPORT.dll"), "ZephSimDisplayFirst");
  if (!g_pDisplayFirst || pApi->DeviceDispatchEvent == OrderedDispatch) return;
  g_pOrderedNext = pApi->DeviceDispatchEvent;
  InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(&pApi->DeviceDispatchEvent),
                             reinterpret_cast<PVOID>(OrderedDispatch));
}

class LockGuard {
 public:
  LockGuard() { AcquireSRWLockExclusive(&g_Dbg.Lock); }
  ~LockGuard() { ReleaseSRWLockExclusive(&g_Dbg.Lock); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
};

unsigned Lo32(ULONGLONG value) { return static_cast<unsigned>(value); }

// ---------------------------------------------------------------------------
// The call log.

ULONG LogCall(ULONG ulEntry, QD_DUID duid, ULONG ulCode, const void* pData = nullptr, ULONG ulDataSize = 0,
              ULONG ulPhase = 0, ULONG ulReturnedSizeIn = 0, QD_STATUS status = QD_SUCCESS) {
  LockGuard lock;
  const ULONG ulSequence = ++g_Dbg.ulLastSequence;
  tDbgCall& call = g_Dbg.Calls[(ulSequence - 1) % DBG_CALL_LOG_SIZE];
  ZeroMemory(&call, sizeof call);
  call.ulSequence = ulSequence;
  call.ulEntry = ulEntry;
  call.DUID = duid;
  call.ulCode = ulCode;
  call.ulPhase = ulPhase;
  call.ulDataSize = ulDataSize;
  call.ulReturnedSizeIn = ulReturnedSizeIn;
  call.ulReturnedSize = ulReturnedSizeIn;
  call.Status = status;
  if (pData && ulDataSize) {
    call.ulChecksum = DbgChecksum(pData, ulDataSize);
    call.ulCaptured = ulDataSize < DBG_CAPTURED_BYTES ? ulDataSize : DBG_CAPTURED_BYTES;
    memcpy(call.Bytes, pData, call.ulCaptured);
  }
  return ulSequence;
}

void CompleteCall(ULONG ulSequence, ULONG ulReturnedSize, QD_STATUS status) {
  LockGuard lock;
  tDbgCall& call = g_Dbg.Calls[(ulSequence - 1) % DBG_CALL_LOG_SIZE];
  if (call.ulSequence != ulSequence) return;  // already overwritten
  call.ulReturnedSize = ulReturnedSize;
  call.Status = status;
}

// ---------------------------------------------------------------------------
// Definitions. The callers hold the lock.

tDbgDefinition* DefinitionOf(QD_DUID duid) {
  if (duid == QD_INVALID_DUID_VALUE) return nullptr;
  for (tDbgDefinition& def : g_Dbg.Devices)
    if (def.bUsed && def.DUID == duid) return &def;
  return nullptr;
}

ULONG IdOf(const tDbgDefinition* pDef) { return static_cast<ULONG>(pDef - g_Dbg.Devices); }

// DeviceCreate joins a record of the same physical device; the module
// joining its own record twice is what that must never see. `self` is the
// definition asking, which does not count.
bool SharesRecordWithPresentDevice(const tDbgCreateRequest& asked, const tDbgDefinition* self) {
  if (asked.AncestorInstance == 0) return false;
  for (const tDbgDefinition& def : g_Dbg.Devices) {
    if (&def == self || !def.bUsed || (def.DUID == QD_INVALID_DUID_VALUE && !def.bCreating)) continue;
    if (def.Asked.AncestorInstance == asked.AncestorInstance && def.Asked.DeviceType == asked.DeviceType &&
        (def.Asked.DeviceIndex == asked.DeviceIndex || def.Asked.DeviceIndex == 0 || asked.DeviceIndex == 0))
      return true;
  }
  return false;
}

char* TextOrNone(char* text) { return text[0] ? text : nullptr; }

// Any model record of that model number, whatever its sub-model: of several,
// DeviceFindModelInfo keeps the last, as a probed model added by a reload.
BOOL CompareModelNumber(const tModelInfo* pModel, ULONG_PTR ulContext, void* /*pContext*/) {
  return pModel != nullptr && pModel->Model == static_cast<ULONG>(ulContext);
}

// The main process's record of the definition's model, looked up anew for
// every record made, through the parent's remapping when it has a parent.
tModelInfo* TableModel(DevMgrApi* pApi, const tDbgCreateRequest& asked, QD_DUID parent) {
  tDevice* pParent = parent != QD_INVALID_DUID_VALUE ? pApi->DeviceGetAndLock(kUmd, kLockIdModel, parent) : nullptr;
  tModelInfo* pModel = pApi->DeviceFindModelInfo(pParent, CompareModelNumber, asked.Model, nullptr);
  if (pParent) ReleaseRemoveLock(kUmd, kLockIdModel, pParent);
  if (!pModel)
    QD_TRACE("DebugCreateDevice - Model 0x%08X is not in the model table.", static_cast<unsigned>(asked.Model));
  return pModel;
}

void Terminate(CHAR* text, size_t size) { text[size - 1] = '\0'; }

// Creates the device record of a definition that has none. The control pipe
// and an enumeration may both come to it; the one that claims it (sets
// bCreating) makes the record. `bClaimed`: the caller claimed it already.
QD_STATUS CreateRecord(ULONG ulId, bool bClaimed) {
  DevMgrApi* pApi = g_Dbg.pApi;
  tDbgCreateRequest asked;
  tModelInfo* pModel = nullptr;
  BOOL bModelFromTable = FALSE;
  QD_DUID parent = QD_INVALID_DUID_VALUE;
  {
    LockGuard lock;
    tDbgDefinition& def = g_Dbg.Devices[ulId];
    if (!bClaimed) {
      if (!def.bUsed || def.bCreating || def.DUID != QD_INVALID_DUID_VALUE) return QD_INVALID_PARAMETER;
      def.bCreating = TRUE;
    }
    QD_STATUS refused = QD_SUCCESS;
    if (SharesRecordWithPresentDevice(def.Asked, &def)) refused = QD_INVALID_PARAMETER;
    asked = def.Asked;
    pModel = &def.Model;
    bModelFromTable = def.bModelFromTable;
    if (def.ulParentId != kNoDefinition) {
      parent = g_Dbg.Devices[def.ulParentId].DUID;
      if (parent == QD_INVALID_DUID_VALUE) refused = QD_INVALID_DUID;  // the parent is absent
    } else {
      parent = asked.ParentDevice;
    }
    if (refused != QD_SUCCESS) {
      def.bCreating = FALSE;
      return refused;
    }
  }
  auto done = [ulId](QD_DUID duid) {
    LockGuard lock;
    g_Dbg.Devices[ulId].DUID = duid;
    g_Dbg.Devices[ulId].bCreating = FALSE;
  };

  // The module keeps its own table; it needs no private block on the record.
  tDevice* pDevice = pApi->DeviceCreate(kLockIdCreate, asked.DeviceType, kUmd, asked.AncestorInstance,
                                        asked.DeviceIndex, asked.BusType, 0);
  if (!pDevice) {
    QD_ERROR("DebugCreateDevice - DeviceCreate failed for definition %d.", static_cast<int>(ulId));
    done(QD_INVALID_DUID_VALUE);
    return QD_UNSUCCESSFULL;
  }
  snprintf(pDevice->sPersitentName, sizeof pDevice->sPersitentName, "%s", asked.sPersistentName);
  memcpy(pDevice->sIdText, asked.sIdText, sizeof pDevice->sIdText);
  if (bModelFromTable) pModel = TableModel(pApi, asked, parent);
  if (pModel && (pModel->Model & 0x00FFFFFF) != 0) pApi->DeviceSetModel(kUmd, pDevice, pModel);
  if (parent != QD_INVALID_DUID_VALUE &&
      !pApi->DeviceSetRelationship(kUmd, pDevice, parent, DEVICE_RELATION_PARENT)) {
    QD_ERROR("DebugCreateDevice - Parent 0x%08X refused for definition %d.", Lo32(parent), static_cast<int>(ulId));
    pApi->DeviceRemove(kLockIdCreate, kUmd, pDevice, DEVICE_REMOVE_UNREGISTER_EVENTS);
    done(QD_INVALID_DUID_VALUE);
    return QD_INVALID_DUID;
  }
  done(pDevice->DUID);
  QD_TRACE("DebugCreateDevice - Definition %d is device 0x%08X '%s'.", static_cast<int>(ulId), Lo32(pDevice->DUID),
           asked.sPersistentName);
  ReleaseRemoveLock(kUmd, kLockIdCreate, pDevice);
  return QD_SUCCESS;
}

QD_STATUS StartRecord(ULONG ulId, DWORD dwFlags) {
  QD_DUID duid;
  ULONG functions[DBG_MAX_CODES + 1];
  ULONG events[DBG_MAX_CODES + 1];
  {
    LockGuard lock;
    const tDbgDefinition& def = g_Dbg.Devices[ulId];
    duid = def.DUID;
    memcpy(functions, def.Functions, sizeof functions);
    memcpy(events, def.Events, sizeof events);
  }
  tDevice* pDevice = g_Dbg.pApi->DeviceGetAndLock(kUmd, kLockIdStart, duid);
  if (!pDevice) return QD_INVALID_DUID;
  g_Dbg.pApi->DeviceStart(pDevice, dwFlags, kUmd, functions, events);
  ReleaseRemoveLock(kUmd, kLockIdStart, pDevice);
  LockGuard lock;
  g_Dbg.Devices[ulId].bStarted = TRUE;
  g_Dbg.Devices[ulId].dwStartFlags = dwFlags;
  return QD_SUCCESS;
}

// Takes the module off every device it created; the definitions stay for the
// next enumeration.
void RemoveAllRecords() {
  g_Dbg.pApi->DeviceParseListRemoveUmd(nullptr, 0, nullptr, kUmd, DEVICE_REMOVE_UNREGISTER_EVENTS);
  LockGuard lock;
  for (tDbgDefinition& def : g_Dbg.Devices) def.DUID = QD_INVALID_DUID_VALUE;
}

// Every definition without a record gets one again, in definition order so
// that a parent is there before its children.
void Enumerate() {
  for (ULONG i = 0; i < DBG_MAX_DEVICES; ++i) {
    bool bCreate, bStart;
    DWORD dwFlags;
    {
      LockGuard lock;
      const tDbgDefinition& def = g_Dbg.Devices[i];
      bCreate = def.bUsed && !def.bCreating && def.DUID == QD_INVALID_DUID_VALUE;
      bStart = def.bStarted;
      dwFlags = def.dwStartFlags;
    }
    if (!bCreate) continue;
    if (CreateRecord(i, false) == QD_SUCCESS && bStart) StartRecord(i, dwFlags);
  }
}

// ---------------------------------------------------------------------------
// Control pipe commands.

QD_STATUS OnCreate(const tDbgCreateRequest& request, BOOL bModelFromTable, tDbgCreateReply* pReply) {
  if (request.ulFunctionCount > DBG_MAX_CODES || request.ulEventCount > DBG_MAX_CODES) return QD_INVALID_PARAMETER;
  ULONG ulId = kNoDefinition;
  {
    LockGuard lock;
    for (ULONG i = 0; i < DBG_MAX_DEVICES && ulId == kNoDefinition; ++i)
      if (!g_Dbg.Devices[i].bUsed) ulId = i;
    if (ulId == kNoDefinition) return QD_LOW_RESOURCES;
    if (SharesRecordWithPresentDevice(request, nullptr)) return QD_INVALID_PARAMETER;
    tDbgDefinition& def = g_Dbg.Devices[ulId];
    ZeroMemory(&def, sizeof def);
    def.bUsed = TRUE;
    def.bCreating = TRUE;  // an enumeration meanwhile leaves it to this command
    def.DUID = QD_INVALID_DUID_VALUE;
    def.Asked = request;
    tDbgCreateRequest& asked = def.Asked;
    Terminate(asked.sModelName, sizeof asked.sModelName);
    Terminate(asked.sPersistentName, sizeof asked.sPersistentName);
    Terminate(asked.sCapabilities, sizeof asked.sCapabilities);
    Terminate(asked.sMinterm, sizeof asked.sMinterm);
    memcpy(def.Functions, asked.Functions, asked.ulFunctionCount * sizeof(ULONG));
    def.Functions[asked.ulFunctionCount] = QD_LAST_FUNCTION;
    memcpy(def.Events, asked.Events, asked.ulEventCount * sizeof(ULONG));
    def.Events[asked.ulEventCount] = QD_EVENT_LAST_EVENT;
    const tDbgDefinition* pParent = DefinitionOf(asked.ParentDevice);
    def.ulParentId = pParent ? IdOf(pParent) : kNoDefinition;
    def.Model.Model = asked.Model;
    def.Model.sName = TextOrNone(asked.sModelName);
    def.Model.sCapabilities = TextOrNone(asked.sCapabilities);
    def.Model.sMinterm = TextOrNone(asked.sMinterm);
    def.bModelFromTable = bModelFromTable;
  }
  const QD_STATUS status = CreateRecord(ulId, true);
  LockGuard lock;
  if (status != QD_SUCCESS) {
    g_Dbg.Devices[ulId].bUsed = FALSE;
    return status;
  }
  pReply->ulDeviceId = ulId;
  pReply->DUID = g_Dbg.Devices[ulId].DUID;
  return QD_SUCCESS;
}

QD_STATUS OnStart(const tDbgDeviceRequest& request) {
  ULONG ulId;
  {
    LockGuard lock;
    const tDbgDefinition* pDef = DefinitionOf(request.DUID);
    if (!pDef) return QD_INVALID_DUID;
    ulId = IdOf(pDef);
  }
  return StartRecord(ulId, request.dwFlags);
}

QD_STATUS OnRemove(const tDbgDeviceRequest& request) {
  ULONG ulId;
  {
    LockGuard lock;
    const tDbgDefinition* pDef = DefinitionOf(request.DUID);
    if (!pDef) return QD_INVALID_DUID;
    ulId = IdOf(pDef);
  }
  tDevice* pDevice = g_Dbg.pApi->DeviceGetAndLock(kUmd, kLockIdRemove, request.DUID);
  if (!pDevice) return QD_INVALID_DUID;
  g_Dbg.pApi->DeviceRemove(kLockIdRemove, kUmd, pDevice, request.dwFlags);
  LockGuard lock;
  tDbgDefinition& def = g_Dbg.Devices[ulId];
  def.DUID = QD_INVALID_DUID_VALUE;
  if (!request.bKeepForEnumeration) def.bUsed = FALSE;
  return QD_SUCCESS;
}

void OnList(tDbgListReply* pReply) {
  LockGuard lock;
  for (ULONG i = 0; i < DBG_MAX_DEVICES; ++i) {
    const tDbgDefinition& def = g_Dbg.Devices[i];
    if (!def.bUsed) continue;
    tDbgDeviceState& state = pReply->Devices[pReply->ulCount++];
    state.ulDeviceId = i;
    state.bPresent = def.DUID != QD_INVALID_DUID_VALUE;
    state.bStarted = def.bStarted;
    state.DUID = def.DUID;
  }
}

QD_STATUS OnSetAnswer(const tDbgAnswerRequest& request) {
  if (request.ulByteCount > DBG_MAX_ANSWER_BYTES) return QD_INVALID_PARAMETER;
  LockGuard lock;
  tDbgAnswer* pFree = nullptr;
  for (tDbgAnswer& answer : g_Dbg.Answers) {
    if (answer.bUsed && answer.Answer.DUID == request.DUID && answer.Answer.Function == request.Function) {
      answer.Answer = request;
      return QD_SUCCESS;
    }
    if (!answer.bUsed && !pFree) pFree = &answer;
  }
  if (!pFree) return QD_LOW_RESOURCES;
  pFree->bUsed = TRUE;
  pFree->Answer = request;
  return QD_SUCCESS;
}

void OnReadCalls(const tDbgReadCallsRequest& request, tDbgReadCallsReply* pReply) {
  LockGuard lock;
  const ULONG ulLast = g_Dbg.ulLastSequence;
  const ULONG ulOldest = ulLast > DBG_CALL_LOG_SIZE ? ulLast - DBG_CALL_LOG_SIZE + 1 : 1;
  ULONG ulSequence = request.ulFirstSequence < ulOldest ? ulOldest : request.ulFirstSequence;
  for (; ulSequence <= ulLast && pReply->ulCount < DBG_CALLS_PER_READ; ++ulSequence)
    pReply->Calls[pReply->ulCount++] = g_Dbg.Calls[(ulSequence - 1) % DBG_CALL_LOG_SIZE];
  pReply->ulNextSequence = ulSequence;
}

void OnState(tDbgStateReply* pReply) {
  LockGuard lock;
  pReply->ulMainInitCount = g_Dbg.ulMainInitCount;
  memcpy(pReply->ulControlCount, g_Dbg.ulControlCount, sizeof pReply->ulControlCount);
  pReply->ulOtherControlCount = g_Dbg.ulOtherControlCount;
  pReply->ulRefreshSignalled = g_Dbg.ulRefreshSignalled;
  for (const tDbgDefinition& def : g_Dbg.Devices)
    if (def.bUsed && def.DUID != QD_INVALID_DUID_VALUE) ++pReply->ulPresentDevices;
  for (const tDbgRegistration& reg : g_Dbg.Registrations)
    if (reg.bUsed) ++pReply->ulRegisteredEvents;
}

// What a dispatch command asks: the event, its extra data and, for the
// stamped form, where the counter goes and whether the call is marked.
struct tDispatch {
  QD_DUID DUID;
  QD_EVENT EventType;
  ULONGLONG Param;
  const BYTE* pExtra;
  ULONG ulExtraSize;
  bool bStamp;
  ULONG ulStampOffset;
  DWORD dwFlags;
};

QD_STATUS OnDispatch(const tDispatch& request, tDbgDispatchReply* pReply) {
  if (request.ulExtraSize > DBG_MAX_EXTRA_BYTES) return QD_INVALID_PARAMETER;
  if (request.bStamp && (request.ulStampOffset > request.ulExtraSize ||
                         request.ulExtraSize - request.ulStampOffset < sizeof(LARGE_INTEGER)))
    return QD_INVALID_PARAMETER;
  QD_HANDLE handle = QD_INVALID_HANDLE_VALUE;
  {
    LockGuard lock;
    for (const tDbgRegistration& reg : g_Dbg.Registrations)
      if (reg.bUsed && reg.DUID == request.DUID && reg.EventType == request.EventType) handle = reg.hHWEvent;
  }
  if (handle == QD_INVALID_HANDLE_VALUE) return QD_INVALID_EVENT;

  DevMgrApi* pApi = g_Dbg.pApi;
  tDevice* pDevice = pApi->DeviceGetAndLock(kUmd, kLockIdDispatch, request.DUID);
  if (!pDevice) return QD_INVALID_DUID;
  // The handle tables are read under the main process's event-list mutex.
  tHWEvent* pHWEvent = nullptr;
  if (CriticalRegionEnter(pApi->pMain->hHWListMutex, nullptr)) {
    pHWEvent = pApi->GetAndLockHardwareEventFromHandle(handle);
    CriticalRegionLeave(pApi->pMain->hHWListMutex);
  }
  QD_STATUS status = QD_INVALID_EVENT;
  if (pHWEvent) {
    BYTE extra[DBG_MAX_EXTRA_BYTES];
    if (request.ulExtraSize) memcpy(extra, request.pExtra, request.ulExtraSize);
    const bool bMarks = (request.dwFlags & DBG_DISPATCH_COUNT_MARKS) != 0;
    if (bMarks) DbgCountMark(true, "dispatch");
    if (request.bStamp) {
      LARGE_INTEGER now;
      QueryPerformanceCounter(&now);
      memcpy(extra + request.ulStampOffset, &now, sizeof now);
    }
    pReply->ulResult = pApi->DeviceDispatchEvent(pDevice, pHWEvent, request.Param,
                                                 request.ulExtraSize ? extra : nullptr, request.ulExtraSize);
    if (bMarks) DbgCountMark(false, "dispatch");
    ReleaseLock(&pHWEvent->RemoveLock);
    status = QD_SUCCESS;
  }
  ReleaseRemoveLock(kUmd, kLockIdDispatch, pDevice);
  return status;
}

template <typename T>
bool RequestIs(const BYTE* pIn, DWORD dwInSize, const T** ppRequest) {
  if (dwInSize != sizeof(T)) return false;
  *ppRequest = reinterpret_cast<const T*>(pIn);
  return true;
}

tDispatch DispatchOf(const tDbgDispatchRequest& r) {
  return {r.DUID, r.EventType, r.Param, r.Extra, r.ulExtraSize, false, 0, 0};
}
tDispatch DispatchOf(const tDbgStampedDispatchRequest& r) {
  return {r.DUID, r.EventType, r.Param, r.Extra, r.ulExtraSize, true, r.ulStampOffset, r.dwFlags};
}

template <typename T>
bool DispatchIs(const BYTE* pIn, DWORD dwInSize, tDispatch* pDispatch) {
  const T* pRequest;
  if (!RequestIs(pIn, dwInSize, &pRequest)) return false;
  *pDispatch = DispatchOf(*pRequest);
  return true;
}

template <typename T>
T* StartReply(BYTE* pOut, ULONG ulCommand, DWORD* pdwOutSize) {
  T* pReply = reinterpret_cast<T*>(pOut);
  ZeroMemory(pReply, sizeof(T));
  reinterpret_cast<tDbgReply*>(pReply)->Header = {static_cast<ULONG>(sizeof(T)), ulCommand};
  *pdwOutSize = sizeof(T);
  return pReply;
}

// Opens a path as a device module does and asks its attributes by both
// routes; the handle is kept (closed at MainExit).
QD_STATUS OnOpenPath(const tDbgOpenRequest& request, tDbgOpenReply* pReply) {
  char sPath[sizeof request.sPath + 16];
  if (memchr(request.sPath, 0, sizeof request.sPath) == nullptr) return QD_INVALID_PARAMETER;
  snprintf(sPath, sizeof sPath, "%s\\ZEPHMNPR", request.sPath);
  const tDevPort* pPort = DevPort();
  HANDLE hDevice = pPort->pCreateFileA(sPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (hDevice == INVALID_HANDLE_VALUE) {
    pReply->ulOpenError = GetLastError();
    return QD_UNSUCCESSFULL;
  }
  pReply->hHandle = reinterpret_cast<uintptr_t>(hDevice);
  {
    LockGuard lock;
    if (g_Dbg.ulOpenCount < kMaxOpens) g_Dbg.hOpen[g_Dbg.ulOpenCount++] = hDevice;
  }
  pReply->PortAttributes.Size = sizeof(HIDD_ATTRIBUTES);
  pReply->ulPortError = pPort->pHidD_GetAttributes && pPort->pHidD_GetAttributes(hDevice, &pReply->PortAttributes)
                            ? 0
                            : (pPort->pHidD_GetAttributes ? GetLastError() : ERROR_PROC_NOT_FOUND);
  pReply->SlotAttributes.Size = sizeof(HIDD_ATTRIBUTES);
  auto pSlot = g_Dbg.pApi->pHidD_GetAttributes;
  pReply->ulSlotError = pSlot && pSlot(hDevice, &pReply->SlotAttributes) ? 0 : (pSlot ? GetLastError() : ERROR_PROC_NOT_FOUND);
  return QD_SUCCESS;
}

void SignalRefreshComplete() {
  {
    LockGuard lock;
    ++g_Dbg.ulRefreshSignalled;
  }
  g_Dbg.pApi->DevMgrSignalRefreshComplete();
}

QD_STATUS OnEndEnumeration() {
  {
    LockGuard lock;
    if (!g_Dbg.bEnumerationHeld || !g_Dbg.pApi) return QD_INVALID_PARAMETER;
    g_Dbg.bEnumerationHeld = FALSE;
  }
  SignalRefreshComplete();
  return QD_SUCCESS;
}

// ---------------------------------------------------------------------------
// Framed writes.

// What a staged framed-write block carries, as the module received it.
tDbgHotReply HotWriteInfo(const tDevice* pDevice, const void* pData) {
  tDbgHotReply info = {};
  const auto* pRecord = static_cast<const tHotWriteRecord*>(pData);
  const tHotInternalHeader* pHeader = HotHeaderOf(const_cast<void*>(pData));
  info.ulFlags = pRecord->ulFlags;
  info.ulRecordSize = pRecord->ulSize;
  info.ulTimeOut = pRecord->ulTimeOut;
  info.ullDataSize = pRecord->ullDataSize;
  info.ullDataOffset = pRecord->Data;
  info.ClientPos = pHeader->ClientPos;
  memcpy(info.hBlockUntilComplete, pHeader->hBlockUntilComplete, sizeof info.hBlockUntilComplete);
  memcpy(info.hDupBlockUntilComplete, pHeader->hDupBlockUntilComplete, sizeof info.hDupBlockUntilComplete);
  info.ullSerialNumber = pHeader->ullSerialNumber;
  info.DUID = pDevice->DUID;
  // The main process has checked that the data is there.
  const ULONGLONG ullCopy = pRecord->ullDataSize < DBG_HOT_DATA_BYTES ? pRecord->ullDataSize : DBG_HOT_DATA_BYTES;
  memcpy(info.Data, static_cast<const BYTE*>(pData) + HOT_DATA_OFFSET, static_cast<size_t>(ullCopy));
  return info;
}

ULONG KeptHotWrites() {
  ULONG n = 0;
  for (const tDbgHotWrite& w : g_Dbg.HotWrites) n += w.bUsed ? 1 : 0;
  return n;
}

void NoteHotWrite(tDbgHotReply info, QD_STATUS answered) {
  info.Answered = answered;
  LockGuard lock;
  g_Dbg.LastHotWrite = info;
  g_Dbg.bHotWriteSeen = TRUE;
  if (answered != QD_SUCCESS || (info.ulFlags & HOT_BLOCK_UNTIL_COMPLETE) == 0) return;
  for (tDbgHotWrite& w : g_Dbg.HotWrites) {
    if (w.bUsed) continue;
    w.bUsed = TRUE;
    w.ulOrder = ++g_Dbg.ulHotOrder;
    w.Info = info;
    for (ULONG i = 0; i < HOT_OUTCOME_COUNT; ++i)
      w.hDup[i] = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(info.hDupBlockUntilComplete[i]));
    return;
  }
  // No room: as a writer that cannot queue, the write fails at once.
  HANDLE hFailure = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(info.hDupBlockUntilComplete[0]));
  if (hFailure) SetEvent(hFailure);
  for (ULONGLONG h : info.hDupBlockUntilComplete)
    if (h) CloseHandle(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(h)));
}

// Signals one outcome of the oldest kept write and gives its events back.
QD_STATUS OnHotSignal(ULONG ulOutcome, tDbgHotReply* pReply) {
  if (ulOutcome >= HOT_OUTCOME_COUNT) return QD_INVALID_PARAMETER;
  LockGuard lock;
  tDbgHotWrite* pOldest = nullptr;
  for (tDbgHotWrite& w : g_Dbg.HotWrites)
    if (w.bUsed && (!pOldest || w.ulOrder < pOldest->ulOrder)) pOldest = &w;
  if (!pOldest) return QD_INVALID_PARAMETER;
  const tDbgReply header = pReply->Reply;
  *pReply = pOldest->Info;
  pReply->Reply = header;
  pReply->bSignalled = SetEvent(pOldest->hDup[ulOutcome]);
  for (HANDLE& h : pOldest->hDup) {
    if (h) CloseHandle(h);
    h = nullptr;
  }
  pOldest->bUsed = FALSE;
  pReply->ulKept = KeptHotWrites();
  return QD_SUCCESS;
}

QD_STATUS OnHotLast(tDbgHotReply* pReply) {
  LockGuard lock;
  if (!g_Dbg.bHotWriteSeen) return QD_INVALID_PARAMETER;
  const tDbgReply header = pReply->Reply;
  *pReply = g_Dbg.LastHotWrite;
  pReply->Reply = header;
  pReply->ulKept = KeptHotWrites();
  return QD_SUCCESS;
}

// At the module's end a kept write can no longer complete.
void FailKeptHotWrites() {
  LockGuard lock;
  for (tDbgHotWrite& w : g_Dbg.HotWrites) {
    if (!w.bUsed) continue;
    if (w.hDup[HOT_OUTCOME_FAILURE]) SetEvent(w.hDup[HOT_OUTCOME_FAILURE]);
    for (HANDLE& h : w.hDup) {
      if (h) CloseHandle(h);
      h = nullptr;
    }
    w.bUsed = FALSE;
  }
  g_Dbg.bHotWriteSeen = FALSE;
}

// Puts MarkedDispatch into the module table's dispatch slot, or the main
// process's own dispatch back. Every module reads the slot at each call.
QD_STATUS OnMarkDispatch(bool bOn, tDbgMarkDispatchReply* pReply) {
  DevMgrApi* pApi = g_Dbg.pApi;
  if (!pApi) return QD_UNSUCCESSFULL;
  auto* pSlot = reinterpret_cast<PVOID volatile*>(&pApi->DeviceDispatchEvent);
  if (bOn && pApi->DeviceDispatchEvent != MarkedDispatch) {
    g_pRealDispatch = pApi->DeviceDispatchEvent;
    InterlockedExchange(&g_lMarkedCalls, 0);
    g_dwMarkedThread = 0;
    InterlockedExchangePointer(pSlot, reinterpret_cast<PVOID>(MarkedDispatch));
  } else if (!bOn && pApi->DeviceDispatchEvent == MarkedDispatch) {
    InterlockedExchangePointer(pSlot, reinterpret_cast<PVOID>(g_pRealDispatch));
  }
  pReply->ulCalls = static_cast<ULONG>(g_lMarkedCalls);
  pReply->ulThreadId = g_dwMarkedThread;
  return QD_SUCCESS;
}

QD_STATUS OnSetBattery(const tDbgBatteryRequest& request) {
  tDevice* pDevice = g_Dbg.pApi->DeviceGetAndLock(kUmd, kLockIdBattery, request.DUID);
  if (!pDevice) return QD_INVALID_DUID;
  pDevice->ulBatteryStatus = request.ulBatteryStatus;
  pDevice->PowerState = request.PowerState;
  pDevice->ulBatteryLevel = request.ulBatteryLevel;
  pDevice->ulBatteryRange = request.ulBatteryRange;
  pDevice->ulRawBatteryValue = request.ulRawBatteryValue;
  pDevice->ulNominalBatteryMileage = request.ulNominalBatteryMileage;
  pDevice->dwDataValidFlags = (pDevice->dwDataValidFlags & ~request.dwValidMask) | request.dwValidBits;
  ReleaseRemoveLock(kUmd, kLockIdBattery, pDevice);
  return QD_SUCCESS;
}

// The module's dump records of a device (DbgControl.h).
void DumpDevice(const tDevice* pDevice, const tDeviceDumpContext* pContext) {
  ULONG ulId = kNoDefinition;
  CHAR sName[64] = {};
  {
    LockGuard lock;
    if (const tDbgDefinition* pDef = DefinitionOf(pDevice->DUID)) {
      ulId = IdOf(pDef);
      memcpy(sName, pDef->Asked.sPersistentName, sizeof sName);
    }
  }
  BYTE pattern[DBG_DUMP_AT_LIMIT_BYTES + 1];
  for (ULONG i = 0; i < sizeof pattern; ++i) pattern[i] = DbgDumpPatternByte(i);
  const std::string longName(DBG_DUMP_LONG_NAME_LENGTH, 'N');
  DumpEntry(pContext, DBG_DUMP_PREFIX, "ulDeviceId", "ULONG", QD_DUMP_UNSIGNED, sizeof ulId, &ulId);
  DumpEntry(pContext, DBG_DUMP_PREFIX, "AtLimit", "BYTE[]", QD_DUMP_BYTES, DBG_DUMP_AT_LIMIT_BYTES, pattern);
  DumpEntry(pContext, DBG_DUMP_PREFIX, "TooLarge", "BYTE[]", QD_DUMP_BYTES, DBG_DUMP_AT_LIMIT_BYTES + 1, pattern);
  DumpEntry(pContext, DBG_DUMP_PREFIX, longName.c_str(), "BYTE[]", QD_DUMP_BYTES, 4, pattern);
  DumpEntry(pContext, DBG_DUMP_PREFIX, "sPersistentName", "CHAR[]", QD_DUMP_TEXT, sizeof sName, sName);
}

// One request message into one reply message; the reply fits DBG_MAX_MESSAGE.
DWORD HandleMessage(const BYTE* pIn, DWORD dwInSize, BYTE* pOut) {
  DWORD dwOutSize = 0;
  if (dwInSize < sizeof(tDbgHeader) || reinterpret_cast<const tDbgHeader*>(pIn)->ulSize != dwInSize) {
    StartReply<tDbgReply>(pOut, 0, &dwOutSize)->Status = QD_INVALID_SIZE;
    return dwOutSize;
  }
  const ULONG ulCommand = reinterpret_cast<const tDbgHeader*>(pIn)->ulCommand;
  QD_STATUS status = QD_INVALID_SIZE;
  tDbgReply* pReply = nullptr;
  switch (ulCommand) {
    case DBG_CMD_STATE: {
      auto* p = StartReply<tDbgStateReply>(pOut, ulCommand, &dwOutSize);
      pReply = &p->Reply;
      if (dwInSize == sizeof(tDbgHeader)) {
        OnState(p);
        status = QD_SUCCESS;
      }
      break;
    }
    case DBG_CMD_CREATE_DEVICE:
    case DBG_CMD_CREATE_TABLE_DEVICE: {
      auto* p = StartReply<tDbgCreateReply>(pOut, ulCommand, &dwOutSize);
      pReply = &p->Reply;
      p->DUID = QD_INVALID_DUID_VALUE;
      const tDbgCreateRequest* pRequest;
      if (RequestIs(pIn, dwInSize, &pRequest))
        status = OnCreate(*pRequest, ulCommand == DBG_CMD_CREATE_TABLE_DEVICE, p);
      break;
    }
    case DBG_CMD_START_DEVICE:
    case DBG_CMD_REMOVE_DEVICE: {
      pReply = StartReply<tDbgReply>(pOut, ulCommand, &dwOutSize);
      const tDbgDeviceRequest* pRequest;
      if (RequestIs(pIn, dwInSize, &pRequest))
        status = ulCommand == DBG_CMD_START_DEVICE ? OnStart(*pRequest) : OnRemove(*pRequest);
      break;
    }
    case DBG_CMD_LIST_DEVICES: {
      auto* p = StartReply<tDbgListReply>(pOut, ulCommand, &dwOutSize);
      pReply = &p->Reply;
      if (dwInSize == sizeof(tDbgHeader)) {
        OnList(p);
        status = QD_SUCCESS;
      }
      break;
    }
    case DBG_CMD_SET_ANSWER: {
      pReply = StartReply<tDbgReply>(pOut, ulCommand, &dwOutSize);
      const tDbgAnswerRequest* pRequest;
      if (RequestIs(pIn, dwInSize, &pRequest)) status = OnSetAnswer(*pRequest);
      break;
    }
    case DBG_CMD_CLEAR_ANSWERS: {
      pReply = StartReply<tDbgReply>(pOut, ulCommand, &dwOutSize);
      if (dwInSize == sizeof(tDbgHeader)) {
        LockGuard lock;
        for (tDbgAnswer& answer : g_Dbg.Answers) answer.bUsed = FALSE;
        status = QD_SUCCESS;
      }
      break;
    }
    case DBG_CMD_READ_CALLS: {
      auto* p = StartReply<tDbgReadCallsReply>(pOut, ulCommand, &dwOutSize);
      pReply = &p->Reply;
      const tDbgReadCallsRequest* pRequest;
      if (RequestIs(pIn, dwInSize, &pRequest)) {
        OnReadCalls(*pRequest, p);
        status = QD_SUCCESS;
      }
      break;
    }
    case DBG_CMD_DISPATCH_EVENT:
    case DBG_CMD_DISPATCH_STAMPED: {
      auto* p = StartReply<tDbgDispatchReply>(pOut, ulCommand, &dwOutSize);
      pReply = &p->Reply;
      tDispatch dispatch;
      if (ulCommand == DBG_CMD_DISPATCH_EVENT ? DispatchIs<tDbgDispatchRequest>(pIn, dwInSize, &dispatch)
                                              : DispatchIs<tDbgStampedDispatchRequest>(pIn, dwInSize, &dispatch))
        status = OnDispatch(dispatch, p);
      break;
    }
    case DBG_CMD_OPEN_PATH: {
      auto* p = StartReply<tDbgOpenReply>(pOut, ulCommand, &dwOutSize);
      pReply = &p->Reply;
      const tDbgOpenRequest* pRequest;
      if (RequestIs(pIn, dwInSize, &pRequest)) status = OnOpenPath(*pRequest, p);
      break;
    }
    case DBG_CMD_END_ENUMERATION:
      pReply = StartReply<tDbgReply>(pOut, ulCommand, &dwOutSize);
      if (dwInSize == sizeof(tDbgHeader)) status = OnEndEnumeration();
      break;
    case DBG_CMD_HOT_LAST: {
      auto* p = StartReply<tDbgHotReply>(pOut, ulCommand, &dwOutSize);
      pReply = &p->Reply;
      if (dwInSize == sizeof(tDbgHeader)) status = OnHotLast(p);
      break;
    }
    case DBG_CMD_HOT_SIGNAL: {
      auto* p = StartReply<tDbgHotReply>(pOut, ulCommand, &dwOutSize);
      pReply = &p->Reply;
      const tDbgHotSignalRequest* pRequest;
      if (RequestIs(pIn, dwInSize, &pRequest)) status = OnHotSignal(pRequest->ulOutcome, p);
      break;
    }
    case DBG_CMD_SET_BATTERY: {
      pReply = StartReply<tDbgReply>(pOut, ulCommand, &dwOutSize);
      const tDbgBatteryRequest* pRequest;
      if (RequestIs(pIn, dwInSize, &pRequest)) status = OnSetBattery(*pRequest);
      break;
    }
    case DBG_CMD_DISPATCH_ON_REGISTER: {
      pReply = StartReply<tDbgReply>(pOut, ulCommand, &dwOutSize);
      const tDbgDispatchRequest* pRequest;
      if (RequestIs(pIn, dwInSize, &pRequest) && pRequest->ulExtraSize <= DBG_MAX_EXTRA_BYTES) {
        LockGuard lock;
        g_Dbg.DispatchOnRegister = *pRequest;
        g_Dbg.bDispatchOnRegister = TRUE;
        status = QD_SUCCESS;
      }
      break;
    }
    case DBG_CMD_MARK_DISPATCH: {
      auto* p = StartReply<tDbgMarkDispatchReply>(pOut, ulCommand, &dwOutSize);
      pReply = &p->Reply;
      const tDbgMarkDispatchRequest* pRequest;
      if (RequestIs(pIn, dwInSize, &pRequest)) status = OnMarkDispatch(pRequest->ulOn != 0, p);
      break;
    }
    default:
      pReply = StartReply<tDbgReply>(pOut, ulCommand, &dwOutSize);
      status = QD_INVALID_PARAMETER;
      break;
  }
  pReply->Status = status;
  QD_TRACE("DebugControlPipe - Command %d - Status 0x%08X.", static_cast<int>(ulCommand),
           static_cast<unsigned>(status));
  return dwOutSize;
}

// ---------------------------------------------------------------------------
// The control pipe's server thread.

// Waits for an overlapped operation on the pipe, or for the stop event, in
// which case the operation is cancelled. FALSE when the operation failed or
// the module stops.
BOOL WaitPipe(OVERLAPPED* pOverlapped, BOOL bStarted, DWORD* pdwBytes) {
  if (!bStarted && GetLastError() != ERROR_IO_PENDING) return FALSE;
  HANDLE waits[2] = {pOverlapped->hEvent, g_Dbg.hStopEvent};
  if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
    CancelIo(g_Dbg.hPipe);
    GetOverlappedResult(g_Dbg.hPipe, pOverlapped, pdwBytes, TRUE);
    return FALSE;
  }
  return GetOverlappedResult(g_Dbg.hPipe, pOverlapped, pdwBytes, FALSE);
}

DWORD WINAPI DebugServerThread(void* /*ignored*/) {
  QD_TRACE("DebugServerThread - Entry.");
  static BYTE s_in[DBG_MAX_MESSAGE];
  static BYTE s_out[DBG_MAX_MESSAGE];
  OVERLAPPED overlapped = {};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!overlapped.hEvent) return 1;

  while (WaitForSingleObject(g_Dbg.hStopEvent, 0) == WAIT_TIMEOUT) {
    DWORD dwBytes = 0;
    ResetEvent(overlapped.hEvent);
    const BOOL bConnected = ConnectNamedPipe(g_Dbg.hPipe, &overlapped);
    if (!bConnected && GetLastError() != ERROR_PIPE_CONNECTED && !WaitPipe(&overlapped, FALSE, &dwBytes)) {
      if (WaitForSingleObject(g_Dbg.hStopEvent, 0) != WAIT_TIMEOUT) break;
      QD_WARN("DebugServerThread - ConnectNamedPipe failed: %d.", static_cast<int>(GetLastError()));
      DisconnectNamedPipe(g_Dbg.hPipe);
      continue;
    }
    QD_TRACE("DebugServerThread - Client connected.");
    // One message in, one message out, until the client goes.
    for (;;) {
      ResetEvent(overlapped.hEvent);
      const BOOL bRead = ReadFile(g_Dbg.hPipe, s_in, sizeof s_in, nullptr, &overlapped);
      if (!WaitPipe(&overlapped, bRead, &dwBytes)) break;
      const DWORD dwOut = HandleMessage(s_in, dwBytes, s_out);
      ResetEvent(overlapped.hEvent);
      const BOOL bWrite = WriteFile(g_Dbg.hPipe, s_out, dwOut, nullptr, &overlapped);
      if (!WaitPipe(&overlapped, bWrite, &dwBytes) || dwBytes != dwOut) break;
    }
    DisconnectNamedPipe(g_Dbg.hPipe);
    QD_TRACE("DebugServerThread - Client gone.");
  }
  CloseHandle(overlapped.hEvent);
  QD_TRACE("DebugServerThread - Exit.");
  return 0;
}

void StopServer() {
  if (g_Dbg.hServerThread) {
    SetEvent(g_Dbg.hStopEvent);
    if (WaitForSingleObject(g_Dbg.hServerThread, kServerStopWaitMs) != WAIT_OBJECT_0) {
      // The library is about to be unloaded under it.
      QD_ERROR("DebugMainExit - The control pipe thread did not end; terminating it.");
      TerminateThread(g_Dbg.hServerThread, 1);
      WaitForSingleObject(g_Dbg.hServerThread, INFINITE);
    }
    CloseHandle(g_Dbg.hServerThread);
    g_Dbg.hServerThread = nullptr;
  }
  if (g_Dbg.hPipe != INVALID_HANDLE_VALUE && g_Dbg.hPipe) CloseHandle(g_Dbg.hPipe);
  g_Dbg.hPipe = nullptr;
  if (g_Dbg.hStopEvent) CloseHandle(g_Dbg.hStopEvent);
  g_Dbg.hStopEvent = nullptr;
  if (g_Dbg.pPipeSecurity) LocalFree(g_Dbg.pPipeSecurity);
  g_Dbg.pPipeSecurity = nullptr;
}

BOOL StartServer() {
  SECURITY_ATTRIBUTES attributes;
  if (!DbgMakeCurrentUserSecurity(&attributes, &g_Dbg.pPipeSecurity)) {
    QD_ERROR("DebugMainInit - No descriptor for the control pipe: %d.", static_cast<int>(GetLastError()));
    return FALSE;
  }
  const std::wstring name = DBG_CONTROL_PIPE_PREFIX + std::to_wstring(GetCurrentProcessId());
  // The first instance, or none: a pipe of that name made by someone else
  // must not receive the tests' commands.
  g_Dbg.hPipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                 DBG_MAX_MESSAGE, DBG_MAX_MESSAGE, 0, &attributes);
  if (g_Dbg.hPipe == INVALID_HANDLE_VALUE) {
    g_Dbg.hPipe = nullptr;
    QD_ERROR("DebugMainInit - Control pipe not created: %d.", static_cast<int>(GetLastError()));
    return FALSE;
  }
  g_Dbg.hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_Dbg.hStopEvent) g_Dbg.hServerThread = CreateThread(nullptr, 0, DebugServerThread, nullptr, 0, nullptr);
  if (!g_Dbg.hServerThread) {
    QD_ERROR("DebugMainInit - Control pipe thread not started: %d.", static_cast<int>(GetLastError()));
    return FALSE;
  }
  return TRUE;
}

void ForgetRegistrationsOf(QD_DUID duid) {
  for (tDbgRegistration& reg : g_Dbg.Registrations)
    if (reg.bUsed && reg.DUID == duid) reg.bUsed = FALSE;
}

QD_DUID DuidOf(const tDevice* pDevice) { return pDevice ? pDevice->DUID : QD_INVALID_DUID_VALUE; }

}  // namespace

// ---------------------------------------------------------------------------
// Module entry points.

extern "C" BOOL DebugMainInit(DevMgrApi* pDevMgrApi, ULONG_PTR /*reserved1*/, ULONG_PTR /*reserved2*/) {
  QD_TRACE("DebugMainInit - Entry.");
  LogCall(DBG_ENTRY_MAIN_INIT, QD_INVALID_DUID_VALUE, 0);
  if (!pDevMgrApi) return FALSE;
  {
    LockGuard lock;
    g_Dbg.pApi = pDevMgrApi;
    ++g_Dbg.ulMainInitCount;
    char sHold[4] = {};
    g_Dbg.bHoldFirstEnumeration = GetEnvironmentVariableA(DBG_HOLD_ENUMERATION_VARIABLE, sHold, sizeof sHold) == 1 &&
                                  sHold[0] == '1';
    g_Dbg.bEnumerationHeld = FALSE;
    for (tDbgDefinition& def : g_Dbg.Devices) def.bUsed = FALSE;
  }
  InstallOrderedDispatch(pDevMgrApi);
  // MainExit follows a failed start and gives back what was made.
  return StartServer();
}

extern "C" BOOL DebugMainExit(ULONG_PTR /*reserved1*/, ULONG_PTR /*reserved2*/) {
  QD_TRACE("DebugMainExit - Entry.");
  LogCall(DBG_ENTRY_MAIN_EXIT, QD_INVALID_DUID_VALUE, 0);
  StopServer();
  FailKeptHotWrites();
  if (g_Dbg.pApi) RemoveAllRecords();
  LockGuard lock;
  for (tDbgDefinition& def : g_Dbg.Devices) def.bUsed = FALSE;
  for (tDbgAnswer& answer : g_Dbg.Answers) answer.bUsed = FALSE;
  for (tDbgRegistration& reg : g_Dbg.Registrations) reg.bUsed = FALSE;
  for (ULONG i = 0; i < g_Dbg.ulOpenCount; ++i) CloseHandle(g_Dbg.hOpen[i]);
  g_Dbg.ulOpenCount = 0;
  g_Dbg.pApi = nullptr;
  return TRUE;
}

extern "C" BOOL DebugControl(ULONG code, void* pData, ULONG_PTR /*reserved1*/, ULONG_PTR /*reserved2*/) {
  QD_TRACE("DebugControl - Code %d.", static_cast<int>(code));
  LogCall(DBG_ENTRY_CONTROL, QD_INVALID_DUID_VALUE, code);
  {
    LockGuard lock;
    if (code < 8)
      ++g_Dbg.ulControlCount[code];
    else
      ++g_Dbg.ulOtherControlCount;
  }
  switch (code) {
    case QD_API_GET_VERSION: {
      if (!pData) return FALSE;
      auto* pVersion = static_cast<ULONG*>(pData);
      pVersion[0] = 0;
      pVersion[1] = 0;
      return TRUE;
    }
    case QD_API_RESUME:
    case QD_API_SUSPEND:
    case QD_API_DISCONNECT:  // no hardware notifications to withdraw
    case QD_API_CONNECT:
      return TRUE;
    case QD_API_REMOVE_ALL:
      if (!g_Dbg.pApi) return FALSE;
      RemoveAllRecords();
      return TRUE;
    case QD_API_ENUMERATE:
      if (!g_Dbg.pApi) return FALSE;
      Enumerate();
      {
        LockGuard lock;
        if (g_Dbg.bHoldFirstEnumeration) {
          g_Dbg.bHoldFirstEnumeration = FALSE;
          g_Dbg.bEnumerationHeld = TRUE;
          return TRUE;
        }
      }
      SignalRefreshComplete();
      return TRUE;
    default:  // no driver of its own has a version (7)
      return FALSE;
  }
}

extern "C" BOOL DebugEvaluateEventCompatibility(tDevice* pDevice, QD_EVENT_REGISTRATION* pRegistration,
                                                tHWEvent* pHWEvent, ULONG_PTR /*reserved*/) {
  LogCall(DBG_ENTRY_EVALUATE, DuidOf(pDevice), pRegistration ? pRegistration->EventType : 0);
  if (!pDevice || !pRegistration || !pHWEvent) return FALSE;
  return pHWEvent->DUID == pDevice->ThisPos && (pHWEvent->EventUMDFlag & kUmdBit) != 0 &&
         pHWEvent->EventType == pRegistration->EventType;
}

extern "C" QD_STATUS DebugRegisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR /*reserved*/) {
  // The registrations the event holds now (the caller holds its list's
  // mutex), in list order: their count, then parameter and flags of each.
  ULONG registrations[1 + 2 * 7] = {};
  if (pHWEvent && pHWEvent->pSWEventList)
    for (tSWEvent* p = CSWEventList::GetHead(pHWEvent->pSWEventList); p && registrations[0] < 7;
         p = CSWEventList::GetNext(pHWEvent->pSWEventList, p)) {
      registrations[1 + 2 * registrations[0]] = p->Param;
      registrations[2 + 2 * registrations[0]] = p->Flags;
      ++registrations[0];
    }
  LogCall(DBG_ENTRY_REGISTER_EVENT, DuidOf(pDevice), pHWEvent ? pHWEvent->EventType : 0, registrations,
          sizeof(ULONG) * (1 + 2 * registrations[0]));
  if (!pDevice || !pHWEvent) return QD_INVALID_PARAMETER;
  QD_STATUS status = QD_LOW_RESOURCES;
  tDbgDispatchRequest dispatch;
  bool bDispatch = false;
  {
    LockGuard lock;
    // The main process calls again for each registration the event gains or
    // loses: one entry per event.
    bool bKnown = false;
    for (const tDbgRegistration& reg : g_Dbg.Registrations)
      bKnown = bKnown || (reg.bUsed && reg.hHWEvent == pHWEvent->hHWEvent);
    for (tDbgRegistration& reg : g_Dbg.Registrations) {
      if (bKnown) break;
      if (reg.bUsed) continue;
      reg = {TRUE, pDevice->DUID, pHWEvent->EventType, pHWEvent->hHWEvent};
      bKnown = true;
    }
    if (bKnown) status = QD_SUCCESS;
    if (bKnown && g_Dbg.bDispatchOnRegister && g_Dbg.DispatchOnRegister.DUID == pDevice->DUID &&
        g_Dbg.DispatchOnRegister.EventType == pHWEvent->EventType) {
      dispatch = g_Dbg.DispatchOnRegister;
      g_Dbg.bDispatchOnRegister = FALSE;
      bDispatch = true;
    }
  }
  // The caller holds the event's list mutex, which the dispatch takes again.
  if (bDispatch)
    g_Dbg.pApi->DeviceDispatchEvent(pDevice, pHWEvent, dispatch.Param, dispatch.ulExtraSize ? dispatch.Extra : nullptr,
                                    dispatch.ulExtraSize);
  return status;
}

extern "C" QD_STATUS DebugUnregisterEvent(tDevice* pDevice, tHWEvent* pHWEvent, ULONG_PTR /*reserved*/) {
  LogCall(DBG_ENTRY_UNREGISTER_EVENT, DuidOf(pDevice), pHWEvent ? pHWEvent->EventType : 0);
  if (!pHWEvent) return QD_INVALID_PARAMETER;
  LockGuard lock;
  for (tDbgRegistration& reg : g_Dbg.Registrations)
    if (reg.bUsed && reg.hHWEvent == pHWEvent->hHWEvent) reg.bUsed = FALSE;
  return QD_SUCCESS;
}

extern "C" QD_STATUS DebugDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize,
                                        ULONG phase, void* /*reserved*/) {
  if (!pDevice || !pReturnedSize) return QD_INVALID_PARAMETER;
  const tFunctionDescriptor* pDescriptor = nullptr;
  ULONG ulSize = QdLookupFunction(pDevice->DeviceType, function, &pDescriptor) == QD_SUCCESS && pData
                     ? QdFunctionDataSize(pDescriptor, pData)
                     : 0;
  // A staged register request carries its data behind the 48-byte header,
  // the mask behind the data, as the report-protocol module reads it; the
  // main process has checked that the block holds them.
  if (ulSize && (function == QD_GET_REGISTER || function == QD_SET_REGISTER)) {
    const ULONG* pHeader = static_cast<const ULONG*>(pData);
    ULONGLONG ullMask = 0;
    memcpy(&ullMask, static_cast<const BYTE*>(pData) + 32, sizeof ullMask);
    ulSize += pHeader[4] * (ullMask ? 2 : 1);
  }
  // A framed write carries its data behind the record and the header.
  if (ulSize && function == QD_HOT_WRITE)
    ulSize = HOT_DATA_OFFSET + static_cast<ULONG>(static_cast<const tHotWriteRecord*>(pData)->ullDataSize);
  // So does a staged display text behind its 32-byte record.
  if (ulSize && (function == QD_SET_DISPLAY_LINES || function == QD_SET_LOCAL_MESSAGES ||
                 function == QD_GET_LOCAL_MESSAGES)) {
    const ULONG* pRecord = static_cast<const ULONG*>(pData);
    ULONGLONG ullText = 0;
    memcpy(&ullText, static_cast<const BYTE*>(pData) + 16, sizeof ullText);
    if (ullText) ulSize += pRecord[function == QD_SET_DISPLAY_LINES ? 3 : 2];
  }
  const ULONG ulSequence = LogCall(DBG_ENTRY_DEVICE_CONTROL, pDevice->DUID, function, pData, ulSize, phase,
                                   *pReturnedSize, DBG_STATUS_PENDING);
  if (function == QD_GET_DEVICE_DUMP) {
    DumpDevice(pDevice, static_cast<const tDeviceDumpContext*>(pData));
    CompleteCall(ulSequence, *pReturnedSize, QD_SUCCESS);
    return QD_SUCCESS;
  }
  QD_TRACE("DebugDeviceControl - Device 0x%08X - Function 0x%X - Phase %d - %d bytes.", Lo32(pDevice->DUID),
           static_cast<unsigned>(function), static_cast<int>(phase), static_cast<int>(ulSize));
  // Several modules serve the function: nothing to prepare or undo here.
  if (phase != QD_PHASE_EXECUTE) {
    CompleteCall(ulSequence, *pReturnedSize, QD_SUCCESS);
    return QD_SUCCESS;
  }

  // Read before any answer is copied over the block.
  const bool bHotWrite = function == QD_HOT_WRITE && ulSize != 0;
  const tDbgHotReply hotWrite = bHotWrite ? HotWriteInfo(pDevice, pData) : tDbgHotReply{};

  tDbgAnswerRequest answer;
  bool bFound = false;
  {
    LockGuard lock;
    for (const tDbgAnswer& a : g_Dbg.Answers) {
      if (!a.bUsed || a.Answer.Function != function) continue;
      if (a.Answer.DUID == pDevice->DUID) {
        answer = a.Answer;
        bFound = true;
        break;
      }
      if (a.Answer.DUID == QD_INVALID_DUID_VALUE && !bFound) {
        answer = a.Answer;
        bFound = true;  // a device's own answer found later still wins
      }
    }
  }
  QD_STATUS status = QD_INVALID_FUNCTION;
  if (bFound) {
    // A shut-down does not wait for a slow answer.
    DevMgrApi* pApi = g_Dbg.pApi;
    if (answer.ulDelayMs && pApi && pApi->pMain && pApi->pMain->hMainExitEvent)
      WaitForSingleObject(pApi->pMain->hMainExitEvent, answer.ulDelayMs);
    else if (answer.ulDelayMs)
      Sleep(answer.ulDelayMs);
    BYTE* pBytes = static_cast<BYTE*>(pData);
    if (answer.dwFlags & DBG_ANSWER_INVERT) {
      for (ULONG i = 0; i < ulSize; ++i) pBytes[i] = static_cast<BYTE>(~pBytes[i]);
      *pReturnedSize = ulSize;
    } else {
      const ULONG ulCopy = answer.ulByteCount < ulSize ? answer.ulByteCount : ulSize;
      if (ulCopy) memcpy(pBytes, answer.Bytes, ulCopy);
      *pReturnedSize = answer.ulReturnedSize;
    }
    status = answer.Status;
  }
  if (bHotWrite) NoteHotWrite(hotWrite, status);
  CompleteCall(ulSequence, *pReturnedSize, status);
  return status;
}

extern "C" BOOL DebugDeviceStop(tDevice* pDevice, DWORD dwRemovalFlags, ULONG_PTR /*reserved*/) {
  LogCall(DBG_ENTRY_DEVICE_STOP, DuidOf(pDevice), dwRemovalFlags);
  return TRUE;
}

// Whoever removed the module from the device, the record is gone for it:
// the next enumeration creates it again.
extern "C" BOOL DebugDeviceCleanup(tDevice* pDevice, DWORD dwRemovalFlags, ULONG_PTR /*reserved*/) {
  LogCall(DBG_ENTRY_DEVICE_CLEANUP, DuidOf(pDevice), dwRemovalFlags);
  if (!pDevice) return FALSE;
  LockGuard lock;
  if (tDbgDefinition* pDef = DefinitionOf(pDevice->DUID)) pDef->DUID = QD_INVALID_DUID_VALUE;
  ForgetRegistrationsOf(pDevice->DUID);
  return TRUE;
}

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID /*lpReserved*/) {
  switch (dwReason) {
    case DLL_PROCESS_ATTACH:
      DbgInitialize("ZEPHDBG", DBG_MASK_DEFAULT);
      DisableThreadLibraryCalls(hInstance);
      return TRUE;
    case DLL_PROCESS_DETACH:
      DbgUninitialize();
      return TRUE;
    default:
      return TRUE;
  }
}
