// Hardware and software events of the main process and their dispatch, run
// in this process as the main role: registration with its reuse, duplicate,
// key, exclusive and non-maskable rules, unregistration, the removal of a
// stopping device's events, and delivery by posted message and through the
// clients' notification pipes, whose bytes the test reads as a client would.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <algorithm>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DeviceMgr.h"
#include "DeviceModels.h"
#include "DeviceRecords.h"
#include "DllProcess.h"
#include "DrvClient.h"
#include "DeviceLookup.h"
#include "DrvEvents.h"
#include "MainData.h"
#include "MainRole.h"
#include "QdLockIds.h"
#include "SynchMgr.h"
#include "TestSupport.h"
#include "TraceLog.h"

namespace {

::testing::Environment* const g_traceEnv =
    ::testing::AddGlobalTestEnvironment(new zephtest::TraceToLogFile("EVENTST"));

constexpr ULONG kLock = LOCK_Unknown7;
constexpr ULONG XPP = UMD_XRPP;
constexpr ULONG USB = UMD_USBFILT;
constexpr UINT kMessage = WM_APP + 0x21;

// A CompareEvent result carried by the registration's Context (which no
// delivery uses); without it a registration matches its own parameter, and
// a parameter of 0 matches every event.
constexpr ULONGLONG kResultMark = 0x100;
ULONGLONG Result(ULONG result) { return kResultMark | result; }

std::vector<std::string> g_compared;  // "param" of every CompareEvent call

ULONG TestCompare(tDevice*, tSWEvent* pSWEvent, ULONGLONG ulEventParam, void*) {
  if (pSWEvent->Context & kResultMark) return static_cast<ULONG>(pSWEvent->Context & 0xFF);
  return pSWEvent->Param == 0 || pSWEvent->Param == ulEventParam ? 2 : 0;
}

// ---------------------------------------------------------------------------
// Two fake modules. They take a registration on a hardware event of their
// bit, device and type; they log what the registration asks of them.
struct ModuleCall {
  std::string what;  // "register" or "unregister"
  ULONG umd;
  QD_HANDLE hw;
  ULONG swCount;  // software events at the time of the call
};
std::vector<ModuleCall> g_moduleCalls;
QD_STATUS g_registerAnswer = QD_SUCCESS;
bool g_neverCompatible = false;

template <ULONG U>
BOOL Evaluate(tDevice* pDevice, QD_EVENT_REGISTRATION* pReg, tHWEvent* pHW, ULONG_PTR) {
  return !g_neverCompatible && pHW->DUID == pDevice->ThisPos && (pHW->EventUMDFlag & (1u << U)) &&
         pHW->EventType == pReg->EventType;
}
template <ULONG U>
QD_STATUS ModuleRegister(tDevice*, tHWEvent* pHW, ULONG_PTR) {
  g_moduleCalls.push_back({"register", U, pHW->hHWEvent, pHW->pSWEventList->ulCount});
  return g_registerAnswer;
}
template <ULONG U>
QD_STATUS ModuleUnregister(tDevice*, tHWEvent* pHW, ULONG_PTR) {
  g_moduleCalls.push_back({"unregister", U, pHW->hHWEvent, pHW->pSWEventList->ulCount});
  return 0x1234;
}

size_t Calls(const char* what) {
  size_t n = 0;
  for (const auto& c : g_moduleCalls) n += c.what == what;
  return n;
}

// ---------------------------------------------------------------------------
// A client record with its notification pipe: the test holds the reading
// end as the client's reader would.
struct TestClient {
  QD_POSITION pos = QD_INVALID_POS;
  tClient* record = nullptr;
  tClientShare share = {};
  HANDLE readEnd = nullptr;

  std::vector<BYTE> ReadAll(DWORD waitMs = 200) {
    std::vector<BYTE> bytes;
    const DWORD start = GetTickCount();
    for (;;) {
      DWORD available = 0;
      PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr);
      if (available == 0) {
        if (GetTickCount() - start >= waitMs) break;
        Sleep(10);
        continue;
      }
      std::vector<BYTE> chunk(available);
      OVERLAPPED ov = {};
      ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
      DWORD read = 0;
      if (!ReadFile(readEnd, chunk.data(), available, nullptr, &ov) && GetLastError() != ERROR_IO_PENDING) break;
      GetOverlappedResult(readEnd, &ov, &read, TRUE);
      CloseHandle(ov.hEvent);
      bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + read);
      InterlockedExchangeAdd(&share.lBytesInPipe, -static_cast<LONG>(read));
    }
    return bytes;
  }
};

struct Record {
  tNotification head;
  std::vector<BYTE> extra;
};

std::vector<Record> Records(const std::vector<BYTE>& bytes) {
  std::vector<Record> out;
  size_t at = 0;
  while (at + sizeof(tNotification) <= bytes.size()) {
    Record r;
    memcpy(&r.head, bytes.data() + at, sizeof r.head);
    if (r.head.ulSize < sizeof(tNotification) || at + r.head.ulSize > bytes.size()) break;
    r.extra.assign(bytes.begin() + at + sizeof(tNotification), bytes.begin() + at + r.head.ulSize);
    out.push_back(r);
    at += r.head.ulSize;
  }
  return out;
}

std::vector<ULONGLONG> UserData(const std::vector<Record>& records) {
  std::vector<ULONGLONG> out;
  for (const auto& r : records) out.push_back(r.head.SWEvent.UserData);
  return out;
}

// ---------------------------------------------------------------------------
class Events : public ::testing::Test {
 protected:
  void SetUp() override {
    role_.Install();
    if (HasFatalFailure()) return;
    gbl_ = role_.Gbl();
    share_ = role_.Share();
    gbl_->DeviceTypeHandlers[QD_DEVICETYPE_MOUSE].CompareEvent = TestCompare;
    gbl_->DeviceTypeHandlers[QD_DEVICETYPE_KEYBOARD].CompareEvent = TestCompare;
    g_pMain->HwApi[XPP] = {nullptr, nullptr, nullptr, nullptr, Evaluate<XPP>, ModuleRegister<XPP>, ModuleUnregister<XPP>,
                           nullptr, nullptr, nullptr};
    g_pMain->HwApi[USB] = {nullptr, nullptr, nullptr, nullptr, Evaluate<USB>, ModuleRegister<USB>, ModuleUnregister<USB>,
                           nullptr, nullptr, nullptr};
    EventTablesReset();
    g_moduleCalls.clear();
    g_registerAnswer = QD_SUCCESS;
    g_neverCompatible = false;
    SynchSetRemovalTiming(10, 300);

    mouse_ = AddDevice(QD_DEVICETYPE_MOUSE, 0x01000012, {QD_EVENT_MOUSE_BUTTON, QD_EVENT_MOUSE_STATUS});
    ASSERT_NE(mouse_, nullptr);
    a_ = AddClient();
    b_ = AddClient();
  }

