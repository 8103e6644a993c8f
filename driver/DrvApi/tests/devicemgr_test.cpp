// The device manager module in this process as the main role runs it: the
// global device, the global events and who receives them, the held-back
// arrivals and removals, and the global device's functions. Event delivery is
// a recording stand-in in the DeviceDispatchEvent slot that offers every
// dispatch to the hardware event's software events through the global
// type's CompareEvent handler, as the dispatcher does, and records the
// deliveries per client.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DeviceMgr.h"
#include "DeviceModels.h"
#include "DeviceRecords.h"
#include "DllProcess.h"
#include "DrvClient.h"
#include "DeviceLookup.h"
#include "DrvSettings.h"
#include "FakeHWEvent.h"
#include "MainData.h"
#include "MainRole.h"
#include "QdFunctions.h"
#include "QdLockIds.h"
#include "SynchMgr.h"
#include "TestSupport.h"

using namespace zephtest;

namespace {

constexpr QD_POSITION kClientA = 0x100A0;
constexpr QD_POSITION kClientB = 0x200B0;
constexpr QD_POSITION kClientC = 0x300C0;
constexpr ULONG kLockTest = 120;

void* Target(QD_POSITION client) { return reinterpret_cast<void*>(static_cast<ULONG_PTR>(client)); }

// ---------------------------------------------------------------------------
// Recording dispatch.
struct Dispatched {
  QD_EVENT type;
  ULONGLONG param;
  QD_POSITION target;  // pExtra
};
struct Delivery {
  QD_POSITION client;
  QD_EVENT type;
  ULONGLONG param;
  bool operator==(const Delivery& o) const { return client == o.client && type == o.type && param == o.param; }
};

std::mutex g_recordLock;
std::vector<Dispatched> g_dispatched;
std::vector<Delivery> g_delivered;

ULONG RecordingDispatch(tDevice* pDevice, tHWEvent* pHWEvent, ULONGLONG ulEventParam, const void* pExtra,
                        ULONG /*extraSize*/) {
  std::lock_guard<std::mutex> guard(g_recordLock);
  g_dispatched.push_back({pHWEvent->EventType, ulEventParam,
                          static_cast<QD_POSITION>(reinterpret_cast<ULONG_PTR>(pExtra))});
  ULONG ulDelivered = 0;
  const tDeviceTypeHandlers& handlers = g_pGbl->DeviceTypeHandlers[pDevice->DeviceType];
  for (tSWEvent* pSW = CSWEventList::GetHead(pHWEvent->pSWEventList); pSW;
       pSW = CSWEventList::GetNext(pHWEvent->pSWEventList, pSW)) {
    if (handlers.CompareEvent(pDevice, pSW, ulEventParam, const_cast<void*>(pExtra)) == 2) {
      g_delivered.push_back({pSW->Client, pHWEvent->EventType, ulEventParam});
      ++ulDelivered;
    }
  }
  return ulDelivered;
}

std::vector<Delivery> DeliveredTo(QD_POSITION client, QD_EVENT type) {
  std::lock_guard<std::mutex> guard(g_recordLock);
  std::vector<Delivery> out;
  for (const Delivery& d : g_delivered)
    if (d.client == client && d.type == type) out.push_back(d);
  return out;
}

std::vector<ULONGLONG> ParamsTo(QD_POSITION client, QD_EVENT type) {
  std::vector<ULONGLONG> out;
  for (const Delivery& d : DeliveredTo(client, type)) out.push_back(d.param);
  return out;
}

void ClearRecords() {
  std::lock_guard<std::mutex> guard(g_recordLock);
  g_dispatched.clear();
  g_delivered.clear();
}

size_t DeliveryCount() {
  std::lock_guard<std::mutex> guard(g_recordLock);
  return g_delivered.size();
}

// ---------------------------------------------------------------------------
// Fake device modules.
std::map<std::pair<ULONG, QD_DUID>, ULONGLONG> g_lastActivity;  // (module, device) -> time
std::vector<std::string> g_versionTexts(QD_UMD_COUNT);

template <ULONG kUmd>
QD_STATUS FakeDeviceControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize, ULONG, void*) {
  if (function != QD_GET_TIME_STAMP || pDevice == nullptr) return QD_INVALID_FUNCTION;
  auto it = g_lastActivity.find({kUmd, pDevice->DUID});
  if (it == g_lastActivity.end()) return QD_DEVICE_NOT_CAPABLE;
  auto* pRecord = static_cast<tDevMgrTimeStamp*>(pData);
  pRecord->ulSize = sizeof *pRecord;
  pRecord->DUID = pDevice->DUID;
  pRecord->ullLastActivity = it->second;
  *pReturnedSize = sizeof *pRecord;
  return QD_SUCCESS;
}

template <ULONG kUmd>
BOOL FakeControl(ULONG code, void* pData, ULONG_PTR, ULONG_PTR) {
  if (code != QD_API_DRIVER_VERSION || g_versionTexts[kUmd].empty()) return FALSE;
  auto* pRequest = static_cast<tDriverVersionRequest*>(pData);
  strncpy(pRequest->pBuffer, g_versionTexts[kUmd].c_str(), pRequest->ulSize);
  return TRUE;
}

DWORD WINAPI SetEventItem(PVOID hEvent) {
  SetEvent(static_cast<HANDLE>(hEvent));
  return 0;
}
DWORD WINAPI WaitItem(PVOID hEvent) {
  WaitForSingleObject(static_cast<HANDLE>(hEvent), kLongWaitMs);
  return 0;
}

// ---------------------------------------------------------------------------
// The main role's globals over test blocks, with module 0 in its row and the
// global device created by its MainInit.
class DeviceMgr : public ::testing::Test {
 protected:
  void SetUp() override {
    role_.Install();
    if (HasFatalFailure()) return;
    MainRole::InstallDeviceManagerRow();
    g_pMain->DevMgrApi.DeviceDispatchEvent = RecordingDispatch;
    WndInitWorkItemList(g_pMain, &g_pMain->WorkItemList.List);
    EventTablesReset();
    ClearRecords();
    g_lastActivity.clear();
    for (auto& text : g_versionTexts) text.clear();

    ASSERT_TRUE(DeviceMgrMainInit(&g_pMain->DevMgrApi, 0, 0));
    global_ = DeviceAtPosition(g_pMainShare->GlobalDevicePos);
    ASSERT_NE(global_, nullptr);
  }

  void TearDown() override {
    WndCleanupWorkItemList(&g_pMain->WorkItemList.List);
    events_.clear();
    g_pMain->ModelTable = nullptr;
    g_pMain->ulModelCount = 0;
    role_.Remove();
  }

  FakeHWEvent& Event(QD_EVENT type) {
    events_.push_back(std::make_unique<FakeHWEvent>(global_, type));
    EXPECT_TRUE(events_.back()->entered);
    return *events_.back();
  }

  // A registration reaching module 0, as the event registration calls it
  // after the software event was added.
  FakeHWEvent& Registered(QD_EVENT type, std::initializer_list<QD_POSITION> clients) {
    FakeHWEvent& e = Event(type);
    for (QD_POSITION c : clients) e.Add(c);
    EXPECT_EQ(DeviceMgrRegisterEvent(global_, &e.hw, 0), QD_SUCCESS);
    return e;
  }

  // Runs every work item queued so far.
  void DrainWork() {
    HANDLE hDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(WndQueueWorkItem(&g_pMain->WorkItemList.List, SetEventItem, hDone));
    EXPECT_EQ(WaitForSingleObject(hDone, kLongWaitMs), WAIT_OBJECT_0);
    CloseHandle(hDone);
  }

  // A device of module `umd` with a model of its own, started (and so shown
  // unless hidden) once its parent is set.
  tDevice* AddDevice(ULONG type, QD_DEVICE_MODEL model, ULONG umd = UMD_XRPP, QD_DUID parent = QD_INVALID_DUID_VALUE,
                     DWORD startFlags = 0, ULONG infoSize = 16) {
    tDevice* pDevice = DeviceCreate(kLockTest, type, umd, ++ancestor_, 0, QD_USB, infoSize);
    EXPECT_NE(pDevice, nullptr);
    if (!pDevice) return nullptr;
    models_.push_back({});
    models_.back().Model = model;
    models_.back().sName = const_cast<char*>("Test device");
    EXPECT_TRUE(DeviceSetModel(umd, pDevice, &models_.back()));
    if (parent != QD_INVALID_DUID_VALUE) {
      EXPECT_TRUE(DeviceSetRelationship(umd, pDevice, parent, DEVICE_RELATION_PARENT));
    }
    DeviceStart(pDevice, startFlags, umd, nullptr, nullptr);
    ReleaseRemoveLock(umd, kLockTest, pDevice);
    return pDevice;
  }

