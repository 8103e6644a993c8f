// Internal units of ZEPHAPI's client side, linked from drvapi_core: the
// event handle tables, the pointer checks, and the client side of a main
// process, whose requests run in the calling thread and whose own
// notifications come through its own pipe.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "DllProcess.h"
#include "DrvClient.h"
#include "DrvEvents.h"
#include "DrvSetup.h"
#include "MainRole.h"
#include "QdDevice.h"
#include "TestSupport.h"

using namespace zephtest;

namespace {

// ---------------------------------------------------------------------------
// Handle tables.

class HandleTables : public ::testing::Test {
 protected:
  void SetUp() override { EventTablesReset(); }
  void TearDown() override { EventTablesReset(); }
  std::vector<tSWEvent> sw_ = std::vector<tSWEvent>(QD_SW_EVENT_TABLE_SIZE + 1);
  std::vector<tHWEvent> hw_ = std::vector<tHWEvent>(QD_HW_EVENT_TABLE_SIZE + 1);
};

TEST_F(HandleTables, HandlesNameTheirEntryAndAreNeverZero) {
  std::set<QD_HANDLE> seen;
  for (ULONG i = 0; i < QD_SW_EVENT_TABLE_SIZE; ++i) {
    ASSERT_TRUE(AddSoftwareEventToLookupTable(&sw_[i])) << i;
    EXPECT_EQ(sw_[i].hEventHandle & 0xFFFF, i);
    EXPECT_NE(sw_[i].hEventHandle >> 16, 0u);
    EXPECT_EQ(sw_[i].hEventHandle >> 32, 0u);
    EXPECT_TRUE(seen.insert(sw_[i].hEventHandle).second);
  }
  sw_.back().hEventHandle = 0x77;
  EXPECT_FALSE(AddSoftwareEventToLookupTable(&sw_.back()));  // all 1000 in use
  EXPECT_EQ(sw_.back().hEventHandle, 0x77u);

  for (ULONG i = 0; i < QD_HW_EVENT_TABLE_SIZE; ++i) {
    ASSERT_TRUE(AddHardwareEventToLookupTable(&hw_[i])) << i;
    EXPECT_EQ(hw_[i].hHWEvent & 0xFFFF, i);
    // One counter for both tables.
    EXPECT_TRUE(seen.insert(hw_[i].hHWEvent).second);
  }
  EXPECT_FALSE(AddHardwareEventToLookupTable(&hw_.back()));
  for (ULONG i = 0; i < QD_SW_EVENT_TABLE_SIZE; i += 97)
    EXPECT_EQ(GetSoftwareEventFromHandle(sw_[i].hEventHandle), &sw_[i]);
}

TEST_F(HandleTables, AHandleKeptAfterItsEventWentIsNotFoundAgain) {
  ASSERT_TRUE(AddSoftwareEventToLookupTable(&sw_[0]));
  ASSERT_TRUE(AddSoftwareEventToLookupTable(&sw_[1]));
  const QD_HANDLE old = sw_[0].hEventHandle;
  RemoveSoftwareEventFromLookupTable(old);
  EXPECT_EQ(GetSoftwareEventFromHandle(old), nullptr);

  // The entry is taken again by a new event.
  ASSERT_TRUE(AddSoftwareEventToLookupTable(&sw_[2]));
  EXPECT_EQ(sw_[2].hEventHandle & 0xFFFF, old & 0xFFFF);
  EXPECT_NE(sw_[2].hEventHandle, old);
  EXPECT_EQ(GetSoftwareEventFromHandle(old), nullptr);
  EXPECT_EQ(GetSoftwareEventFromHandle(sw_[2].hEventHandle), &sw_[2]);
  // Nor can the stale handle take the new event out of the table.
  RemoveSoftwareEventFromLookupTable(old);
  EXPECT_EQ(GetSoftwareEventFromHandle(sw_[2].hEventHandle), &sw_[2]);

  // The same for hardware events.
  ASSERT_TRUE(AddHardwareEventToLookupTable(&hw_[0]));
  const QD_HANDLE oldHw = hw_[0].hHWEvent;
  RemoveHardwareEventFromLookupTable(oldHw);
  ASSERT_TRUE(AddHardwareEventToLookupTable(&hw_[1]));
  EXPECT_EQ(hw_[1].hHWEvent & 0xFFFF, oldHw & 0xFFFF);
  EXPECT_EQ(GetAndLockHardwareEventFromHandle(oldHw), nullptr);
  RemoveHardwareEventFromLookupTable(oldHw);
  EXPECT_EQ(GetAndLockHardwareEventFromHandle(hw_[1].hHWEvent), &hw_[1]);
}

TEST_F(HandleTables, LookupsOutsideTheTablesFindNothing) {
  ASSERT_TRUE(AddSoftwareEventToLookupTable(&sw_[0]));
  ASSERT_TRUE(AddHardwareEventToLookupTable(&hw_[0]));
  const QD_HANDLE sw = sw_[0].hEventHandle;
  const QD_HANDLE hw = hw_[0].hHWEvent;
  for (QD_HANDLE h : {QD_HANDLE{0}, QD_HANDLE{QD_SW_EVENT_TABLE_SIZE}, QD_HANDLE{0xFFFF}, QD_INVALID_HANDLE_VALUE,
                      sw | (1ull << 32), sw + 1, hw})
    EXPECT_EQ(GetSoftwareEventFromHandle(h), nullptr) << std::hex << h;
  for (QD_HANDLE h : {QD_HANDLE{0}, QD_HANDLE{QD_HW_EVENT_TABLE_SIZE}, QD_INVALID_HANDLE_VALUE, hw | (1ull << 40), sw})
    EXPECT_EQ(GetAndLockHardwareEventFromHandle(h), nullptr) << std::hex << h;
  EXPECT_EQ(GetSoftwareEventFromHandle(sw), &sw_[0]);
}

TEST_F(HandleTables, HardwareLookupTakesTheRemoveLockUnlessRemovalIsPending) {
  hw_[0].RemoveLock.lLock = 1;  // the list's own reference
  ASSERT_TRUE(AddHardwareEventToLookupTable(&hw_[0]));
  ASSERT_EQ(GetAndLockHardwareEventFromHandle(hw_[0].hHWEvent), &hw_[0]);
  EXPECT_EQ(hw_[0].RemoveLock.lLock, 2);
  hw_[0].RemoveLock.lRemoval = 1;
  EXPECT_EQ(GetAndLockHardwareEventFromHandle(hw_[0].hHWEvent), nullptr);
  EXPECT_EQ(hw_[0].RemoveLock.lLock, 2);
}

TEST_F(HandleTables, TheCounterSkipsAnEmptyHighHalfWhenItWraps) {
  for (ULONG i = 0; i < 0x10010; ++i) {
    ASSERT_TRUE(AddSoftwareEventToLookupTable(&sw_[0]));
    ASSERT_NE(sw_[0].hEventHandle >> 16, 0u) << "after " << i << " handles";
    RemoveSoftwareEventFromLookupTable(sw_[0].hEventHandle);
  }
}

// ---------------------------------------------------------------------------
// Pointer checks.

void SomeCode() {}

TEST(AssertParamIsValid, ChecksTheAddressSpaceAndTheSizeWord) {
  constexpr SIZE_T kPage = 4096;
  BYTE* base = static_cast<BYTE*>(VirtualAlloc(nullptr, 6 * kPage, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(base, nullptr);
  BYTE* rw = static_cast<BYTE*>(VirtualAlloc(base, kPage, MEM_COMMIT, PAGE_READWRITE));
  BYTE* ro = static_cast<BYTE*>(VirtualAlloc(base + kPage, kPage, MEM_COMMIT, PAGE_READWRITE));
  BYTE* guard = static_cast<BYTE*>(VirtualAlloc(base + 2 * kPage, kPage, MEM_COMMIT, PAGE_READWRITE | PAGE_GUARD));
  BYTE* none = static_cast<BYTE*>(VirtualAlloc(base + 3 * kPage, kPage, MEM_COMMIT, PAGE_NOACCESS));
  BYTE* reserved = base + 4 * kPage;  // never committed
  ASSERT_TRUE(rw && ro && guard && none);
  const ULONG twelve = 12;
  memcpy(ro, &twelve, sizeof twelve);
  memcpy(rw, &twelve, sizeof twelve);
  memcpy(rw + kPage - 8, &twelve, sizeof twelve);
  DWORD old;
  ASSERT_TRUE(VirtualProtect(ro, kPage, PAGE_READONLY, &old));

  const ULONG kIn = QD_PARAM_READABLE, kOut = QD_PARAM_WRITABLE;
  const ULONG kExact = QD_PARAM_EXACT_SIZE, kVariable = QD_PARAM_VARIABLE_SIZE;
  struct Case {
    const char* name;
    const void* p;
    ULONG size, flags;
    QD_STATUS expected;
  } cases[] = {
      {"writable block", rw, 12, kOut | kExact, QD_SUCCESS},
      {"read-only block to read", ro, 12, kIn | kExact, QD_SUCCESS},
      {"read-only block to write", ro, 12, kOut | kExact, QD_INVALID_POINTER},
      {"null", nullptr, 12, kIn, QD_INVALID_POINTER},
      {"null without size", nullptr, 0, kIn | kOut | kExact, QD_SUCCESS},
      {"guard page", guard, 4, kIn, QD_INVALID_POINTER},
      {"no-access page", none, 4, kIn, QD_INVALID_POINTER},
      {"uncommitted", reserved, 4, kOut, QD_INVALID_POINTER},
      {"runs into the read-only page", rw + kPage - 8, 12, kOut, QD_INVALID_POINTER},
      {"runs into the read-only page, reading", rw + kPage - 8, 12, kIn, QD_SUCCESS},
      {"runs into the guard page", ro + kPage - 4, 8, kIn, QD_INVALID_POINTER},
      {"wraps around", rw, 0xFFFFFFFF, kIn, QD_INVALID_POINTER},
      {"exact size differs", rw, 16, kOut | kExact, QD_INVALID_SIZE},
      {"variable block at least its size", rw, 8, kIn | kVariable, QD_SUCCESS},
      {"variable block below its size", rw, 16, kIn | kVariable, QD_INVALID_SIZE},
      {"size word of an unchecked block", nullptr, 12, kExact, QD_INVALID_POINTER},
      {"code", reinterpret_cast<const void*>(&SomeCode), 0, QD_PARAM_CALLBACK, QD_SUCCESS},
      {"data as code", rw, 0, QD_PARAM_CALLBACK, QD_INVALID_CALLBACK},
      {"null as code", nullptr, 0, QD_PARAM_CALLBACK, QD_INVALID_CALLBACK},
      {"no checks", none, 0, 0, QD_SUCCESS},
  };
  for (const auto& c : cases) EXPECT_EQ(AssertParamIsValid(c.p, c.size, c.flags), c.expected) << c.name;
  // The guard page is still a guard page: the checks never touched it.
  MEMORY_BASIC_INFORMATION info;
  ASSERT_EQ(VirtualQuery(guard, &info, sizeof info), sizeof info);
  EXPECT_TRUE(info.Protect & PAGE_GUARD);
  VirtualFree(base, 0, MEM_RELEASE);
}

// ---------------------------------------------------------------------------
// The client side of a main process.

std::atomic<int> g_calls{0};
std::atomic<ULONGLONG> g_lastParam{0};
ULONG CountingCallback(ULONGLONG /*userData*/, QD_EVENT_DATA* data) {
  g_lastParam = data->Param;
  ++g_calls;
  return 1;
}

class MainRoleClient : public ::testing::Test {
 protected:
  void SetUp() override {
    role_.Install(MainRole::kNoMainData);
    if (HasFatalFailure()) return;
    share_ = role_.Share();
    share_->dwMainProcessId = GetCurrentProcessId();
    ASSERT_TRUE(ClientInit());
  }
  void TearDown() override {
    ClientExit();
    EXPECT_EQ(g_pClientShare, nullptr);
    EXPECT_EQ(ListGetCount(&share_->clientList), 0u) << "the main process's own record stayed";
    role_.Remove();
  }

  tDevice* AddMouse() {
    const QD_POSITION pos = ListCreate(share_, &share_->deviceList);
    auto* device = static_cast<tDevice*>(ListGetAt(share_, &share_->deviceList, pos));
    memset(device, 0, sizeof *device);
    device->DUID = device->ThisPos = pos;
    device->DeviceType = QD_DEVICETYPE_MOUSE;
    device->bStarted = 1;
    device->bVisible = 1;
    return device;
  }
  tClient* OwnRecord() {
    return static_cast<tClient*>(ListGetAt(share_, &share_->clientList, g_pClientShare->ThisPos));
  }

  MainRole role_;
  tMainShare* share_ = nullptr;
};

TEST_F(MainRoleClient, JoinsAtOnceAndReachesItsOwnPipes) {
  ASSERT_NE(g_pClientShare, nullptr);
  EXPECT_EQ(g_pClientShare->bClientInitialized, 1);
  EXPECT_EQ(g_pClientShare->hMapFile, nullptr);  // a heap block
  tClient* own = OwnRecord();
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->dwProcessId, GetCurrentProcessId());
  EXPECT_EQ(own->pData, g_pClientShare);
  EXPECT_NE(own->hNotificationPipe, nullptr);
  EXPECT_EQ(g_pClientShare->hSlotMutexMain, g_pClientShare->hSlotMutex);
  for (ULONG i = 0; i < QD_CLIENT_SLOTS; ++i) {
    EXPECT_EQ(g_pClientShare->hRequestPipeReadMain[i], g_pClientShare->hRequestPipeRead[i]);
    EXPECT_EQ(g_pClientShare->hReplyPipeWriteMain[i], g_pClientShare->hReplyPipeWrite[i]);
  }
  EXPECT_TRUE(g_pGbl->bDelayedInitDone);
  EXPECT_EQ(g_pGbl->hDelayedInitThread, nullptr);
}

TEST_F(MainRoleClient, RequestsRunInTheCallingThread) {
  tDevice* mouse = AddMouse();
  ULONG speed[3] = {12, 4, 4};
  // The request is run here, whatever it answers: nothing goes into the
  // FIFO or a slot, and the remove locks it took on the device are given back.
  QD_DeviceControl(mouse->DUID, QD_GET_MOUSE_SPEED, speed);
  EXPECT_EQ(share_->ioFctFifo.ulIn, share_->ioFctFifo.ulOut);
  EXPECT_EQ(share_->lIoRequestCounter, 1);
  for (const auto& lock : mouse->RemoveLock) EXPECT_EQ(lock.lLock, 0);
  for (ULONG i = 0; i < QD_CLIENT_SLOTS; ++i) EXPECT_EQ(g_pClientShare->bSlotInUse[i], 0);

  QD_EVENT_REGISTRATION reg = {};
  reg.Size = sizeof reg;
  reg.DUID = mouse->DUID;
  reg.EventType = QD_EVENT_MOUSE_BUTTON;
  const QD_HANDLE handle = QD_RegisterEvent(&reg);
  EXPECT_EQ(reg.hEventHandle, handle);
  EXPECT_EQ(handle == QD_INVALID_HANDLE_VALUE, reg.Status != QD_SUCCESS);
  EXPECT_EQ(reg.ClientPos, g_pClientShare->ThisPos);
  EXPECT_EQ(share_->ioFctFifo.ulIn, share_->ioFctFifo.ulOut);

  // A device that has gone is no device.
  ListRemoveAt(share_, &share_->deviceList, mouse->ThisPos);
  EXPECT_EQ(QD_DeviceControl(mouse->DUID, QD_GET_MOUSE_SPEED, speed), QD_INVALID_DUID);
}

TEST_F(MainRoleClient, OwnNotificationsComeThroughItsOwnPipe) {
  QD_EVENT_REGISTRATION reg = {};
  reg.Size = sizeof reg;
  reg.Flags = QD_EVENT_FLAG_CALLBACK;
  reg.Callback = CountingCallback;
  reg.hEventHandle = 0x20005;
  ClientRecordRegistration(&reg);
  g_calls = 0;

  tNotification record = {};
  record.ulSize = sizeof record;
  record.EventData.Size = sizeof record.EventData;
  record.EventData.Param = 0xBEEF;
  record.SWEvent.hEventHandle = 0x20005;
  record.SWEvent.Flags = QD_EVENT_FLAG_CALLBACK | QD_EVENT_FLAG_ENABLED;
  OVERLAPPED overlapped = {};
  overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD written = 0;
  BOOL ok = WriteFile(OwnRecord()->hNotificationPipe, &record, sizeof record, nullptr, &overlapped);
  if (!ok && GetLastError() == ERROR_IO_PENDING) ok = TRUE;
  ASSERT_TRUE(ok);
  ASSERT_TRUE(GetOverlappedResult(OwnRecord()->hNotificationPipe, &overlapped, &written, TRUE));
  CloseHandle(overlapped.hEvent);
  zephtest::WaitFor([] { return g_calls != 0; });
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_lastParam, 0xBEEFu);
}

// The order of deliveries of kept records: a record comes while its
// handle is not yet recorded and a registration is on its way; the reader
// keeps it and delivers it once the handle is. The test stands for the
// registering threads; a callback of the reader is where one of them
// records its handle, so the orders are the test's own.
constexpr QD_HANDLE kLaterHandle = 0x30007;  // H: recorded from G's callback
constexpr QD_HANDLE kCallbackHandle = 0x30008;  // G
std::mutex g_orderLock;
std::vector<ULONGLONG> g_order;
std::atomic<int> g_registrationsOnTheirWay{0};

ULONG OrderCallback(ULONGLONG /*userData*/, QD_EVENT_DATA* data) {
  std::lock_guard<std::mutex> lock(g_orderLock);
  g_order.push_back(data->Param);
  return 1;
}

QD_EVENT_REGISTRATION Target(QD_HANDLE handle, QD_EVENT_CALLBACK callback) {
  QD_EVENT_REGISTRATION reg = {};
  reg.Size = sizeof reg;
  reg.Flags = QD_EVENT_FLAG_CALLBACK;
  reg.Callback = callback;
  reg.hEventHandle = handle;
  return reg;
}

// G's callback: H's registration records its handle and ends meanwhile.
ULONG RecordingCallback(ULONGLONG userData, QD_EVENT_DATA* data) {
  OrderCallback(userData, data);
  const QD_EVENT_REGISTRATION reg = Target(kLaterHandle, OrderCallback);
  ClientRecordRegistration(&reg);
  --g_registrationsOnTheirWay;
  ClientRegistrationEnds();
  return 1;
}

class KeptRecords : public MainRoleClient {
 protected:
  void TearDown() override {
    while (g_registrationsOnTheirWay > 0) {
      --g_registrationsOnTheirWay;
      ClientRegistrationEnds();
    }
    ClientForgetAllRegistrations();
    MainRoleClient::TearDown();
  }
  void RegistrationStarts() {
    ++g_registrationsOnTheirWay;
    ClientRegistrationStarts();
  }
  // Writes a synchronous record for the handle into the pipe as the main
  // process does and waits until the reader has taken it: delivered, kept
  // or dropped.
  void Send(QD_HANDLE handle, ULONGLONG param) {
    tNotification record = {};
    record.ulSize = sizeof record;
    record.ulSequence = ++sequence_;
    record.EventData.Size = sizeof record.EventData;
    record.EventData.Param = param;
    record.SWEvent.hEventHandle = handle;
    record.SWEvent.Client = g_pClientShare->ThisPos;
    record.SWEvent.Flags = QD_EVENT_FLAG_CALLBACK | QD_EVENT_FLAG_ENABLED | QD_EVENT_FLAG_SYNCHRONOUS;
    char name[64];
    snprintf(name, sizeof name, QD_NOTIFICATION_DONE_FORMAT, static_cast<unsigned>(record.ulSequence),
             static_cast<unsigned>(record.SWEvent.Client));
    HANDLE done = CreateEventA(nullptr, FALSE, FALSE, name);
    ASSERT_NE(done, nullptr);
    OVERLAPPED overlapped = {};
    overlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD written = 0;
    BOOL ok = WriteFile(OwnRecord()->hNotificationPipe, &record, sizeof record, nullptr, &overlapped);
    if (!ok && GetLastError() == ERROR_IO_PENDING) ok = TRUE;
    EXPECT_TRUE(ok && GetOverlappedResult(OwnRecord()->hNotificationPipe, &overlapped, &written, TRUE));
    CloseHandle(overlapped.hEvent);
    EXPECT_EQ(WaitForSingleObject(done, 60000), WAIT_OBJECT_0) << "record " << param << " not taken";
    CloseHandle(done);
  }
  std::vector<ULONGLONG> Order() {
    std::lock_guard<std::mutex> lock(g_orderLock);
    return g_order;
  }
  ULONG sequence_ = 0;
};

// Record 1 is H's, kept; record 2 is G's, kept; G is recorded, then record
// 3 of H comes. Whether the reader meets 3 while G's callback records H or
// after, and whether 3 is kept or finds H, H's records come in their order.
TEST_F(KeptRecords, AHandlesKeptRecordComesBeforeItsNewerOnes) {
  {
    std::lock_guard<std::mutex> lock(g_orderLock);
    g_order.clear();
  }
  RegistrationStarts();  // H's
  RegistrationStarts();  // G's
  Send(kLaterHandle, 1);
  Send(kCallbackHandle, 2);
  const QD_EVENT_REGISTRATION g = Target(kCallbackHandle, RecordingCallback);
  ClientRecordRegistration(&g);
  Send(kLaterHandle, 3);
  --g_registrationsOnTheirWay;
  ClientRegistrationEnds();  // G's
  EXPECT_TRUE(WaitFor([&] { return Order().size() == 3; })) << ::testing::PrintToString(Order());
  EXPECT_EQ(Order(), (std::vector<ULONGLONG>{2, 1, 3}));
}

}  // namespace