  void TearDown() override {
    for (tDevice* d : devices_) UnregisterAllEvents(d, 0);
    EXPECT_EQ(g_pMain->HWEventList.ulCount, 0u);
    for (auto& c : clients_) {
      CloseHandle(c->record->hNotificationPipe);
      CloseHandle(c->readEnd);
    }
    g_pClientShare = nullptr;
    SynchSetRemovalTiming(REMOVAL_POLL_MS, REMOVAL_TIMEOUT);
    EventDispatchSetWaits(QD_NOTIFY_WRITE_TIMEOUT_MS, QD_NOTIFY_SLOW_CLIENT_TIMEOUT_MS, QD_NOTIFY_SYNC_WAIT_MS);
    role_.Remove();
  }

  tDevice* AddDevice(ULONG type, QD_DEVICE_MODEL model, std::vector<ULONG> events, ULONG battery = 0) {
    tDevice* pDevice = DeviceCreate(kLock, type, XPP, ++ancestor_, 0, QD_USB, 0);
    if (!pDevice) return nullptr;
    models_.push_back({});
    models_.back().Model = model;
    models_.back().sName = const_cast<char*>("Test device");
    EXPECT_TRUE(DeviceSetModel(XPP, pDevice, &models_.back()));
    pDevice->CapsList[QD_CAP_BAT] = battery;
    events.push_back(QD_EVENT_LAST_EVENT);
    DeviceStart(pDevice, 0, XPP, nullptr, events.data());
    ReleaseRemoveLock(XPP, kLock, pDevice);
    devices_.push_back(pDevice);
    return pDevice;
  }

  TestClient* AddClient() {
    auto c = std::make_unique<TestClient>();
    c->pos = ListCreate(share_, &share_->clientList);
    EXPECT_NE(c->pos, QD_INVALID_POS);
    c->record = static_cast<tClient*>(ListGetAt(share_, &share_->clientList, c->pos));
    ZeroMemory(c->record, sizeof *c->record);
    c->record->dwProcessId = GetCurrentProcessId();
    c->record->ThisPos = c->pos;
    c->share.shareHeader.lSize = sizeof(tClientShare);
    c->share.ThisPos = c->pos;
    c->record->pData = &c->share;
    const std::string name = "\\\\.\\pipe\\EventsTest_" + std::to_string(GetCurrentProcessId()) + "_" +
                             std::to_string(clients_.size()) + "_" + std::to_string(GetTickCount());
    c->readEnd = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 0,
                                  QD_CLIENT_PIPE_BUFFER, 0, nullptr);
    EXPECT_NE(c->readEnd, INVALID_HANDLE_VALUE);
    c->record->hNotificationPipe =
        CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    EXPECT_NE(c->record->hNotificationPipe, INVALID_HANDLE_VALUE);
    clients_.push_back(std::move(c));
    return clients_.back().get();
  }

  static QD_EVENT_REGISTRATION Reg(QD_EVENT type, ULONG param, ULONG flags, QD_POSITION client, ULONGLONG user,
                                   ULONGLONG context = 0) {
    QD_EVENT_REGISTRATION reg = {};
    reg.Size = QD_EVENT_REGISTRATION_SIZE;
    reg.EventType = type;
    reg.Param = param;
    reg.Flags = flags;
    reg.UserData = user;
    reg.Context = context;
    reg.ClientPos = client;
    reg.Callback = reinterpret_cast<QD_EVENT_CALLBACK>(static_cast<ULONG_PTR>(0x1000 + user));
    reg.Status = 0xDEAD;
    return reg;
  }

  QD_STATUS RegisterOn(tDevice* d, QD_EVENT_REGISTRATION* reg) {
    reg->DUID = d->DUID;
    ULONG size = 0;
    const QD_STATUS status = DeviceRegisterEvent(d, reg, &size, nullptr);
    EXPECT_EQ(size, QD_EVENT_REGISTRATION_SIZE);
    EXPECT_EQ(reg->Status, status);
    return status;
  }
  QD_HANDLE Registered(tDevice* d, QD_EVENT_REGISTRATION reg) {
    EXPECT_EQ(RegisterOn(d, &reg), QD_SUCCESS);
    return reg.hEventHandle;
  }
  QD_STATUS Unregister(QD_HANDLE handle) {
    ULONG size = 77;
    const QD_STATUS status = DeviceUnregisterEvent(nullptr, &handle, &size, nullptr);
    EXPECT_EQ(size, 0u);
    return status;
  }

  tHWEvent* HW(size_t i) {
    tHWEventNode* p = g_pMain->HWEventList.pHead;
    while (p && i--) p = p->pNext;
    return p ? &p->HWEvent : nullptr;
  }
  std::vector<ULONGLONG> ListOrder(tHWEvent* hw) {
    std::vector<ULONGLONG> out;
    for (tSWEvent* p = CSWEventList::GetHead(hw->pSWEventList); p; p = CSWEventList::GetNext(hw->pSWEventList, p))
      out.push_back(p->UserData);
    return out;
  }

  // Dispatches on the device's only hardware event of `type`, with its lock
  // held as a module holds it.
  ULONG Dispatch(tDevice* d, QD_EVENT type, ULONGLONG param, const void* extra = nullptr, ULONG extraSize = 0) {
    tHWEvent* hw = nullptr;
    for (size_t i = 0; HW(i); ++i)
      if (HW(i)->DUID == d->ThisPos && HW(i)->EventType == type) hw = HW(i);
    EXPECT_NE(hw, nullptr);
    if (!hw) return 99;
    EXPECT_TRUE(AcquireLock(&hw->RemoveLock));
    const ULONG result = DeviceDispatchEvent(d, hw, param, extra, extraSize);
    ReleaseLock(&hw->RemoveLock);
    return result;
  }

  zephtest::MainRole role_;
  tGlobalData* gbl_ = nullptr;
  tMainShare* share_ = nullptr;
  std::deque<tModelInfo> models_;
  std::vector<tDevice*> devices_;
  std::vector<std::unique_ptr<TestClient>> clients_;
  DEVINST ancestor_ = 0x100;
  tDevice* mouse_ = nullptr;
  TestClient* a_ = nullptr;
  TestClient* b_ = nullptr;
};

constexpr ULONG CB = QD_EVENT_FLAG_CALLBACK;

// ---------------------------------------------------------------------------
// Registration.