  // Another module joining an existing device.
  void JoinDevice(tDevice* pDevice, ULONG umd, ULONG infoSize) {
    tDevice* pJoined = DeviceCreate(kLockTest, pDevice->DeviceType, umd, pDevice->AncestorInstance, 0, QD_USB,
                                    infoSize);
    ASSERT_EQ(pJoined, pDevice);
    DeviceStart(pDevice, 0, umd, nullptr, nullptr);
    ReleaseRemoveLock(umd, kLockTest, pDevice);
  }

  MainRole role_;
  std::vector<std::unique_ptr<FakeHWEvent>> events_;
  std::deque<tModelInfo> models_;
  DEVINST ancestor_ = 0x100;
  tDevice* global_ = nullptr;
};

// ---------------------------------------------------------------------------
// The global device.

TEST_F(DeviceMgr, MainInitCreatesTheHiddenGlobalDeviceStartedByModule0) {
  EXPECT_EQ(g_pMainShare->GlobalDUID, g_pMainShare->GlobalDevicePos);
  EXPECT_EQ(global_->DUID, g_pMainShare->GlobalDUID);
  EXPECT_EQ(global_->DeviceType, QD_DEVICETYPE_GLOBAL);
  EXPECT_EQ(global_->Model, 1u);
  EXPECT_STREQ(global_->sModelName, "DeviceManager");
  EXPECT_TRUE(global_->bCapsLoaded);
  EXPECT_EQ(global_->CapsList[QD_CAP_HIDE], 1u);
  EXPECT_EQ(global_->bStarted, 1);
  EXPECT_EQ(global_->bVisible, 0);
  EXPECT_EQ(global_->UMDcreated, 1u);
  EXPECT_EQ(global_->UMDstarted, 1u);
  EXPECT_EQ(global_->RemoveLock[UMD_DEVICE_MGR].lLock, 0) << "the creation lock is given back";
  const tDeviceManager& m = global_->devMgr;
  for (QD_HANDLE h : {m.DeviceEventArrival, m.DeviceEventRemoval, m.UnknownDeviceEvent, m.DeviceEventDump,
                      m.UserSessionEvent, m.EnumerationCompleteEvent, m.CursorSettingsChangeEvent})
    EXPECT_EQ(h, QD_INVALID_HANDLE_VALUE);
  EXPECT_EQ(m.ExclusiveClient, QD_INVALID_POS);
  EXPECT_EQ(m.ExclusiveFilter, 0u);

  // The requests that routing hands to module 0; any other function finds no
  // module and is refused as an invalid function.
  const std::vector<ULONG> functions = {0x0E, 0, 1, 6, 7, 0x0A, 0x0B, 0x1D};
  ASSERT_EQ(global_->ulFctCount, functions.size());
  for (ULONG i = 0; i < global_->ulFctCount; ++i) {
    EXPECT_EQ(global_->pFctList[i].ulCode, functions[i]);
    EXPECT_EQ(global_->pFctList[i].ulUMD, UMD_DEVICE_MGR);
  }
  const std::vector<ULONG> events = {0, 1, 7, 3, 5, 6, 8};
  ASSERT_EQ(global_->ulEvtCount, events.size());
  for (ULONG i = 0; i < global_->ulEvtCount; ++i) EXPECT_EQ(global_->pEvtList[i].ulCode, events[i]);

  // A second start-up keeps the one global device.
  const QD_DUID duid = g_pMainShare->GlobalDUID;
  EXPECT_TRUE(DeviceMgrMainInit(&g_pMain->DevMgrApi, 0, 0));
  EXPECT_EQ(g_pMainShare->GlobalDUID, duid);
  EXPECT_EQ(ListGetCount(&g_pMainShare->deviceList), 1u);
  EXPECT_TRUE(g_dispatched.empty()) << "the hidden global device is never reported";
}

TEST_F(DeviceMgr, RoutedRequestsReachModule0OrAreInvalidFunctions) {
  g_pMain->HwApi[UMD_XRPP].Control = FakeControl<UMD_XRPP>;
  g_versionTexts[UMD_XRPP] = "5.20.51";
  struct Case {
    ULONG function;
    ULONG dataSize;
    QD_STATUS status;
  } cases[] = {
      {QD_GET_DRIVER_VERSION, 32, QD_SUCCESS},
      {QD_GET_LAST_USED_DEVICE, 8, QD_SUCCESS},
      {QD_GET_BATTERY_STATUS, 12, QD_INVALID_FUNCTION},
      {QD_GET_MOUSE_DRIVER_TYPE, 12, QD_INVALID_FUNCTION},  // answered in the calling process
      {QD_HOT_WRITE, 48, QD_INVALID_FUNCTION},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.function);
    std::vector<BYTE> bytes(sizeof(tIoFctData) + c.dataSize);
    auto* pBlock = reinterpret_cast<tIoFctData*>(bytes.data());
    pBlock->ulDataSize = c.dataSize;
    memcpy(IoFctDataBytes(pBlock), &c.dataSize, sizeof c.dataSize);
    tIoFct entry = {};
    entry.DUID = global_->DUID;
    entry.ulFunction = c.function;
    entry.pIoFctData = pBlock;
    entry.ulIoFctDataSize = static_cast<ULONG>(bytes.size());
    EXPECT_EQ(MainProcessIoRequest(global_, &entry), c.status);
    if (c.function == QD_GET_DRIVER_VERSION) {
      EXPECT_STREQ(reinterpret_cast<const char*>(IoFctDataBytes(pBlock)) + DEVMGR_VERSION_TEXT_OFFSET, "5.20.51");
    }
  }
}

TEST_F(DeviceMgr, ControlAnswersOnlyConsoleCodesAndTheEnumeration) {
  g_pMain->lPendingRefresh = 5;
  struct Case {
    ULONG code;
    BOOL result;
  } cases[] = {{QD_API_GET_VERSION, FALSE}, {QD_API_RESUME, FALSE},  {QD_API_SUSPEND, FALSE},
               {QD_API_DISCONNECT, TRUE},   {QD_API_CONNECT, TRUE},  {QD_API_REMOVE_ALL, FALSE},
               {QD_API_ENUMERATE, TRUE},    {QD_API_DRIVER_VERSION, FALSE}, {99, FALSE}};
  for (const auto& c : cases) EXPECT_EQ(DeviceMgrControl(c.code, nullptr, 0, 0), c.result) << c.code;
  DrainWork();
  EXPECT_EQ(g_pMain->lPendingRefresh, 4) << "only the enumeration counts down";
  EXPECT_TRUE(DeviceMgrMainExit(0, 0));
}

TEST_F(DeviceMgr, UnknownFunctionsAreNotImplementedAndTheReturnedSizeStartsAtZero) {
  for (ULONG function : {QD_GET_BATTERY_STATUS, QD_GET_MOUSE_DRIVER_TYPE, QD_GET_TIME_STAMP, QD_GET_DEVICE_DUMP,
                         QD_GET_MOUSE_SPEED}) {
    ULONG ulReturned = 77;
    BYTE block[32] = {};
    EXPECT_EQ(DeviceMgrDeviceControl(global_, function, block, &ulReturned, 0, nullptr), QD_NOT_IMPLEMENTED)
        << std::hex << function;
    EXPECT_EQ(ulReturned, 0u);
  }
}