TEST_F(Events, RegistrationMakesOneHardwareEventThatCompatibleRegistrationsShare) {
  QD_EVENT_REGISTRATION first = Reg(QD_EVENT_MOUSE_BUTTON, 3, CB | QD_EVENT_FLAG_PASS_THROUGH, a_->pos, 11, 0x55);
  ASSERT_EQ(RegisterOn(mouse_, &first), QD_SUCCESS);
  ASSERT_NE(first.hEventHandle, QD_INVALID_HANDLE_VALUE);
  ASSERT_EQ(g_pMain->HWEventList.ulCount, 1u);
  tHWEvent* hw = HW(0);
  EXPECT_EQ(hw->DUID, mouse_->ThisPos);
  EXPECT_EQ(hw->EventType, QD_EVENT_MOUSE_BUTTON);
  EXPECT_EQ(hw->EventUMDFlag, 1u << XPP) << "the one started module that lists the event";
  EXPECT_EQ(hw->RemoveLock.lLock, 1) << "only the list's reference is left";

  // The stored record is the registration with the enabled bit, its
  // hardware event, its own handle and the client.
  tSWEvent* sw = GetSoftwareEventFromHandle(first.hEventHandle);
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(sw->EventType, QD_EVENT_MOUSE_BUTTON);
  EXPECT_EQ(sw->DUID, mouse_->DUID);
  EXPECT_EQ(sw->Param, 3u);
  EXPECT_EQ(sw->Flags, CB | QD_EVENT_FLAG_PASS_THROUGH | QD_EVENT_FLAG_ENABLED);
  EXPECT_EQ(sw->UserData, 11u);
  EXPECT_EQ(sw->Context, 0x55u);
  EXPECT_EQ(sw->hHWEvent, hw->hHWEvent);
  EXPECT_EQ(sw->Client, a_->pos);
  EXPECT_EQ(GetAndLockHardwareEventFromHandle(hw->hHWEvent), hw);
  ReleaseLock(&hw->RemoveLock);

  // A second client's registration joins it; the module reconfigures for both.
  QD_EVENT_REGISTRATION second = Reg(QD_EVENT_MOUSE_BUTTON, 3, CB, b_->pos, 22);
  ASSERT_EQ(RegisterOn(mouse_, &second), QD_SUCCESS);
  EXPECT_EQ(g_pMain->HWEventList.ulCount, 1u);
  EXPECT_EQ(ListOrder(hw), (std::vector<ULONGLONG>{11, 22}));
  ASSERT_EQ(g_moduleCalls.size(), 2u);
  EXPECT_EQ(g_moduleCalls[0].what, "register");
  EXPECT_EQ(g_moduleCalls[0].swCount, 1u);
  EXPECT_EQ(g_moduleCalls[1].swCount, 2u);
  EXPECT_EQ(g_moduleCalls[1].hw, hw->hHWEvent);

  // Another event type of the device gets a hardware event of its own.
  Registered(mouse_, Reg(QD_EVENT_MOUSE_STATUS, 0, CB, a_->pos, 33));
  EXPECT_EQ(g_pMain->HWEventList.ulCount, 2u);
  EXPECT_EQ(HW(1)->EventType, QD_EVENT_MOUSE_STATUS);
}

TEST_F(Events, TheMainProcessRegisteringForItselfIsStoredWithItsOwnClientPosition) {
  tClientShare own = {};
  own.ThisPos = b_->pos;
  g_pClientShare = &own;
  QD_EVENT_REGISTRATION reg = Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, 0, 1);
  ASSERT_EQ(RegisterOn(mouse_, &reg), QD_SUCCESS);
  EXPECT_EQ(reg.ClientPos, b_->pos);
  EXPECT_EQ(GetSoftwareEventFromHandle(reg.hEventHandle)->Client, b_->pos);
}

TEST_F(Events, DuplicatesAreRefusedAndLetterAndDigitKeysCoverTheirState) {
  // The same target twice; another message or window is another target.
  QD_EVENT_REGISTRATION post = Reg(QD_EVENT_MOUSE_BUTTON, 1, QD_EVENT_FLAG_POST_MESSAGE, a_->pos, 1);
  post.hWnd = reinterpret_cast<HWND>(0x1234);
  post.Message = kMessage;
  Registered(mouse_, post);
  QD_EVENT_REGISTRATION again = post;
  EXPECT_EQ(RegisterOn(mouse_, &again), QD_EVENT_DUPLICATION);
  EXPECT_EQ(again.hEventHandle, QD_INVALID_HANDLE_VALUE);
  QD_EVENT_REGISTRATION otherMessage = post;
  otherMessage.Message = kMessage + 1;
  Registered(mouse_, otherMessage);
  QD_EVENT_REGISTRATION otherClient = post;
  otherClient.ClientPos = b_->pos;
  Registered(mouse_, otherClient);
  EXPECT_EQ(g_pMain->HWEventList.ulCount, 1u);
  EXPECT_EQ(HW(0)->pSWEventList->ulCount, 3u);
  QD_EVENT_REGISTRATION callback = Reg(QD_EVENT_MOUSE_BUTTON, 1, CB, a_->pos, 2);
  Registered(mouse_, callback);
  EXPECT_EQ(RegisterOn(mouse_, &callback), QD_EVENT_DUPLICATION);

  tDevice* keyboard = AddDevice(QD_DEVICETYPE_KEYBOARD, 0x02000012, {QD_EVENT_KEYBOARD_KEY});
  ASSERT_NE(keyboard, nullptr);
  struct Case {
    ULONG param, stored;
  } cases[] = {
      {0x070004, 0x07FFFF}, {0x070027, 0x07FFFF}, {0x070028, 0x070028}, {0x070003, 0x070003},
      {0x060004, 0x060004}, {0x170004, 0x170004},
  };
  ULONGLONG user = 100;
  for (const Case& c : cases) {
    QD_EVENT_REGISTRATION key = Reg(QD_EVENT_KEYBOARD_KEY, c.param, CB, a_->pos, ++user);
    ASSERT_EQ(RegisterOn(keyboard, &key), QD_SUCCESS) << std::hex << c.param;
    EXPECT_EQ(key.Param, c.stored) << std::hex << c.param;
    EXPECT_EQ(GetSoftwareEventFromHandle(key.hEventHandle)->Param, c.stored) << std::hex << c.param;
  }
}

TEST_F(Events, AnEventNoStartedModuleProvidesCreatesNothing) {
  QD_EVENT_REGISTRATION wheel = Reg(QD_EVENT_MOUSE_WHEEL, 0, CB, a_->pos, 1);
  EXPECT_EQ(RegisterOn(mouse_, &wheel), QD_INVALID_EVENT);
  EXPECT_EQ(wheel.hEventHandle, QD_INVALID_HANDLE_VALUE);
  EXPECT_EQ(g_pMain->HWEventList.ulCount, 0u);
  EXPECT_TRUE(g_moduleCalls.empty());

  // Missing pieces: nothing is written into the registration.
  QD_EVENT_REGISTRATION reg = Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, a_->pos, 1);
  ULONG size = 5;
  EXPECT_EQ(DeviceRegisterEvent(nullptr, &reg, &size, nullptr), QD_INTERNAL_ERROR);
  EXPECT_EQ(DeviceRegisterEvent(mouse_, nullptr, &size, nullptr), QD_INTERNAL_ERROR);
  EXPECT_EQ(DeviceRegisterEvent(mouse_, &reg, nullptr, nullptr), QD_INTERNAL_ERROR);
  EXPECT_EQ(reg.Status, 0xDEADu);
  EXPECT_EQ(size, 5u);
}

TEST_F(Events, AFailingModuleUndoesTheNewSoftwareEvent) {
  Registered(mouse_, Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, a_->pos, 1));
  g_registerAnswer = QD_HARDWARE_ERROR;
  QD_EVENT_REGISTRATION reg = Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, b_->pos, 2);
  EXPECT_EQ(RegisterOn(mouse_, &reg), QD_HARDWARE_ERROR);
  EXPECT_EQ(reg.hEventHandle, QD_INVALID_HANDLE_VALUE);
  EXPECT_EQ(ListOrder(HW(0)), std::vector<ULONGLONG>{1});
  // Registered for two, then once more for the one left.
  ASSERT_EQ(g_moduleCalls.size(), 3u);
  EXPECT_EQ(g_moduleCalls[2].what, "register");
  EXPECT_EQ(g_moduleCalls[2].swCount, 1u);
}

TEST_F(Events, UnregisteringOneOfTwoRefreshesTheLastWithdrawsAndTheHardwareEventStays) {
  const QD_HANDLE h1 = Registered(mouse_, Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, a_->pos, 1));
  const QD_HANDLE h2 = Registered(mouse_, Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, b_->pos, 2));
  const QD_HANDLE hw = HW(0)->hHWEvent;
  g_moduleCalls.clear();

  EXPECT_EQ(Unregister(h1), QD_SUCCESS);
  ASSERT_EQ(g_moduleCalls.size(), 1u);
  EXPECT_EQ(g_moduleCalls[0].what, "register");
  EXPECT_EQ(g_moduleCalls[0].swCount, 1u);
  EXPECT_EQ(GetSoftwareEventFromHandle(h1), nullptr);

  EXPECT_EQ(Unregister(h2), QD_SUCCESS);
  ASSERT_EQ(g_moduleCalls.size(), 2u);
  EXPECT_EQ(g_moduleCalls[1].what, "unregister");
  EXPECT_EQ(g_moduleCalls[1].swCount, 0u);
  ASSERT_EQ(g_pMain->HWEventList.ulCount, 1u) << "kept, empty, until the device stops";
  EXPECT_EQ(HW(0)->hHWEvent, hw);
  EXPECT_EQ(HW(0)->RemoveLock.lLock, 1);

  EXPECT_EQ(Unregister(h2), QD_INVALID_HANDLE);
  EXPECT_EQ(Unregister(0x12345678), QD_INVALID_HANDLE);

  // A later registration reuses the empty hardware event.
  Registered(mouse_, Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, a_->pos, 3));
  EXPECT_EQ(g_pMain->HWEventList.ulCount, 1u);
  EXPECT_EQ(HW(0)->hHWEvent, hw);
}

TEST_F(Events, AnExclusiveConflictLeavesNoTraceOfTheNewEvent) {
  const QD_HANDLE first = Registered(mouse_, Reg(QD_EVENT_MOUSE_BUTTON, 5, CB | QD_EVENT_FLAG_EXCLUSIVE, a_->pos, 1));
  const size_t callsBefore = g_moduleCalls.size();
  QD_EVENT_REGISTRATION clash = Reg(QD_EVENT_MOUSE_BUTTON, 5, CB | QD_EVENT_FLAG_EXCLUSIVE, b_->pos, 2);
  EXPECT_EQ(RegisterOn(mouse_, &clash), QD_EXCLUSIVE_CONFLICT);
  EXPECT_EQ(clash.hEventHandle, QD_INVALID_HANDLE_VALUE);
  EXPECT_EQ(ListOrder(HW(0)), std::vector<ULONGLONG>{1});
  EXPECT_NE(GetSoftwareEventFromHandle(first), nullptr);
  EXPECT_EQ(g_moduleCalls.size(), callsBefore + 1) << "only reconfigured for the one left";

  // An exclusive one on another parameter does not clash.
  Registered(mouse_, Reg(QD_EVENT_MOUSE_BUTTON, 6, CB | QD_EVENT_FLAG_EXCLUSIVE, b_->pos, 3));

  // Without a CompareEvent handler no event can be ordered.
  gbl_->DeviceTypeHandlers[QD_DEVICETYPE_MOUSE].CompareEvent = nullptr;
  QD_EVENT_REGISTRATION noCompare = Reg(QD_EVENT_MOUSE_BUTTON, 7, CB, b_->pos, 4);
  EXPECT_EQ(RegisterOn(mouse_, &noCompare), QD_INTERNAL_ERROR);
  gbl_->DeviceTypeHandlers[QD_DEVICETYPE_MOUSE].CompareEvent = TestCompare;
  EXPECT_EQ(ListOrder(HW(0)), (std::vector<ULONGLONG>{1, 3}));
}

TEST_F(Events, ExclusiveAndNonMaskableRegistrationsSwapIntoPlaceAndAreOfferedTheEventInThatOrder) {
  constexpr ULONG EX = QD_EVENT_FLAG_EXCLUSIVE, NM = QD_EVENT_FLAG_NON_MASKABLE;
  struct Case {
    const char* what;
    std::vector<std::pair<ULONG, ULONG>> regs;  // flags, parameter; user data is the index + 1
    std::vector<ULONGLONG> order;
    std::vector<ULONGLONG> delivered;  // of an event with parameter 9
  } cases[] = {
      {"an exclusive one takes the first ordinary one's place", {{0, 0}, {0, 0}, {EX, 9}}, {3, 2, 1}, {3}},
      {"a second non-maskable one takes the head", {{NM, 0}, {0, 0}, {NM, 0}}, {3, 2, 1}, {3, 2, 1}},
      {"non-maskable before exclusive", {{0, 0}, {EX, 9}, {NM, 0}}, {3, 1, 2}, {3, 1, 2}},
      {"an exclusive one behind non-maskable ones", {{NM, 0}, {0, 0}, {EX, 9}}, {1, 3, 2}, {1, 3}},
      {"an exclusive that does not match hides nothing", {{0, 0}, {EX, 4}}, {2, 1}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t i = 0; i < c.regs.size(); ++i)
      Registered(mouse_, Reg(QD_EVENT_MOUSE_BUTTON, c.regs[i].second, CB | c.regs[i].first, a_->pos, i + 1));
    EXPECT_EQ(ListOrder(HW(0)), c.order);
    EXPECT_EQ(Dispatch(mouse_, QD_EVENT_MOUSE_BUTTON, 9), 0u);
    EXPECT_EQ(UserData(Records(a_->ReadAll())), c.delivered);
    UnregisterAllEvents(mouse_, 0);
  }
}