TEST_F(DeviceMgr, EventCompatibilityNeedsTheDeviceModule0AndTheEventType) {
  FakeHWEvent& e = Event(QD_EVENT_DEVICE_ARRIVAL);
  QD_EVENT_REGISTRATION reg = {};
  reg.EventType = QD_EVENT_DEVICE_ARRIVAL;
  EXPECT_TRUE(DeviceMgrEvaluateEventCompatibility(global_, &reg, &e.hw, 0));
  reg.EventType = QD_EVENT_DEVICE_REMOVAL;
  EXPECT_FALSE(DeviceMgrEvaluateEventCompatibility(global_, &reg, &e.hw, 0));
  reg.EventType = QD_EVENT_DEVICE_ARRIVAL;
  e.hw.EventUMDFlag = 1u << UMD_XRPP;
  EXPECT_FALSE(DeviceMgrEvaluateEventCompatibility(global_, &reg, &e.hw, 0));
  e.hw.EventUMDFlag = 1u;
  e.hw.DUID = global_->ThisPos + 1;
  EXPECT_FALSE(DeviceMgrEvaluateEventCompatibility(global_, &reg, &e.hw, 0));
}

TEST_F(DeviceMgr, IsEventValidTakesTheGlobalEventTypes) {
  QD_EVENT_REGISTRATION reg = {};
  for (ULONG type = 0; type <= 8; ++type) {
    reg.EventType = type;
    EXPECT_EQ(DeviceMgrIsEventValid(global_, &reg), QD_SUCCESS) << type;
  }
  for (ULONG type : {9u, 0x1000000u, 0x6000000u}) {
    reg.EventType = type;
    EXPECT_EQ(DeviceMgrIsEventValid(global_, &reg), QD_INTERNAL_ERROR) << type;
  }
}