TEST_F(Events, RegistrationDoesNotWaitForTheDevicesStateMutex) {
  // A device start holds its state mutex while it registers for itself;
  // here another thread holds it all along.
  HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread holder([&] {
    WaitForSingleObject(mouse_->hDeviceUMDStateMutex, INFINITE);
    SetEvent(held);
    WaitForSingleObject(release, zephtest::kLongWaitMs);
    ReleaseMutex(mouse_->hDeviceUMDStateMutex);
  });
  ASSERT_EQ(WaitForSingleObject(held, zephtest::kLongWaitMs), WAIT_OBJECT_0);
  auto registered = std::async(std::launch::async, [&] {
    QD_EVENT_REGISTRATION reg = Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, a_->pos, 1);
    reg.DUID = mouse_->DUID;
    ULONG size = 0;
    const QD_STATUS status = DeviceRegisterEvent(mouse_, &reg, &size, nullptr);
    if (status == QD_SUCCESS) {
      EXPECT_EQ(Unregister(reg.hEventHandle), QD_SUCCESS);
    }
    return status;
  });
  const bool bDone = registered.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  SetEvent(release);
  holder.join();
  EXPECT_TRUE(bDone);
  EXPECT_EQ(registered.get(), QD_SUCCESS);
  CloseHandle(held);
  CloseHandle(release);
}

TEST_F(Events, ADeviceWithABatteryRegistersForItsStatusWhenItStartsAndLosesItWhenItStops) {
  tClientShare own = {};
  own.ThisPos = b_->pos;
  g_pClientShare = &own;
  tDevice* battery = AddDevice(QD_DEVICETYPE_MOUSE, 0x01000014, {QD_EVENT_MOUSE_STATUS}, 0x01000000);
  ASSERT_NE(battery, nullptr);
  const QD_HANDLE handle = battery->hEnhancedBatteryNotification;
  ASSERT_NE(handle, QD_INVALID_HANDLE_VALUE) << "registered while the start held the state mutex";
  const tSWEvent* sw = GetSoftwareEventFromHandle(handle);
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(sw->EventType, QD_EVENT_MOUSE_STATUS);
  EXPECT_EQ(sw->Param, 5u);
  EXPECT_EQ(sw->Flags, CB | QD_EVENT_FLAG_NON_MASKABLE | QD_EVENT_FLAG_ENABLED);
  EXPECT_EQ(sw->Client, b_->pos) << "the main process's own client record";
  EXPECT_EQ(sw->Callback, OnEnhancedBatteryStatusChange);

  // Its status reaches the main process's own pipe ahead of a client's
  // registration.
  Registered(battery, Reg(QD_EVENT_MOUSE_STATUS, 0, CB, a_->pos, 9));
  Dispatch(battery, QD_EVENT_MOUSE_STATUS, 5);
  EXPECT_EQ(Records(b_->ReadAll()).size(), 1u);
  EXPECT_EQ(Records(a_->ReadAll()).size(), 1u);

  ASSERT_EQ(DeviceGetAndLock(QD_DEVICE_LOCK, kLock, battery->DUID), battery);
  ASSERT_TRUE(DeviceRemove(kLock, QD_DEVICE_LOCK, battery, DEVICE_REMOVE_UNREGISTER_EVENTS));
  EXPECT_EQ(battery->hEnhancedBatteryNotification, QD_INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetSoftwareEventFromHandle(handle), nullptr);
}

TEST_F(Events, FullHandleTablesGiveListOverflow) {
  for (ULONG i = 0; i < QD_SW_EVENT_TABLE_SIZE; ++i)
    ASSERT_NE(Registered(mouse_, Reg(QD_EVENT_MOUSE_BUTTON, i + 1, CB, a_->pos, i)), QD_INVALID_HANDLE_VALUE);
  QD_EVENT_REGISTRATION reg = Reg(QD_EVENT_MOUSE_BUTTON, 5000, CB, a_->pos, 5000);
  EXPECT_EQ(RegisterOn(mouse_, &reg), QD_LIST_OVERFLOW);
  EXPECT_EQ(reg.hEventHandle, QD_INVALID_HANDLE_VALUE);
  EXPECT_EQ(HW(0)->pSWEventList->ulCount, QD_SW_EVENT_TABLE_SIZE) << "no event without a handle is kept";
  UnregisterAllEvents(mouse_, 0);

  // Modules that never reuse a hardware event: one each, up to the table.
  g_neverCompatible = true;
  for (ULONG i = 0; i < QD_HW_EVENT_TABLE_SIZE; ++i) {
    QD_EVENT_REGISTRATION reg = Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, a_->pos, i);
    ASSERT_EQ(RegisterOn(mouse_, &reg), QD_SUCCESS);
  }
  QD_EVENT_REGISTRATION more = Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, a_->pos, 999);
  EXPECT_EQ(RegisterOn(mouse_, &more), QD_LIST_OVERFLOW);
  EXPECT_EQ(g_pMain->HWEventList.ulCount, QD_HW_EVENT_TABLE_SIZE);
}

TEST_F(Events, StoppingADeviceRemovesAllItsEventsAndTheirHandles) {
  tDevice* other = AddDevice(QD_DEVICETYPE_MOUSE, 0x01000013, {QD_EVENT_MOUSE_BUTTON});
  ASSERT_NE(other, nullptr);
  const QD_HANDLE handles[] = {
      Registered(mouse_, Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, a_->pos, 1)),
      Registered(mouse_, Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, b_->pos, 2)),
      Registered(mouse_, Reg(QD_EVENT_MOUSE_STATUS, 0, CB, a_->pos, 3)),
  };
  const QD_HANDLE kept = Registered(other, Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, a_->pos, 4));
  ASSERT_EQ(g_pMain->HWEventList.ulCount, 3u);
  const QD_HANDLE hwHandles[] = {HW(0)->hHWEvent, HW(1)->hHWEvent};
  g_moduleCalls.clear();

  // The device slot's removal stops the device and hides it.
  tDevice* locked = DeviceGetAndLock(QD_DEVICE_LOCK, kLock, mouse_->DUID);
  ASSERT_EQ(locked, mouse_);
  ASSERT_TRUE(DeviceRemove(kLock, QD_DEVICE_LOCK, mouse_, DEVICE_REMOVE_UNREGISTER_EVENTS));
  EXPECT_EQ(mouse_->bStarted, 0);
  ASSERT_EQ(g_pMain->HWEventList.ulCount, 1u);
  EXPECT_EQ(HW(0)->DUID, other->ThisPos);
  for (QD_HANDLE h : handles) {
    EXPECT_EQ(GetSoftwareEventFromHandle(h), nullptr);
    EXPECT_EQ(Unregister(h), QD_INVALID_HANDLE);
  }
  for (QD_HANDLE h : hwHandles) EXPECT_EQ(GetAndLockHardwareEventFromHandle(h), nullptr);
  EXPECT_EQ(Calls("unregister"), 2u) << "each hardware event withdrawn from its module once";
  EXPECT_NE(GetSoftwareEventFromHandle(kept), nullptr);

  // Without the flag the modules are not called; the result is the last
  // module's answer.
  Registered(other, Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, b_->pos, 5));
  g_moduleCalls.clear();
  EXPECT_EQ(UnregisterAllEvents(other, 0), QD_SUCCESS);
  EXPECT_TRUE(g_moduleCalls.empty());
  EXPECT_EQ(g_pMain->HWEventList.ulCount, 0u);
  Registered(other, Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, b_->pos, 6));
  EXPECT_EQ(UnregisterAllEvents(other, DEVICE_REMOVE_UNREGISTER_EVENTS), 0x1234u);
}

// ---------------------------------------------------------------------------
// Dispatch.

TEST_F(Events, APipeRecordCarriesTheEventTheRegistrationAndTheExtraData) {
  const QD_HANDLE h = Registered(mouse_, Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, a_->pos, 0xAB, 0x77));
  const BYTE extra[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(Dispatch(mouse_, QD_EVENT_MOUSE_BUTTON, 0x1F2E3D4C5Bull, extra, sizeof extra), 0u);
  EXPECT_EQ(Dispatch(mouse_, QD_EVENT_MOUSE_BUTTON, 7, extra, 0), 0u) << "a pointer without a size";
  EXPECT_EQ(Dispatch(mouse_, QD_EVENT_MOUSE_BUTTON, 8), 0u);
  EXPECT_EQ(a_->share.lBytesInPipe, static_cast<LONG>(3 * sizeof(tNotification) + sizeof extra));
  const auto records = Records(a_->ReadAll());
  ASSERT_EQ(records.size(), 3u);
  const tSWEvent stored = *GetSoftwareEventFromHandle(h);
  for (size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    const tNotification& r = records[i].head;
    EXPECT_EQ(r.ulSequence, i);
    EXPECT_EQ(r.EventData.Size, sizeof(QD_EVENT_DATA));
    EXPECT_EQ(r.EventData.EventType, QD_EVENT_MOUSE_BUTTON);
    EXPECT_EQ(r.EventData.DUID, mouse_->DUID);
    EXPECT_EQ(r.EventData.ExtraData, nullptr);
    EXPECT_EQ(r.EventData.ExtraDataSize, 0u);
    EXPECT_EQ(memcmp(&r.SWEvent, &stored, sizeof stored), 0) << "a copy of the registration";
  }
  EXPECT_EQ(records[0].head.EventData.Param, 0x1F2E3D4C5Bull);
  EXPECT_EQ(records[0].head.ulSize, sizeof(tNotification) + sizeof extra);
  EXPECT_EQ(records[0].head.ulExtraSize, sizeof extra);
  EXPECT_EQ(records[0].extra, std::vector<BYTE>(extra, extra + sizeof extra));
  for (size_t i : {1, 2}) {
    EXPECT_EQ(records[i].head.ulSize, sizeof(tNotification));
    EXPECT_EQ(records[i].head.ulExtraSize, 0u);
  }
  EXPECT_EQ(a_->share.ulNotificationSequence, 3u);
  EXPECT_EQ(a_->share.lBytesInPipe, 0);
  EXPECT_EQ(a_->record->bLastWriteTimedOut, 0);
}

// A dispatching thread keeps one event for its overlapped writes, used for
// every write it makes, and the event goes with the thread.
TEST_F(Events, TheWriteEventOfADispatchingThreadGoesWithTheThread) {
  Registered(mouse_, Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, a_->pos, 0xAB, 0x77));
  EXPECT_EQ(Dispatch(mouse_, QD_EVENT_MOUSE_BUTTON, 1), 0u);
  EXPECT_EQ(Records(a_->ReadAll()).size(), 1u);
  const auto dispatchOnAThread = [&] {
    std::thread([&] {
      EXPECT_EQ(Dispatch(mouse_, QD_EVENT_MOUSE_BUTTON, 2), 0u);
      EXPECT_EQ(Dispatch(mouse_, QD_EVENT_MOUSE_BUTTON, 3), 0u);
    }).join();
  };
  // One thread first, so that what the process makes once, on its first
  // thread of this kind, is counted before.
  dispatchOnAThread();
  const DWORD pid = GetCurrentProcessId();
  const DWORD before = zephtest::HandlesOfProcess(pid);
  ASSERT_GT(before, 0u);
  constexpr int kThreads = 8;
  for (int i = 0; i < kThreads; ++i) dispatchOnAThread();
  EXPECT_EQ(Dispatch(mouse_, QD_EVENT_MOUSE_BUTTON, 4), 0u);
  EXPECT_EQ(Records(a_->ReadAll()).size(), 19u);
  // A handle kept per thread would grow the count by at least one a thread;
  // the process's other threads may hold one more or less meanwhile.
  const long grown = static_cast<long>(zephtest::HandlesOfProcess(pid)) - static_cast<long>(before);
  EXPECT_LT(grown, kThreads) << "handles before: " << before;
}

// A size that would wrap the record's size, or a record the reader would
// refuse, is not written: the client's stream stays in step.
TEST_F(Events, ExtraDataTooLargeForARecordIsNotDelivered) {
  Registered(mouse_, Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, a_->pos, 0xAB, 0x77));
  const BYTE extra[] = {1, 2, 3, 4};
  for (ULONG size : {static_cast<ULONG>(0xFFFFFFF0u), QD_MAX_NOTIFICATION_SIZE}) {
    SCOPED_TRACE(size);
    Dispatch(mouse_, QD_EVENT_MOUSE_BUTTON, 1, extra, size);
  }
  EXPECT_EQ(a_->share.lBytesInPipe, 0);
  EXPECT_EQ(Dispatch(mouse_, QD_EVENT_MOUSE_BUTTON, 2, extra, sizeof extra), 0u);
  const auto records = Records(a_->ReadAll());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].head.EventData.Param, 2u);
}