TEST_F(DeviceMgr, RegistrationKeepsEachTypesHardwareEventUntilItsLastSoftwareEventGoes) {
  struct Case {
    QD_EVENT type;
    QD_HANDLE tDeviceManager::*field;
  } cases[] = {
      {QD_EVENT_DEVICE_ARRIVAL, &tDeviceManager::DeviceEventArrival},
      {QD_EVENT_DEVICE_REMOVAL, &tDeviceManager::DeviceEventRemoval},
      {QD_EVENT_UNKNOWN_DEVICE, &tDeviceManager::UnknownDeviceEvent},
      {QD_EVENT_USER_SESSION, &tDeviceManager::UserSessionEvent},
      {QD_EVENT_ENUMERATION_COMPLETE, &tDeviceManager::EnumerationCompleteEvent},
      {QD_EVENT_DEVICE_DUMP, &tDeviceManager::DeviceEventDump},
      {QD_EVENT_CURSOR_SETT_CHANGED, &tDeviceManager::CursorSettingsChangeEvent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    FakeHWEvent& first = Registered(c.type, {kClientA, kClientB});
    EXPECT_EQ(global_->devMgr.*c.field, first.hw.hHWEvent);
    // A second hardware event of the same type is a fault; the first stays.
    Registered(c.type, {kClientC});
    EXPECT_EQ(global_->devMgr.*c.field, first.hw.hHWEvent);

    first.Remove(kClientA);
    first.Remove(kClientB);
    EXPECT_EQ(DeviceMgrUnregisterEvent(global_, &first.hw, 0), QD_SUCCESS);
    EXPECT_EQ(global_->devMgr.*c.field, QD_INVALID_HANDLE_VALUE);
  }
  FakeHWEvent& other = Event(QD_EVENT_READ_COMPLETE);
  EXPECT_EQ(DeviceMgrRegisterEvent(global_, &other.hw, 0), QD_SUCCESS);
  EXPECT_EQ(DeviceMgrUnregisterEvent(global_, &other.hw, 0), QD_INTERNAL_ERROR);
  EXPECT_EQ(DeviceMgrRegisterEvent(global_, nullptr, 0), QD_INTERNAL_ERROR);
  EXPECT_EQ(DeviceMgrUnregisterEvent(global_, nullptr, 0), QD_INTERNAL_ERROR);
}

// ---------------------------------------------------------------------------
// Filters and event matching.

TEST_F(DeviceMgr, DeviceFilterMatchesAllATypeOrAModelAlsoThroughTheParents) {
  tDevice* pMouse = AddDevice(QD_DEVICETYPE_MOUSE, 0x01000005);
  tDevice* pKeyboard = AddDevice(QD_DEVICETYPE_KEYBOARD, 0x02000003);
  tDevice* pReceiver = AddDevice(QD_DEVICETYPE_RECEIVER, 0x03000001);
  tDevice* pChild = AddDevice(QD_DEVICETYPE_MOUSE, 0x01000007, UMD_XRPP, pReceiver->DUID);
  struct Case {
    ULONG filter;
    bool mouse, keyboard, receiver, child;
  } cases[] = {
      {0, true, true, true, true},
      {0x01000000, true, false, false, true},
      {0x01000005, true, false, false, false},
      {0x01000007, false, false, false, true},
      {0x03000000, false, false, true, true},  // the child through its parent
      {0x03000001, false, false, true, true},
      {0x02000003, false, true, false, false},
      {0x02000004, false, false, false, false},
      {0x04000000, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.filter);
    EXPECT_EQ(IsDeviceMatchingExclusiveFilter(pMouse->DUID, c.filter), c.mouse);
    EXPECT_EQ(IsDeviceMatchingExclusiveFilter(pKeyboard->DUID, c.filter), c.keyboard);
    EXPECT_EQ(IsDeviceMatchingExclusiveFilter(pReceiver->DUID, c.filter), c.receiver);
    EXPECT_EQ(IsDeviceMatchingExclusiveFilter(pChild->DUID, c.filter), c.child);
  }
  EXPECT_FALSE(IsDeviceMatchingExclusiveFilter(0x12345, 0)) << "no device";
}

TEST_F(DeviceMgr, CompareEventRestrictsDeliveryToATargetClient) {
  tDevice* pMouse = AddDevice(QD_DEVICETYPE_MOUSE, 0x01000005);
  const ULONGLONG mouse = pMouse->DUID;
  const ULONG kMice = 0x01000000, kKeyboards = 0x02000000;
  struct Case {
    QD_EVENT type;
    ULONG swParam;
    ULONGLONG eventParam;
    QD_POSITION target;  // pExtra, 0 for none
    ULONG expected;
  } cases[] = {
      {QD_EVENT_DEVICE_ARRIVAL, 0, mouse, 0, 2},
      {QD_EVENT_DEVICE_ARRIVAL, kMice, mouse, kClientA, 2},
      {QD_EVENT_DEVICE_ARRIVAL, kMice, mouse, kClientB, 1},  // matched, not for this client
      {QD_EVENT_DEVICE_ARRIVAL, kKeyboards, mouse, 0, 0},
      {QD_EVENT_DEVICE_REMOVAL, 0, mouse, 0, 2},
      {QD_EVENT_DEVICE_REMOVAL, 0, mouse, kClientB, 2},  // removed on behalf of B
      {QD_EVENT_DEVICE_REMOVAL, 0, mouse, kClientA, 0},
      {QD_EVENT_READ_COMPLETE, 0x6, 0x4, 0, 2},
      {QD_EVENT_READ_COMPLETE, 0x6, 0x9, 0, 0},
      {QD_EVENT_UNKNOWN_DEVICE, 0, 0x01234567, 0, 2},
      {QD_EVENT_UNKNOWN_DEVICE, 0, 0x01234567, kClientB, 0},
      {QD_EVENT_UNKNOWN_DEVICE, 0x01004567, 0x01004567, kClientA, 2},
      {QD_EVENT_UNKNOWN_DEVICE, 0x01004567, 0x01004568, 0, 0},
      {QD_EVENT_UNKNOWN_DEVICE, 0x01000000, 0x01FF0000, 0, 2},  // by top byte
      {QD_EVENT_UNKNOWN_DEVICE, 0x01000000, 0x02000001, 0, 0},
      {QD_EVENT_HOT_STATUS, 0, 5, 0, 2},
      {QD_EVENT_HOT_STATUS, 0, 5, kClientB, 1},
      {QD_EVENT_USER_SESSION, 0, 3, kClientB, 2},
      {QD_EVENT_CURSOR_SETT_CHANGED, 0, 1, 0, 2},
      {QD_EVENT_ENUMERATION_COMPLETE, 0, 0, 0, 2},
      {QD_EVENT_ENUMERATION_COMPLETE, 0, 0, kClientA, 2},
      {QD_EVENT_ENUMERATION_COMPLETE, 0, 0, kClientB, 0},
      {QD_EVENT_DEVICE_DUMP, 0, 0, 0, 2},
      {QD_EVENT_DEVICE_DUMP, 0, kClientA, 0, 2},  // the dump's target is its parameter
      {QD_EVENT_DEVICE_DUMP, 0, kClientB, 0, 0},
      {9, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    tSWEvent sw = {};
    sw.EventType = c.type;
    sw.Param = c.swParam;
    sw.Client = kClientA;
    EXPECT_EQ(DeviceMgrCompareEvent(global_, &sw, c.eventParam, Target(c.target)), c.expected)
        << "type " << c.type << " param 0x" << std::hex << c.swParam << " event 0x" << c.eventParam << " target 0x"
        << c.target;
  }
}

// ---------------------------------------------------------------------------
// Arrivals and removals.

TEST_F(DeviceMgr, DevicesBecomingVisibleOrGoingAreReportedToTheRegistrants) {
  Registered(QD_EVENT_DEVICE_ARRIVAL, {kClientA, kClientB});
  Registered(QD_EVENT_DEVICE_REMOVAL, {kClientA});
  tDevice* pMouse = AddDevice(QD_DEVICETYPE_MOUSE, 0x01000005);
  AddDevice(QD_DEVICETYPE_KEYBOARD, 0x02000003, UMD_XRPP, QD_INVALID_DUID_VALUE, DEVICE_START_HIDDEN);
  const QD_DUID mouse = pMouse->DUID;
  EXPECT_EQ(ParamsTo(kClientA, QD_EVENT_DEVICE_ARRIVAL), std::vector<ULONGLONG>{mouse});
  EXPECT_EQ(ParamsTo(kClientB, QD_EVENT_DEVICE_ARRIVAL), std::vector<ULONGLONG>{mouse});

  tDevice* pLocked = DeviceGetAndLock(UMD_XRPP, kLockTest, mouse);
  ASSERT_EQ(pLocked, pMouse);
  EXPECT_TRUE(DeviceRemove(kLockTest, UMD_XRPP, pLocked, 0));
  EXPECT_EQ(ParamsTo(kClientA, QD_EVENT_DEVICE_REMOVAL), std::vector<ULONGLONG>{mouse});
  EXPECT_TRUE(ParamsTo(kClientB, QD_EVENT_DEVICE_REMOVAL).empty());
}

TEST_F(DeviceMgr, WhileDisconnectedArrivalsAndRemovalsAreHeldBack) {
  Registered(QD_EVENT_DEVICE_ARRIVAL, {kClientA});
  Registered(QD_EVENT_DEVICE_REMOVAL, {kClientA});
  g_pMain->dwSessionState = SESSION_DISCONNECTED | SESSION_LOCKED;
  const QD_DUID x = 0x1000, y = 0x2000, z = 0x3000;
  EXPECT_TRUE(DeviceMgrDispatchDeviceEvent(x, TRUE));
  EXPECT_TRUE(DeviceMgrDispatchDeviceEvent(y, TRUE));
  EXPECT_TRUE(DeviceMgrDispatchDeviceEvent(x, TRUE));   // already held
  EXPECT_TRUE(DeviceMgrDispatchDeviceEvent(y, FALSE));  // cancels y's arrival
  EXPECT_TRUE(DeviceMgrDispatchDeviceEvent(z, FALSE));
  EXPECT_TRUE(g_dispatched.empty());
  EXPECT_EQ(g_pMain->SuspendedArrivals[0], x);
  EXPECT_EQ(g_pMain->SuspendedArrivals[1], 0u);
  EXPECT_EQ(g_pMain->SuspendedRemovals[0], z);
  EXPECT_EQ(g_pMain->SuspendedRemovals[1], 0u);

  // A later copy behind the first free slot goes: the arrival is held once.
  g_pMain->SuspendedArrivals[1] = x;
  g_pMain->SuspendedArrivals[0] = 0;
  EXPECT_TRUE(DeviceMgrDispatchDeviceEvent(x, TRUE));
  EXPECT_EQ(g_pMain->SuspendedArrivals[0], x);
  EXPECT_EQ(g_pMain->SuspendedArrivals[1], 0u);

  // Full lists lose what comes next.
  for (ULONG i = 0; i < QD_SUSPENDED_LIST_SIZE; ++i) {
    g_pMain->SuspendedArrivals[i] = 0x10000 + i * 8;
    g_pMain->SuspendedRemovals[i] = 0x20000 + i * 8;
  }
  EXPECT_TRUE(DeviceMgrDispatchDeviceEvent(0x30000, TRUE));
  EXPECT_TRUE(DeviceMgrDispatchDeviceEvent(0x30008, FALSE));
  for (ULONG i = 0; i < QD_SUSPENDED_LIST_SIZE; ++i) {
    EXPECT_EQ(g_pMain->SuspendedArrivals[i], 0x10000 + i * 8);
    EXPECT_EQ(g_pMain->SuspendedRemovals[i], 0x20000 + i * 8);
  }
  EXPECT_TRUE(g_dispatched.empty());

  // Connected again: reported at once.
  ZeroMemory(g_pMain->SuspendedArrivals, sizeof g_pMain->SuspendedArrivals);
  ZeroMemory(g_pMain->SuspendedRemovals, sizeof g_pMain->SuspendedRemovals);
  g_pMain->dwSessionState = 0;
  tDevice* pMouse = AddDevice(QD_DEVICETYPE_MOUSE, 0x01000005);
  EXPECT_EQ(ParamsTo(kClientA, QD_EVENT_DEVICE_ARRIVAL), std::vector<ULONGLONG>{pMouse->DUID});
  EXPECT_EQ(g_pMain->SuspendedArrivals[0], 0u);
}

TEST_F(DeviceMgr, WithoutTheSessionMutexNothingIsReported) {
  Registered(QD_EVENT_DEVICE_ARRIVAL, {kClientA});
  CloseHandle(g_pMain->hGlobalSessionMutex);
  g_pMain->hGlobalSessionMutex = nullptr;
  EXPECT_TRUE(DeviceMgrDispatchDeviceEvent(0x1000, TRUE));
  EXPECT_TRUE(g_dispatched.empty());
  g_pMain->hGlobalSessionMutex = CreateMutexA(nullptr, FALSE, nullptr);
}

TEST_F(DeviceMgr, DispatchEventGoesToTheTypesRegistrantsOrNowhere) {
  EXPECT_EQ(DeviceMgrDispatchEvent(QD_EVENT_USER_SESSION, 1, nullptr, 0), 0u) << "nobody registered";
  EXPECT_TRUE(g_dispatched.empty());
  Registered(QD_EVENT_USER_SESSION, {kClientA, kClientB});
  EXPECT_EQ(DeviceMgrDispatchEvent(QD_EVENT_USER_SESSION, 4, nullptr, 0), 2u);
  EXPECT_EQ(ParamsTo(kClientA, QD_EVENT_USER_SESSION), std::vector<ULONGLONG>{4});
  EXPECT_EQ(ParamsTo(kClientB, QD_EVENT_USER_SESSION), std::vector<ULONGLONG>{4});
  EXPECT_EQ(DeviceMgrDispatchEvent(QD_EVENT_READ_COMPLETE, 1, nullptr, 0), 0u) << "not a global device event";

  // Without the dispatcher bound nothing is delivered.
  g_pMain->DevMgrApi.DeviceDispatchEvent = nullptr;
  ClearRecords();
  EXPECT_EQ(DeviceMgrDispatchEvent(QD_EVENT_USER_SESSION, 4, nullptr, 0), 0u);
  g_pMain->DevMgrApi.DeviceDispatchEvent = RecordingDispatch;

  // Without the global device nothing is dispatched.
  g_pMainShare->GlobalDUID = 0x12345;
  EXPECT_EQ(DeviceMgrDispatchEvent(QD_EVENT_USER_SESSION, 4, nullptr, 0), 0u);
  EXPECT_TRUE(g_dispatched.empty());
  g_pMainShare->GlobalDUID = global_->DUID;
}

// The device tree of the replay tests, made so that a child comes before its
// parent in the device list: mouse, keyboard, receiver with its mouse, and a
// hidden receiver whose mouse is not listed either.
struct Tree {
  QD_DUID child, mouse, keyboard, receiver, hidden, hiddenChild;
};

class DeviceMgrTree : public DeviceMgr {
 protected:
  void MakeTree() {
    tDevice* pChild = DeviceCreate(kLockTest, QD_DEVICETYPE_MOUSE, UMD_XRPP, ++ancestor_, 0, QD_USB, 16);
    ASSERT_NE(pChild, nullptr);
    t.child = pChild->DUID;
    t.mouse = AddDevice(QD_DEVICETYPE_MOUSE, 0x01000005)->DUID;
    t.keyboard = AddDevice(QD_DEVICETYPE_KEYBOARD, 0x02000003)->DUID;
    t.receiver = AddDevice(QD_DEVICETYPE_RECEIVER, 0x03000001)->DUID;
    models_.push_back({});
    models_.back().Model = 0x01000007;
    ASSERT_TRUE(DeviceSetModel(UMD_XRPP, pChild, &models_.back()));
    ASSERT_TRUE(DeviceSetRelationship(UMD_XRPP, pChild, t.receiver, DEVICE_RELATION_PARENT));
    DeviceStart(pChild, 0, UMD_XRPP, nullptr, nullptr);
    ReleaseRemoveLock(UMD_XRPP, kLockTest, pChild);
    t.hidden = AddDevice(QD_DEVICETYPE_RECEIVER, 0x03000002, UMD_XRPP, QD_INVALID_DUID_VALUE, DEVICE_START_HIDDEN)->DUID;
    t.hiddenChild = AddDevice(QD_DEVICETYPE_MOUSE, 0x01000009, UMD_XRPP, t.hidden)->DUID;
    g_pMain->UnknownDevices[0] = 0x01004242;
    g_pMain->UnknownDevices[1] = 0x02004343;
    g_pMain->ulUnknownDeviceCount = 2;
  }
  std::vector<ULONGLONG> VisibleInTreeOrder() const { return {t.mouse, t.keyboard, t.receiver, t.child}; }

  void RegisterAllGlobalEvents(std::initializer_list<QD_POSITION> clients) {
    for (QD_EVENT type : {QD_EVENT_DEVICE_ARRIVAL, QD_EVENT_DEVICE_REMOVAL, QD_EVENT_UNKNOWN_DEVICE,
                          QD_EVENT_ENUMERATION_COMPLETE, QD_EVENT_DEVICE_DUMP})
      Registered(type, clients);
  }

  // A replay request as the asking client's process sends it: the pre-handler
  // puts the client's position into the request.
  QD_STATUS AskForArrivals(QD_POSITION client, bool drain = true) {
    tClientShare share = {};
    share.ThisPos = client;
    tClientShare* pSaved = g_pClientShare;
    g_pClientShare = &share;
    void* pData = nullptr;
    ULONG ulSize = 0;
    QD_STATUS status = DeviceMgrPreDeviceControl(global_, QD_FAKE_DEVICE_ARRIVAL, &pData, &ulSize);
    g_pClientShare = pSaved;
    EXPECT_EQ(status, QD_MORE_PROCESSING_REQUIRED);
    EXPECT_EQ(ulSize, 8u);
    if (pData == nullptr) return QD_INTERNAL_ERROR;
    EXPECT_EQ(static_cast<tDevMgrFakeArrival*>(pData)->ClientPos, client);
    ULONG ulReturned = 1;
    status = DeviceMgrDeviceControl(global_, QD_FAKE_DEVICE_ARRIVAL, pData, &ulReturned, 0, nullptr);
    EXPECT_EQ(ulReturned, 0u);
    DeviceMgrPostDeviceControl(global_, QD_FAKE_DEVICE_ARRIVAL, &pData, &status);
    EXPECT_EQ(pData, nullptr);
    if (drain) DrainWork();
    return status;
  }

  Tree t = {};
};

TEST_F(DeviceMgrTree, ReplayGivesTheAskingClientAloneThePresentDevicesParentsFirst) {
  MakeTree();
  RegisterAllGlobalEvents({kClientA, kClientB});
  g_pMain->lPendingRefresh = 0;  // the first enumeration is over
  ClearRecords();

  EXPECT_EQ(AskForArrivals(kClientA), QD_SUCCESS);
  EXPECT_EQ(ParamsTo(kClientA, QD_EVENT_DEVICE_ARRIVAL), VisibleInTreeOrder());
  EXPECT_EQ(ParamsTo(kClientA, QD_EVENT_UNKNOWN_DEVICE), (std::vector<ULONGLONG>{0x01004242, 0x02004343}));
  EXPECT_EQ(ParamsTo(kClientA, QD_EVENT_ENUMERATION_COMPLETE), std::vector<ULONGLONG>{0});
  EXPECT_TRUE(DeliveredTo(kClientB, QD_EVENT_DEVICE_ARRIVAL).empty());
  EXPECT_TRUE(DeliveredTo(kClientB, QD_EVENT_UNKNOWN_DEVICE).empty());
  EXPECT_TRUE(DeliveredTo(kClientB, QD_EVENT_ENUMERATION_COMPLETE).empty());
  EXPECT_TRUE(DeliveredTo(kClientA, QD_EVENT_DEVICE_REMOVAL).empty());
  EXPECT_FALSE(DeliveredTo(kClientA, QD_EVENT_DEVICE_DUMP).empty());
  EXPECT_TRUE(DeliveredTo(kClientB, QD_EVENT_DEVICE_DUMP).empty());
  // The dump names its target in its parameter; its extra data is a record.
  for (const Dispatched& d : g_dispatched)
    EXPECT_EQ(d.type == QD_EVENT_DEVICE_DUMP ? d.param : d.target, kClientA);
}

TEST_F(DeviceMgrTree, ReplayBeforeTheFirstEnumerationEndsReportsNoEnd) {
  MakeTree();
  RegisterAllGlobalEvents({kClientA});
  g_pMain->lPendingRefresh = 2;
  ClearRecords();
  EXPECT_EQ(AskForArrivals(kClientA), QD_SUCCESS);
  EXPECT_EQ(ParamsTo(kClientA, QD_EVENT_DEVICE_ARRIVAL), VisibleInTreeOrder());
  EXPECT_TRUE(DeliveredTo(kClientA, QD_EVENT_ENUMERATION_COMPLETE).empty());
}

// The last module reports its enumeration while a replay waits to run: the
// client hears of its devices, then of one dump and one end.
TEST_F(DeviceMgrTree, TheFirstEnumerationsEndWithAReplayWaitingGivesOneDumpAfterTheDevices) {
  MakeTree();
  RegisterAllGlobalEvents({kClientA});
  g_pMain->lPendingRefresh = 1;
  ClearRecords();
  HANDLE hGo = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(WndQueueWorkItem(&g_pMain->WorkItemList.List, WaitItem, hGo));  // holds the work-item list
  EXPECT_EQ(AskForArrivals(kClientA, false), QD_SUCCESS);
  DevMgrSignalRefreshComplete();
  SetEvent(hGo);
  DrainWork();
  CloseHandle(hGo);

  std::vector<QD_EVENT> order;
  for (const Delivery& d : g_delivered)
    if (d.client == kClientA && (order.empty() || order.back() != d.type)) order.push_back(d.type);
  EXPECT_EQ(order, (std::vector<QD_EVENT>{QD_EVENT_DEVICE_ARRIVAL, QD_EVENT_UNKNOWN_DEVICE, QD_EVENT_DEVICE_DUMP,
                                          QD_EVENT_ENUMERATION_COMPLETE}));
  size_t dumpTargets = 0;
  for (const Dispatched& d : g_dispatched) dumpTargets += d.type == QD_EVENT_DEVICE_DUMP && d.param != 0 ? 1 : 0;
  EXPECT_EQ(dumpTargets, 0u) << "the end's own dump, to every registrant";
}

TEST_F(DeviceMgrTree, EnumerationCompleteComesOnceWhenEveryStartedModuleHasReported) {
  MakeTree();
  RegisterAllGlobalEvents({kClientA, kClientB});
  struct Case {
    LONG modules;  // started modules, module 0 included
    int signals;
    size_t expected;
  } cases[] = {{1, 1, 1}, {1, 3, 1}, {3, 2, 0}, {3, 3, 1}, {3, 6, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.modules << " modules, " << c.signals << " signals");
    ClearRecords();
    g_pMain->lPendingRefresh = c.modules;
    // Module 0 reports at once when told to enumerate; the others later.
    EXPECT_TRUE(DeviceMgrControl(QD_API_ENUMERATE, nullptr, 0, 0));
    for (int i = 1; i < c.signals; ++i) DevMgrSignalRefreshComplete();
    DrainWork();
    EXPECT_EQ(DeliveredTo(kClientA, QD_EVENT_ENUMERATION_COMPLETE).size(), c.expected);
    EXPECT_EQ(DeliveredTo(kClientB, QD_EVENT_ENUMERATION_COMPLETE).size(), c.expected);
    EXPECT_TRUE(DeliveredTo(kClientA, QD_EVENT_DEVICE_ARRIVAL).empty()) << "no device is reported again";
  }
}

TEST_F(DeviceMgrTree, ExclusiveArrivalMakesItsDevicesLookRemovedToEveryOtherClient) {
  MakeTree();
  FakeHWEvent& arrival = Registered(QD_EVENT_DEVICE_ARRIVAL, {kClientA});
  Registered(QD_EVENT_DEVICE_REMOVAL, {kClientA, kClientB, kClientC});
  ClearRecords();

  // B registers exclusively for all mice.
  arrival.Add(kClientB, 0x01000000, QD_EVENT_FLAG_ENABLED | QD_EVENT_FLAG_EXCLUSIVE);
  EXPECT_EQ(DeviceMgrRegisterEvent(global_, &arrival.hw, 0), QD_SUCCESS);
  EXPECT_EQ(global_->devMgr.ExclusiveClient, kClientB);
  EXPECT_EQ(global_->devMgr.ExclusiveFilter, 0x01000000u);
  DrainWork();
  // Descendants before their parents, every removal registrant but B.
  const std::vector<ULONGLONG> removedMice = {t.child, t.mouse};
  EXPECT_EQ(ParamsTo(kClientA, QD_EVENT_DEVICE_REMOVAL), removedMice);
  EXPECT_EQ(ParamsTo(kClientC, QD_EVENT_DEVICE_REMOVAL), removedMice);
  EXPECT_TRUE(DeliveredTo(kClientB, QD_EVENT_DEVICE_REMOVAL).empty());

  // C asking for the same exclusivity does not take it from B.
  ClearRecords();
  arrival.Add(kClientC, 0x02000000, QD_EVENT_FLAG_ENABLED | QD_EVENT_FLAG_EXCLUSIVE);
  EXPECT_EQ(DeviceMgrRegisterEvent(global_, &arrival.hw, 0), QD_SUCCESS);
  EXPECT_EQ(global_->devMgr.ExclusiveClient, kClientB);
  EXPECT_EQ(global_->devMgr.ExclusiveFilter, 0x01000000u);
  DrainWork();
  EXPECT_EQ(DeliveryCount(), 0u);
  arrival.Remove(kClientC);

  // B gives its registration up: everybody hears again of every device.
  arrival.Remove(kClientB);
  EXPECT_EQ(DeviceMgrRegisterEvent(global_, &arrival.hw, 0), QD_SUCCESS);
  EXPECT_EQ(global_->devMgr.ExclusiveClient, QD_INVALID_POS);
  EXPECT_EQ(global_->devMgr.ExclusiveFilter, 0u);
  DrainWork();
  EXPECT_EQ(ParamsTo(kClientA, QD_EVENT_DEVICE_ARRIVAL), VisibleInTreeOrder());
  for (const Dispatched& d : g_dispatched) EXPECT_EQ(d.target, 0u) << "for every registrant";
}

TEST_F(DeviceMgrTree, TheLastArrivalRegistrationGoingEndsTheExclusivity) {
  MakeTree();
  FakeHWEvent& arrival = Event(QD_EVENT_DEVICE_ARRIVAL);
  arrival.Add(kClientB, 0x03000000, QD_EVENT_FLAG_ENABLED | QD_EVENT_FLAG_EXCLUSIVE);
  Registered(QD_EVENT_DEVICE_REMOVAL, {kClientA});
  ClearRecords();
  EXPECT_EQ(DeviceMgrRegisterEvent(global_, &arrival.hw, 0), QD_SUCCESS);
  DrainWork();
  EXPECT_EQ(ParamsTo(kClientA, QD_EVENT_DEVICE_REMOVAL), (std::vector<ULONGLONG>{t.child, t.receiver}));

  ClearRecords();
  arrival.Remove(kClientB);
  EXPECT_EQ(DeviceMgrUnregisterEvent(global_, &arrival.hw, 0), QD_SUCCESS);
  EXPECT_EQ(global_->devMgr.ExclusiveClient, QD_INVALID_POS);
  EXPECT_EQ(global_->devMgr.DeviceEventArrival, QD_INVALID_HANDLE_VALUE);
  DrainWork();
  EXPECT_EQ(DeliveryCount(), 0u) << "nobody is left to hear of the arrivals";
}

TEST_F(DeviceMgrTree, ExclusiveRemovalThatRunsAfterTheExclusivityEndedRemovesNothing) {
  MakeTree();
  Registered(QD_EVENT_DEVICE_REMOVAL, {kClientA});
  ClearRecords();
  DeviceMgrExclusiveRemovalThread(Target(kClientB));
  EXPECT_TRUE(g_dispatched.empty());
}

// ---------------------------------------------------------------------------
// The global device's functions.

TEST_F(DeviceMgr, DriverVersionJoinsTheModulesTextsWhileTheyFit) {
  g_pMain->HwApi[UMD_XRPP].Control = FakeControl<UMD_XRPP>;
  g_pMain->HwApi[UMD_HIDFILT_MOUSE].Control = FakeControl<UMD_HIDFILT_MOUSE>;
  g_pMain->HwApi[UMD_MOUFILT].Control = FakeControl<UMD_MOUFILT>;  // answers nothing
  g_versionTexts[UMD_XRPP] = "5.20.51";
  g_versionTexts[UMD_HIDFILT_MOUSE] = " HID 5.20.51";

  struct Block {
    ULONG ulSize;
    char sText[60];
  };
  struct Case {
    ULONG blockSize;
    QD_STATUS status;
    const char* text;
    ULONG counted;   // in the size word afterwards
    ULONG returned;
  } cases[] = {
      {64, QD_SUCCESS, "5.20.51 HID 5.20.51", 8 + 13, 29},
      {4 + 21, QD_SUCCESS, "5.20.51 HID 5.20.51", 21, 25},  // exactly fits, the returned size kept to the block
      {4 + 20, QD_INVALID_PARAMETER, "5.20.51", 8, 16},
      {12, QD_INVALID_PARAMETER, "5.20.51", 8, 12},
      {8, QD_INVALID_PARAMETER, "", 0, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blockSize);
    Block block;
    memset(&block, 'x', sizeof block);
    block.ulSize = c.blockSize;
    ULONG ulReturned = 0;
    EXPECT_EQ(DeviceMgrDeviceControl(global_, QD_GET_DRIVER_VERSION, &block, &ulReturned, 0, nullptr), c.status);
    EXPECT_STREQ(block.sText, c.text);
    EXPECT_EQ(block.ulSize, c.counted);
    EXPECT_EQ(ulReturned, c.returned);
    // Nothing is written past the block.
    if (c.blockSize < sizeof block) {
      EXPECT_EQ(reinterpret_cast<const char*>(&block)[c.blockSize], 'x');
    }
  }
}

TEST_F(DeviceMgr, DriverVersionWithoutModuleTextsIsEmpty) {
  struct {
    ULONG ulSize;
    char sText[28];
  } block = {32, "stale"};
  ULONG ulReturned = 0;
  EXPECT_EQ(DeviceMgrDeviceControl(global_, QD_GET_DRIVER_VERSION, &block, &ulReturned, 0, nullptr), QD_SUCCESS);
  EXPECT_STREQ(block.sText, "");
  EXPECT_EQ(block.ulSize, 0u);
  EXPECT_EQ(ulReturned, 8u);
}

TEST_F(DeviceMgr, LastUsedDeviceIsTheLatestActivityThatAModuleReports) {
  g_pMain->HwApi[UMD_XRPP].DeviceControl = FakeDeviceControl<UMD_XRPP>;
  g_pMain->HwApi[UMD_HIDFILT_MOUSE].DeviceControl = FakeDeviceControl<UMD_HIDFILT_MOUSE>;
  tDevMgrLastUsed block = {0};
  ULONG ulReturned = 0;
  EXPECT_EQ(DeviceMgrDeviceControl(global_, QD_GET_LAST_USED_DEVICE, &block, &ulReturned, 0, nullptr), QD_SUCCESS);
  EXPECT_EQ(block.DUID, QD_INVALID_DUID_VALUE) << "no device reports activity";
  EXPECT_EQ(ulReturned, 8u);

  tDevice* pOld = AddDevice(QD_DEVICETYPE_MOUSE, 0x01000005, UMD_XRPP);
  tDevice* pBoth = AddDevice(QD_DEVICETYPE_KEYBOARD, 0x02000003, UMD_XRPP);
  JoinDevice(pBoth, UMD_HIDFILT_MOUSE, 32);
  tDevice* pNoBlock = AddDevice(QD_DEVICETYPE_MOUSE, 0x01000006, UMD_XRPP, QD_INVALID_DUID_VALUE, 0, 0);
  tDevice* pNoEntry = AddDevice(QD_DEVICETYPE_MOUSE, 0x01000008, UMD_USBFILT);
  g_lastActivity[{UMD_XRPP, pOld->DUID}] = 100;
  g_lastActivity[{UMD_XRPP, pBoth->DUID}] = 200;
  g_lastActivity[{UMD_HIDFILT_MOUSE, pBoth->DUID}] = 300;
  g_lastActivity[{UMD_XRPP, pNoBlock->DUID}] = 900;    // without a private block the module is not asked
  g_lastActivity[{UMD_USBFILT, pNoEntry->DUID}] = 900;  // nor without its DeviceControl entry
  EXPECT_EQ(DeviceMgrDeviceControl(global_, QD_GET_LAST_USED_DEVICE, &block, &ulReturned, 0, nullptr), QD_SUCCESS);
  EXPECT_EQ(block.DUID, pBoth->DUID);

  g_lastActivity[{UMD_XRPP, pOld->DUID}] = 301;
  EXPECT_EQ(DeviceMgrDeviceControl(global_, QD_GET_LAST_USED_DEVICE, &block, &ulReturned, 0, nullptr), QD_SUCCESS);
  EXPECT_EQ(block.DUID, pOld->DUID);
}

TEST_F(DeviceMgr, FeatureCachePathOfAKnownModel) {
  const std::string longPath(300, 'p');
  tModelInfo models[3] = {};
  models[0].Model = 0x01000005;
  models[0].sFeatureCachePath = const_cast<char*>("C:\\Cache\\m5.ftc");
  models[1].Model = 0x01000006;  // no cache
  models[2].Model = 0x01000007;
  models[2].sFeatureCachePath = const_cast<char*>(longPath.c_str());
  g_pMain->ModelTable = models;
  g_pMain->ulModelCount = 3;
  struct Case {
    QD_DEVICE_MODEL model;
    QD_STATUS status;
    std::string path;
    ULONG returned;
  } cases[] = {
      {0x01000005, QD_SUCCESS, "C:\\Cache\\m5.ftc", 268},
      {0x01000006, QD_DEVICE_NOT_CAPABLE, "", 0},
      {0x01000099, QD_INVALID_PARAMETER, "", 0},
      {0x01000007, QD_SUCCESS, std::string(259, 'p'), 268},  // cut, and terminated
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.model);
    tDevMgrFeatureCachePath block = {sizeof block, c.model, {}};
    ULONG ulReturned = 5;
    EXPECT_EQ(DeviceMgrDeviceControl(global_, QD_GET_FEATURE_CACHE_PATH, &block, &ulReturned, 0, nullptr), c.status);
    EXPECT_EQ(std::string(block.sPath), c.path);
    EXPECT_EQ(ulReturned, c.returned);
  }
}

TEST_F(DeviceMgr, MouseDriverTypeIsSetInMainAndReadInTheCallingProcess) {
  RegValueGuard driverType(HKEY_CURRENT_USER, L"SOFTWARE\\Tarvello\\ZEPH", L"DriverType");
  ULONG record[3] = {12, 2, 0};
  ULONG ulReturned = 0;
  EXPECT_EQ(DeviceMgrDeviceControl(global_, QD_SET_MOUSE_DRIVER_TYPE, record, &ulReturned, 0, nullptr), QD_SUCCESS);
  EXPECT_EQ(g_pMainShare->ulDriverType, 2u);
  ULONG stored = 0;
  ASSERT_TRUE(WndGetDriverType(&stored, nullptr));
  EXPECT_EQ(stored, 2u);

  ULONG bad[3] = {12, 4, 0};
  EXPECT_EQ(DeviceMgrDeviceControl(global_, QD_SET_MOUSE_DRIVER_TYPE, bad, &ulReturned, 0, nullptr),
            QD_INVALID_PARAMETER);
  EXPECT_EQ(g_pMainShare->ulDriverType, 2u);

  // The getter never leaves the calling process: the pre-handler answers it.
  ULONG answer[3] = {12, 99, 0};
  void* pData = answer;
  ULONG ulSize = 0;
  EXPECT_EQ(DeviceMgrPreDeviceControl(global_, QD_GET_MOUSE_DRIVER_TYPE, &pData, &ulSize), QD_SUCCESS);
  EXPECT_EQ(answer[1], 2u);
  EXPECT_EQ(ulSize, 12u);
  EXPECT_EQ(pData, answer);

  // Other functions go on to the main process untouched.
  ULONG ulOther = 32;
  EXPECT_EQ(DeviceMgrPreDeviceControl(global_, QD_SEND_INPUT, &pData, &ulOther), QD_MORE_PROCESSING_REQUIRED);
  EXPECT_EQ(pData, answer);
  EXPECT_EQ(ulOther, 32u);
}

// ---------------------------------------------------------------------------
// Synthesised input.

TEST(DeviceMgrInput, BlocksBecomeOneSystemInputRecordOfTheirKind) {
  struct Case {
    ULONG kind;
    ULONG flags;
    QD_STATUS status;
    DWORD type;
    DWORD systemFlags;
    BOOL repeat;
  } cases[] = {
      {DEVMGR_INPUT_MOUSE, 0x3, QD_SUCCESS, INPUT_MOUSE, MOUSEEVENTF_MOVE, FALSE},  // 0x2 is dropped
      {DEVMGR_INPUT_MOUSE, 0x801, QD_SUCCESS, INPUT_MOUSE, MOUSEEVENTF_MOVE | MOUSEEVENTF_WHEEL, FALSE},
      {DEVMGR_INPUT_MOUSE, 0x8000 | 0x10, QD_SUCCESS, INPUT_MOUSE, 0, FALSE},
      {DEVMGR_INPUT_KEYBOARD, 0x0F, QD_SUCCESS, INPUT_KEYBOARD, 0x0F, FALSE},
      {DEVMGR_INPUT_KEYBOARD, 0x11, QD_SUCCESS, INPUT_KEYBOARD, 0x01, TRUE},
      {DEVMGR_INPUT_KEYBOARD, 0x12, QD_SUCCESS, INPUT_KEYBOARD, KEYEVENTF_KEYUP, TRUE},
      {2, 0, QD_NOT_IMPLEMENTED, 0, 0, FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.kind << " flags 0x" << std::hex << c.flags);
    tDevMgrSendInput block = {};
    block.ulSize = sizeof block;
    block.ulKind = c.kind;
    if (c.kind == DEVMGR_INPUT_KEYBOARD) {
      block.keyboard = {0x41, 0x1E, c.flags, 1234, 0xABCD};
    } else {
      block.mouse = {-5, 7, 120, c.flags, 1234, 0xABCD};
    }
    INPUT input;
    BOOL bRepeat = 2;
    ASSERT_EQ(DeviceMgrBuildInput(&block, &input, &bRepeat), c.status);
    if (c.status != QD_SUCCESS) continue;
    EXPECT_EQ(input.type, c.type);
    EXPECT_EQ(bRepeat, c.repeat);
    if (c.type == INPUT_MOUSE) {
      EXPECT_EQ(input.mi.dx, -5);
      EXPECT_EQ(input.mi.dy, 7);
      EXPECT_EQ(input.mi.mouseData, 120u);
      EXPECT_EQ(input.mi.dwFlags, c.systemFlags);
      EXPECT_EQ(input.mi.time, 1234u);
      EXPECT_EQ(input.mi.dwExtraInfo, 0xABCDu);
    } else {
      EXPECT_EQ(input.ki.wVk, 0x41);
      EXPECT_EQ(input.ki.wScan, 0x1E);
      EXPECT_EQ(input.ki.dwFlags, c.systemFlags);
      EXPECT_EQ(input.ki.time, 1234u);
      EXPECT_EQ(input.ki.dwExtraInfo, 0xABCDu);
    }
  }
  tDevMgrSendInput other = {sizeof other, 7, {}};
  EXPECT_EQ(DeviceMgrSendInput(nullptr, &other), QD_NOT_IMPLEMENTED);
}

TEST(DeviceMgrInput, RepeatTimingFollowsTheKeyboardSettings) {
  struct Case {
    UINT delaySetting, speedSetting;
    DWORD delay, period;
  } cases[] = {
      {0, 0, 250, 400}, {1, 31, 500, 33}, {3, 15, 1000, 223}, {2, 25, 750, 104},
      {4, 31, 500, 33},  // out of range: 500 ms
      {1, 32, 500, 50},  // out of range: 50 ms
  };
  for (const auto& c : cases) {
    DWORD delay = 0, period = 0;
    DeviceMgrRepeatTiming(c.delaySetting, c.speedSetting, &delay, &period);
    EXPECT_EQ(delay, c.delay) << c.delaySetting;
    EXPECT_EQ(period, c.period) << c.speedSetting;
  }
}

// The main window in its own thread, where the repeat timer must live, and a
// key that a held-key request sends to it.
class DeviceMgrRepeat : public DeviceMgr {
 protected:
  static constexpr WORD kVk = 'K';

  struct Shared {
    std::mutex lock;
    std::vector<std::pair<UINT, DWORD>> keys;  // message, time sent
    std::atomic<DWORD> timerRequestThread{0};
    HWND hWnd = nullptr;
    DWORD threadId = 0;
    HANDLE hReady = nullptr;
  };
  static Shared* s;

  static LRESULT CALLBACK WndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_QD_DEVMGR_TIMER) {
      s->timerRequestThread = GetCurrentThreadId();
      return DeviceMgrOnTimerRequest(hWnd, wParam, lParam);
    }
    if ((msg == WM_KEYDOWN || msg == WM_KEYUP) && wParam == kVk) {
      std::lock_guard<std::mutex> guard(s->lock);
      // The input's own time stamp, taken when it was sent: a loaded
      // machine may deliver it late, but the sending time is what counts.
      s->keys.push_back({msg, static_cast<DWORD>(GetMessageTime())});
      return 0;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
  }

  static DWORD WINAPI WindowThread(void*) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = WndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "DeviceMgrRepeatTest";
    RegisterClassA(&wc);
    s->hWnd = CreateWindowA(wc.lpszClassName, "repeat", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                            nullptr, wc.hInstance, nullptr);
    if (s->hWnd) {
      SetForegroundWindow(s->hWnd);
      SetFocus(s->hWnd);
    }
    SetEvent(s->hReady);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (s->hWnd) DestroyWindow(s->hWnd);
    UnregisterClassA(wc.lpszClassName, wc.hInstance);
    return 0;
  }

  void SetUp() override {
    DeviceMgr::SetUp();
    s = &shared_;
    shared_.hReady = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    hThread_ = CreateThread(nullptr, 0, WindowThread, nullptr, 0, &shared_.threadId);
    ASSERT_NE(hThread_, nullptr);
    // The first window of a process can take Wine many seconds in a fresh prefix.
    ASSERT_EQ(WaitForSingleObject(shared_.hReady, 60000), WAIT_OBJECT_0);
    ASSERT_NE(shared_.hWnd, nullptr);
    g_pMain->hMainWindow = shared_.hWnd;
  }
  void TearDown() override {
    if (hThread_) {
      PostThreadMessageA(shared_.threadId, WM_QUIT, 0, 0);
      WaitForSingleObject(hThread_, kLongWaitMs);
      CloseHandle(hThread_);
    }
    CloseHandle(shared_.hReady);
    s = nullptr;
    DeviceMgr::TearDown();
  }

  QD_STATUS SendKey(ULONG flags) {
    tDevMgrSendInput block = {};
    block.ulSize = sizeof block;
    block.ulKind = DEVMGR_INPUT_KEYBOARD;
    block.keyboard.usVk = kVk;
    block.keyboard.usScan = static_cast<USHORT>(MapVirtualKeyA(kVk, MAPVK_VK_TO_VSC));
    block.keyboard.ulFlags = flags;
    ULONG ulReturned = 0;
    return DeviceMgrDeviceControl(global_, QD_SEND_INPUT, &block, &ulReturned, 0, nullptr);
  }
  std::vector<std::pair<UINT, DWORD>> Keys() {
    std::lock_guard<std::mutex> guard(shared_.lock);
    return shared_.keys;
  }
  static size_t CountOf(const std::vector<std::pair<UINT, DWORD>>& keys, UINT msg) {
    size_t n = 0;
    for (const auto& k : keys) n += k.first == msg;
    return n;
  }

  Shared shared_;
  HANDLE hThread_ = nullptr;
};
DeviceMgrRepeat::Shared* DeviceMgrRepeat::s = nullptr;