TEST_F(Events, PostedMessagesGoFromTheMainProcessAndFromTheClientInTheServiceRole) {
  HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  auto post = [&](ULONG flags, ULONGLONG user) {
    QD_EVENT_REGISTRATION reg = Reg(QD_EVENT_MOUSE_BUTTON, 0, flags, a_->pos, user);
    reg.hWnd = window;
    reg.Message = kMessage;
    return Registered(mouse_, reg);
  };
  auto taken = [&] {
    std::vector<std::pair<WPARAM, LPARAM>> out;
    MSG msg;
    while (PeekMessageA(&msg, window, kMessage, kMessage, PM_REMOVE)) out.push_back({msg.wParam, msg.lParam});
    return out;
  };

  const QD_HANDLE postOnly = post(QD_EVENT_FLAG_POST_MESSAGE, 0x71);
  EXPECT_EQ(Dispatch(mouse_, QD_EVENT_MOUSE_BUTTON, 0x4321), 0u);
  EXPECT_EQ(taken(), (std::vector<std::pair<WPARAM, LPARAM>>{{0x4321, 0x71}}));
  EXPECT_TRUE(a_->ReadAll(50).empty()) << "posted only";
  Unregister(postOnly);

  // Posted and through the pipe; the record tells the reader not to post.
  const QD_HANDLE both = post(QD_EVENT_FLAG_POST_MESSAGE | CB, 0x72);
  EXPECT_EQ(Dispatch(mouse_, QD_EVENT_MOUSE_BUTTON, 0x55), 0u);
  EXPECT_EQ(taken(), (std::vector<std::pair<WPARAM, LPARAM>>{{0x55, 0x72}}));
  auto records = Records(a_->ReadAll());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].head.SWEvent.Flags, CB | QD_EVENT_FLAG_ENABLED);
  Unregister(both);

  gbl_->ulProcessType = PROCESS_SERVICE;
  post(QD_EVENT_FLAG_POST_MESSAGE, 0x73);
  EXPECT_EQ(Dispatch(mouse_, QD_EVENT_MOUSE_BUTTON, 0x66), 0u);
  EXPECT_TRUE(taken().empty()) << "the service leaves the posting to the client";
  records = Records(a_->ReadAll());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].head.SWEvent.Flags, QD_EVENT_FLAG_POST_MESSAGE | QD_EVENT_FLAG_ENABLED);
  EXPECT_EQ(records[0].head.EventData.Param, 0x66u);
  DestroyWindow(window);
}

TEST_F(Events, DispatchWalkOutcomes) {
  constexpr ULONG PT = QD_EVENT_FLAG_PASS_THROUGH, DF = QD_EVENT_FLAG_DEFAULT, EX = QD_EVENT_FLAG_EXCLUSIVE;
  constexpr QD_POSITION kGone = 0x7777777;  // names no client record
  struct Reg_ {
    ULONG flags;
    ULONG result;
    bool disabled = false;
    QD_POSITION client = 0;  // 0: client A
  };
  struct Case {
    const char* what;
    std::vector<Reg_> regs;
    std::vector<ULONGLONG> delivered;
    ULONG forward;
  } cases[] = {
      {"no match", {{0, 0}}, {}, 1},
      {"a match not delivered consumes the event", {{0, 1}}, {}, 0},
      {"unless it passes the event through", {{PT, 1}}, {}, 1},
      {"a delivered pass-through one", {{PT, 2}, {PT, 2}}, {1, 2}, 1},
      {"one that does not pass it through is enough", {{PT, 2}, {0, 2}}, {1, 2}, 0},
      {"an exclusive match not delivered ends the walk", {{EX, 1}, {0, 2}}, {}, 0},
      {"a delivered exclusive one hides the rest", {{EX, 2}, {0, 2}}, {1}, 0},
      {"a disabled one is skipped but consumes", {{PT, 2, true}, {PT, 2}}, {2}, 1},
      {"a disabled one that does not pass through", {{0, 2, true}, {PT, 2}}, {2}, 0},
      {"a disabled exclusive one hides nothing", {{EX, 2, true}, {0, 2}}, {2}, 0},
      {"a default one before an ordinary one", {{DF, 2}, {0, 2}}, {2}, 0},
      {"a default one behind an ordinary one", {{0, 2}, {DF, 2}}, {1}, 0},
      {"a default one behind one that did not match", {{0, 0}, {DF, 2}}, {}, 0},
      {"of two default ones the second", {{DF, 2}, {DF, 2}}, {2}, 0},
      {"a default one alone", {{DF, 2}}, {1}, 0},
      {"a skipped default exclusive one hides nothing", {{DF | EX, 2}, {0, 2}}, {2}, 0},
      {"an unknown result is skipped", {{PT, 7}, {PT, 2}}, {2}, 1},
      {"a client that is gone is skipped, exclusive or not", {{EX, 2, false, kGone}, {0, 2}}, {2}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t i = 0; i < c.regs.size(); ++i) {
      const Reg_& r = c.regs[i];
      const QD_HANDLE h = Registered(
          mouse_, Reg(QD_EVENT_MOUSE_BUTTON, static_cast<ULONG>(i), CB | r.flags, r.client ? r.client : a_->pos,
                      i + 1, Result(r.result)));
      if (r.disabled) GetSoftwareEventFromHandle(h)->Flags &= ~QD_EVENT_FLAG_ENABLED;
    }
    EXPECT_EQ(Dispatch(mouse_, QD_EVENT_MOUSE_BUTTON, 1), c.forward);
    EXPECT_EQ(UserData(Records(a_->ReadAll(50))), c.delivered);
    UnregisterAllEvents(mouse_, 0);
  }

  // A client whose removal is pending is skipped as well.
  Registered(mouse_, Reg(QD_EVENT_MOUSE_BUTTON, 0, CB | EX, b_->pos, 1));
  Registered(mouse_, Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, a_->pos, 2));
  b_->record->ClientLock.lRemoval = 1;
  EXPECT_EQ(Dispatch(mouse_, QD_EVENT_MOUSE_BUTTON, 1), 0u);
  EXPECT_EQ(UserData(Records(a_->ReadAll(50))), std::vector<ULONGLONG>{2});
  EXPECT_TRUE(b_->ReadAll(50).empty());
  b_->record->ClientLock.lRemoval = 0;
  EXPECT_EQ(b_->record->ClientLock.lLock, 0);
}

TEST_F(Events, DispatchWithoutItsPiecesDeliversNothing) {
  Registered(mouse_, Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, a_->pos, 1));
  tHWEvent* hw = HW(0);
  EXPECT_EQ(DeviceDispatchEvent(nullptr, hw, 1, nullptr, 0), 0u);
  EXPECT_EQ(DeviceDispatchEvent(mouse_, nullptr, 1, nullptr, 0), 0u);
  gbl_->DeviceTypeHandlers[QD_DEVICETYPE_MOUSE].CompareEvent = nullptr;
  EXPECT_EQ(DeviceDispatchEvent(mouse_, hw, 1, nullptr, 0), 0u);
  gbl_->DeviceTypeHandlers[QD_DEVICETYPE_MOUSE].CompareEvent = TestCompare;
  gbl_->ulProcessType = PROCESS_CLIENT;
  EXPECT_EQ(DeviceDispatchEvent(mouse_, hw, 1, nullptr, 0), 0u) << "a client never dispatches";
  gbl_->ulProcessType = PROCESS_MAIN;
  EXPECT_TRUE(a_->ReadAll(50).empty());
}

TEST_F(Events, ASynchronousDeliveryWaitsForTheClientToFinish) {
  Registered(mouse_, Reg(QD_EVENT_MOUSE_BUTTON, 0, CB | QD_EVENT_FLAG_SYNCHRONOUS, a_->pos, 1));
  // An answer ends the wait long before a wait of 20 s would: the bounds
  // tell the two apart on a loaded machine too.
  constexpr DWORD kLongSyncWaitMs = 20000;
  for (const DWORD answerMs : {300u, 0u}) {
    SCOPED_TRACE(answerMs ? "the client answers" : "the client never answers");
    EventDispatchSetWaits(QD_NOTIFY_WRITE_TIMEOUT_MS, QD_NOTIFY_SLOW_CLIENT_TIMEOUT_MS,
                          answerMs ? kLongSyncWaitMs : QD_NOTIFY_SYNC_WAIT_MS);
    const DWORD start = GetTickCount();
    auto dispatched = std::async(std::launch::async, [&] {
      Dispatch(mouse_, QD_EVENT_MOUSE_BUTTON, 1);
      return GetTickCount() - start;
    });
    std::vector<BYTE> bytes;
    ASSERT_TRUE(zephtest::WaitFor([&] {
      const std::vector<BYTE> more = a_->ReadAll(0);
      bytes.insert(bytes.end(), more.begin(), more.end());
      return !Records(bytes).empty();
    }));
    const auto records = Records(bytes);
    ASSERT_EQ(records.size(), 1u);
    if (answerMs) {
      Sleep(answerMs);
      char name[64];
      snprintf(name, sizeof name, QD_NOTIFICATION_DONE_FORMAT, static_cast<unsigned>(records[0].head.ulSequence),
               static_cast<unsigned>(a_->pos));
      HANDLE done = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
      ASSERT_NE(done, nullptr) << name;
      SetEvent(done);
      CloseHandle(done);
    }
    const DWORD took = dispatched.get();
    if (answerMs) {
      EXPECT_GE(took, answerMs);
      EXPECT_LT(took, kLongSyncWaitMs - 5000);
    } else {
      EXPECT_GE(took, QD_NOTIFY_SYNC_WAIT_MS - 20);
      EXPECT_LT(took, 10000u);
    }
  }
}

TEST_F(Events, AClientThatDoesNotReadLosesNotificationsAndAfterATimeOutCostsOnlyTheShortWait) {
  // A long wait and a short one far enough apart for a loaded machine.
  constexpr DWORD kWriteMs = 10000, kSlowClientMs = 100;
  EventDispatchSetWaits(kWriteMs, kSlowClientMs, QD_NOTIFY_SYNC_WAIT_MS);
  Registered(mouse_, Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, a_->pos, 1));
  std::vector<BYTE> extra(1500, 0x5A);
  // Fill the pipe's buffer until a write has to wait.
  DWORD took = 0;
  for (int i = 0; i < 20 && a_->record->bLastWriteTimedOut == 0; ++i) {
    const DWORD start = GetTickCount();
    Dispatch(mouse_, QD_EVENT_MOUSE_BUTTON, i, extra.data(), static_cast<ULONG>(extra.size()));
    took = GetTickCount() - start;
  }
  ASSERT_EQ(a_->record->bLastWriteTimedOut, 1);
  EXPECT_GE(took, kWriteMs - 20);
  EXPECT_LT(took, 4 * kWriteMs);
  const DWORD start = GetTickCount();
  Dispatch(mouse_, QD_EVENT_MOUSE_BUTTON, 99, extra.data(), static_cast<ULONG>(extra.size()));
  took = GetTickCount() - start;
  EXPECT_GE(took, kSlowClientMs - 20);
  EXPECT_LT(took, kWriteMs / 2) << "the short wait, not the long one";
  EXPECT_EQ(a_->record->bLastWriteTimedOut, 1);
}

// A client that reads slowly takes the first part of a record whose write
// then times out, so the rest must follow before the next record: the
// stream holds whole records only, in order, and the events after the
// client caught up arrive.
TEST_F(Events, ASlowClientWhoseWritesTimeOutStillGetsWholeRecords) {
  Registered(mouse_, Reg(QD_EVENT_MOUSE_BUTTON, 0, CB, a_->pos, 1));
  std::vector<BYTE> extra(1500, 0x5A);
  std::vector<BYTE> bytes;
  std::atomic<bool> slow{true};
  std::thread reader([&] {
    // A few bytes at a time: a write that had to wait is taken part-way.
    while (slow) {
      DWORD available = 0;
      PeekNamedPipe(a_->readEnd, nullptr, 0, nullptr, &available, nullptr);
      if (available != 0) {
        BYTE chunk[40];
        OVERLAPPED ov = {};
        ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        DWORD read = 0;
        if (ReadFile(a_->readEnd, chunk, sizeof chunk, nullptr, &ov) || GetLastError() == ERROR_IO_PENDING)
          GetOverlappedResult(a_->readEnd, &ov, &read, TRUE);
        CloseHandle(ov.hEvent);
        bytes.insert(bytes.end(), chunk, chunk + read);
        InterlockedExchangeAdd(&a_->share.lBytesInPipe, -static_cast<LONG>(read));
      }
      Sleep(30);
    }
  });
  ULONG timeouts = 0;
  for (ULONG param = 0; param < 12; ++param) {
    Dispatch(mouse_, QD_EVENT_MOUSE_BUTTON, param, extra.data(), static_cast<ULONG>(extra.size()));
    timeouts += a_->record->bLastWriteTimedOut;
  }
  slow = false;
  reader.join();
  EXPECT_GT(timeouts, 0u);

  // The client catches up.
  std::vector<BYTE> more = a_->ReadAll();
  bytes.insert(bytes.end(), more.begin(), more.end());
  for (ULONG later = 100; later < 103; ++later) {
    Dispatch(mouse_, QD_EVENT_MOUSE_BUTTON, later, extra.data(), static_cast<ULONG>(extra.size()));
    more = a_->ReadAll();
    bytes.insert(bytes.end(), more.begin(), more.end());
  }
  EXPECT_EQ(a_->record->bLastWriteTimedOut, 0);

  const std::vector<Record> records = Records(bytes);
  size_t whole = 0;
  for (const Record& r : records) whole += r.head.ulSize;
  EXPECT_EQ(whole, bytes.size()) << "the stream lost a record boundary";
  ASSERT_GE(records.size(), 3u);
  std::vector<ULONGLONG> params;
  for (const Record& r : records) {
    params.push_back(r.head.EventData.Param);
    EXPECT_EQ(r.extra, extra);
  }
  EXPECT_TRUE(std::is_sorted(params.begin(), params.end()));
  EXPECT_EQ(std::vector<ULONGLONG>(params.end() - 3, params.end()), (std::vector<ULONGLONG>{100, 101, 102}));
  EXPECT_EQ(a_->share.lBytesInPipe, 0);
}

}  // namespace