TEST_F(DeviceMgrRepeat, AHeldKeyRepeatsAfterTheDelayOnTheWindowsThreadUntilItsKeyUp) {
  UINT uDelaySetting = 0;
  DWORD dwSpeedSetting = 0;
  // The longest delay (1 s), so that a first press sent inside the call is
  // told apart from one left to the repeat timer.
  UINT uSavedDelay = 0;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETKEYBOARDDELAY, 0, &uSavedDelay, 0));
  ASSERT_TRUE(SystemParametersInfoA(SPI_SETKEYBOARDDELAY, 3, nullptr, 0));
  struct RestoreDelay {
    UINT setting;
    ~RestoreDelay() { SystemParametersInfoA(SPI_SETKEYBOARDDELAY, setting, nullptr, 0); }
  } restore{uSavedDelay};
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETKEYBOARDDELAY, 0, &uDelaySetting, 0));
  ASSERT_EQ(uDelaySetting, 3u);
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETKEYBOARDSPEED, 0, &dwSpeedSetting, 0));
  DWORD dwDelay = 0, dwPeriod = 0;
  DeviceMgrRepeatTiming(uDelaySetting, dwSpeedSetting, &dwDelay, &dwPeriod);

  const DWORD start = GetTickCount();
  ASSERT_EQ(SendKey(DEVMGR_KEY_REPEAT), QD_SUCCESS);
  const DWORD sent = GetTickCount();
  // Pressed at once, repeated (a key-up and key-down each time) after the
  // delay, and then every period.
  Sleep(dwDelay + 8 * dwPeriod + 300);
  ASSERT_EQ(SendKey(KEYEVENTF_KEYUP | DEVMGR_KEY_REPEAT), QD_SUCCESS);
  Sleep(4 * dwPeriod + 200);
  const auto keys = Keys();
  Sleep(4 * dwPeriod + 200);

  ASSERT_GE(keys.size(), 4u);
  EXPECT_EQ(keys.front().first, static_cast<UINT>(WM_KEYDOWN));
  // Stamped no later than the return of the call (the server's clock may
  // run a tick apart): a loaded machine may make the call itself slow.
  EXPECT_LE(keys.front().second - start, sent - start + 50) << "the first press is sent at once";
  EXPECT_GE(CountOf(keys, WM_KEYDOWN), 4u);
  // The first repetition waits for the delay, counted from the send: a first
  // press that reached the window late must not make the delay look short.
  EXPECT_GE(keys[1].second - start + 20, dwDelay);
  // Repetitions alternate key-up and key-down, and the key ends released.
  for (size_t i = 1; i < keys.size(); ++i) EXPECT_NE(keys[i].first, keys[i - 1].first) << i;
  EXPECT_EQ(keys.back().first, static_cast<UINT>(WM_KEYUP));
  EXPECT_EQ(Keys().size(), keys.size()) << "no repetition after the key-up";
  // The timer was set and killed by the window's own thread.
  EXPECT_EQ(shared_.timerRequestThread.load(), shared_.threadId);
  EXPECT_NE(shared_.threadId, GetCurrentThreadId());
}

}  // namespace
