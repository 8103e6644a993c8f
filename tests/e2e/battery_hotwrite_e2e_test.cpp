// Battery queries and framed writes end to end: a client program against
// ZEPHMNPR.exe with the debugging module, which fills a device's battery
// fields, raises its status events and answers framed writes by signalling
// the duplicated completion event of the outcome a test chooses.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BatteryMgr.h"
#include "CommonAppDataRedirect.h"
#include "E2eHarness.h"
#include "HotWriteBlock.h"

using namespace zephtest;
using namespace zephtest::e2e;

namespace {

// gtest sets up global environments before the first fixture, so this is in place before any
// client or main process starts. Processes started with handle inheritance would otherwise get
// hold of the test runner's streams. gtest owns and deletes the registered object, hence the plain
// new.
class NoInheritedStreams : public ::testing::Environment {
 public:
  void SetUp() override { KeepStandardStreamsToThisProcess(); }
};
::testing::Environment* const g_streams = ::testing::AddGlobalTestEnvironment(new NoInheritedStreams);

// In seconds, 2,592,000: the unit in which the battery test gives the nominal mileage and expects
// the reply.
constexpr ULONG kThirtyDays = 30 * 86400;
// Hex text, two digits a byte, as the client command takes it. It has digits only, so comparing it
// with the output of Hex() does not depend on letter case.
const std::string kTenBytes = "00112233445566778899";

// Each test gets its own client and main process. SetUp can stop at any failed ASSERT, and gtest
// then still runs TearDown, so TearDown checks what exists before it ends it.
class BatteryHotWriteE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(SharedMemoryExists()) << "another process still holds QD_ZEPH_SharedGblMem";
    ASSERT_TRUE(install_.ok());
    ASSERT_TRUE(appData_.ok());
    // The trace and Flags settings must be in place before the client starts, because the client's
    // load of the library starts the main process that works under them.
    ASSERT_TRUE(trace_.Apply(install_.TraceLog()));
    ASSERT_TRUE(zephFlags_.Delete());
    client_ = std::make_unique<Client>();
    ASSERT_TRUE(client_->Start(install_));
    ASSERT_EQ(client_->LoadAndOpen(), "") << install_.Trace();
    // Possible only now: the main process exists once the client has loaded the library, and its
    // process id is what the debug connection needs.
    ASSERT_TRUE(main_.Attach()) << install_.Trace();
    ASSERT_TRUE(debug_.Connect(main_.Pid()));
  }
  // The order matters: the debug connection closes first, then the client leaves, and the main
  // process is closed last. The wait is an EXPECT, so Forget still runs when the main process does
  // not end.
  void TearDown() override {
    debug_.Close();
    if (client_) client_->Quit();
    client_.reset();
    if (main_.Attached() && main_.Running()) {
      if (HWND window = main_.Window()) PostMessageA(window, WM_CLOSE, 0, 0);
      EXPECT_TRUE(main_.WaitExit().has_value()) << "the main process outlived its clients";
    }
    main_.Forget();
  }

  // A mouse whose module serves framed writes, or reports battery status.
  QD_DUID PlugMouse(ULONG ancestor, const std::string& caps = "") {
    // The model number and the name "Battery_mouse" also form the name of the battery log that the
    // battery test reads; change them together.
    const QD_DUID duid = debug_.Plug({QD_DEVICETYPE_MOUSE, 0x01000A05, ancestor, 0, QD_USB,
                                      {QD_HOT_WRITE, QD_GET_BATTERY_STATUS}, {QD_EVENT_MOUSE_STATUS},
                                      "Sim_Battery_Mouse", "Battery_mouse", "H1234_5678_05", caps});
    // An ASSERT cannot be used in a function that returns a value, so after a failed plug the test
    // goes on with the invalid DUID.
    EXPECT_NE(duid, QD_INVALID_DUID_VALUE);
    return duid;
  }
  // The client program's record in the shared client list.
  QD_POSITION ClientPosition(DWORD pid) {
    tMainShare* share = main_.Share();
    QD_POSITION pos = QD_INVALID_POS;
    for (auto* c = static_cast<tClient*>(ListGetFirst(share, &share->clientList, &pos)); c;
         c = static_cast<tClient*>(ListGetNext(share, &share->clientList, &pos)))
      if (c->dwProcessId == pid) return c->ThisPos;
    return QD_INVALID_POS;
  }
  // Builds the client command: device, flags, time-out in milliseconds, then the data as hex. "-"
  // as data asks for an empty write.
  std::string HotWrite(QD_DUID duid, ULONG flags, ULONG timeout, const std::string& data = kTenBytes) {
    return "hotwrite " + Num(duid) + " " + Num(flags) + " " + Num(timeout) + " " + data;
  }
  tDbgHotReply Last() {
    tDbgHotReply reply;
    debug_.Exchange(DBG_CMD_HOT_LAST, &reply);
    return reply;
  }
  // Asks the module to signal the event of one outcome for a write it keeps. Call Kept() first:
  // the write reaches the module in its own time.
  tDbgHotReply Signal(ULONG outcome) {
    tDbgHotSignalRequest request = {};
    request.ulOutcome = outcome;
    tDbgHotReply reply;
    debug_.Exchange(&request, DBG_CMD_HOT_SIGNAL, &reply);
    return reply;
  }
  // Until the module keeps a blocking write.
  bool Kept(ULONG count = 1) {
    // Polls, since an asynchronous write is still on its way when its command returns. The status
    // is checked before the count, so a failed exchange never counts as a kept write.
    return WaitFor([&] {
      const tDbgHotReply last = Last();
      return last.Reply.Status == QD_SUCCESS && last.ulKept >= count;
    });
  }

  Install install_;
  CommonAppDataRedirect appData_;
  TraceSettings trace_;
  RegValueGuard zephFlags_{HKEY_LOCAL_MACHINE, kZephKey, L"Flags"};
  RegValueGuard driverType_{HKEY_CURRENT_USER, kZephKey, L"DriverType"};
  RegValueGuard settingsCleared_{HKEY_CURRENT_USER, kZephKey, L"MouseSettingsCleared"};
  MainProcess main_;
  DebugModule debug_;
  // A pointer, so that the client program is made in SetUp after the settings are written and is
  // gone in TearDown before the main process is closed.
  std::unique_ptr<Client> client_;
};

// ---------------------------------------------------------------------------
// Framed writes.

TEST_F(BatteryHotWriteE2E, TenBytesTravelAsOneBlockWithTheClientsPositionFromItsSlot) {
  const QD_DUID mouse = PlugMouse(0x6101);
  // The answer is set before the write, because the module refuses a function that it has no
  // answer for.
  ASSERT_EQ(debug_.Answer(mouse, QD_HOT_WRITE, QD_SUCCESS, {}, 0), QD_SUCCESS);
  const Fields f = client_->Do(HotWrite(mouse, 0, 0));
  EXPECT_EQ(Value(f, "status"), QD_SUCCESS) << Text(f, "status");
  EXPECT_EQ(Value(f, "handles"), 0u);
  // The caller's record comes back as it was, pCRP cleared.
  const std::string record = Text(f, "record");
  // The record is hex text, so digit 80 is byte 40: the last eight bytes of the 48-byte record.
  EXPECT_EQ(record.substr(80, 16), "0000000000000000") << record;

  const std::vector<tDbgCall> calls = debug_.ControlCalls(mouse, QD_HOT_WRITE);
  ASSERT_EQ(calls.size(), 1u);
  // The data starts at offset 128 and is 10 bytes long: 128 + 10 = 138.
  EXPECT_EQ(calls[0].ulDataSize, 138u);
  const tDbgHotReply last = Last();
  ASSERT_EQ(last.Reply.Status, QD_SUCCESS);
  EXPECT_EQ(last.ulRecordSize, 48u);
  EXPECT_EQ(last.ullDataSize, 10u);
  EXPECT_EQ(last.ullDataOffset, 128u);
  EXPECT_EQ(Hex(last.Data, 10), kTenBytes);
  EXPECT_EQ(last.ClientPos, ClientPosition(client_->Pid()));
  for (ULONGLONG h : last.hDupBlockUntilComplete) EXPECT_EQ(h, 0u) << "nothing to signal";
  EXPECT_EQ(last.ulKept, 0u);

  // A write that does not block returns the module's status.
  ASSERT_EQ(debug_.Answer(mouse, QD_HOT_WRITE, QD_SESSION_LOCKED, {}, 0), QD_SUCCESS);
  EXPECT_EQ(Value(client_->Do(HotWrite(mouse, 0, 0)), "status"), QD_SESSION_LOCKED);
}

TEST_F(BatteryHotWriteE2E, EachSignalledOutcomeOfABlockingWriteIsItsStatus) {
  const QD_DUID mouse = PlugMouse(0x6102);
  ASSERT_EQ(debug_.Answer(mouse, QD_HOT_WRITE, QD_SUCCESS, {}, 0), QD_SUCCESS);
  const struct {
    ULONG outcome;
    QD_STATUS status;
  } cases[] = {{HOT_OUTCOME_SUCCESS, QD_SUCCESS},
               {HOT_OUTCOME_FAILURE, QD_UNSUCCESSFULL},
               {HOT_OUTCOME_DISCONNECT, QD_DEVICE_REMOVAL},
               {HOT_OUTCOME_SEQUENCE_ERROR, QD_SEQUENCE_ERROR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    // Run as "async" because the time-out is infinite: a plain command would not return, and the
    // test could never send the signal that ends the write. "await w" collects its result later.
    ASSERT_EQ(Value(client_->Do("async w " + HotWrite(mouse, HOT_BLOCK_UNTIL_COMPLETE, 0xFFFFFFFF)), "status"),
              QD_SUCCESS);
    ASSERT_TRUE(Kept());
    const tDbgHotReply kept = Last();
    // An event exists for each possible outcome, as the client's handle and as the module's
    // duplicate, whichever one is signalled below.
    for (ULONG i = 0; i < HOT_OUTCOME_COUNT; ++i) {
      EXPECT_NE(kept.hDupBlockUntilComplete[i], 0u) << i;
      EXPECT_NE(kept.hBlockUntilComplete[i], 0u) << i;
    }
    const tDbgHotReply signalled = Signal(c.outcome);
    ASSERT_EQ(signalled.Reply.Status, QD_SUCCESS);
    EXPECT_TRUE(signalled.bSignalled) << "the duplicate is an event of the client's";
    const Fields f = client_->Do("await w");
    EXPECT_EQ(Value(f, "status"), c.status) << Text(f, "status");
    EXPECT_EQ(Value(f, "handles"), 0u) << "the client's events are closed";
  }
}

TEST_F(BatteryHotWriteE2E, ATimeOutOfZeroTimesOutAndARefusedWriteReturnsAtOnce) {
  const QD_DUID mouse = PlugMouse(0x6103);
  ASSERT_EQ(debug_.Answer(mouse, QD_HOT_WRITE, QD_SUCCESS, {}, 0), QD_SUCCESS);
  Fields f = client_->Do(HotWrite(mouse, HOT_BLOCK_UNTIL_COMPLETE, 0));
  EXPECT_EQ(Value(f, "status"), QD_TIMEOUT);
  EXPECT_EQ(Value(f, "handles"), 0u);
  // The module still holds the write; its signal now finds nobody waiting.
  ASSERT_TRUE(Kept());
  // This also lets go of the kept write, so that the refused write below can be expected to leave
  // a count of 0.
  EXPECT_TRUE(Signal(HOT_OUTCOME_SUCCESS).bSignalled);

  // Refused by the module: the refusal, without waiting for the transfer
  // that never comes, and the module kept nothing.
  ASSERT_EQ(debug_.Answer(mouse, QD_HOT_WRITE, QD_DEVICE_NOT_CAPABLE, {}, 0), QD_SUCCESS);
  // The infinite time-out is the point: a client that waited in spite of the refusal would not
  // come back from this command.
  f = client_->Do(HotWrite(mouse, HOT_BLOCK_UNTIL_COMPLETE, 0xFFFFFFFF));
  EXPECT_EQ(Value(f, "status"), QD_DEVICE_NOT_CAPABLE) << Text(f, "status");
  EXPECT_EQ(Value(f, "handles"), 0u);
  const tDbgHotReply refused = Last();
  EXPECT_EQ(refused.Answered, QD_DEVICE_NOT_CAPABLE);
  EXPECT_EQ(refused.ulKept, 0u);

  // An empty write is refused in the main process before the module.
  const size_t before = debug_.ControlCalls(mouse, QD_HOT_WRITE).size();
  f = client_->Do(HotWrite(mouse, HOT_BLOCK_UNTIL_COMPLETE, 0xFFFFFFFF, "-"));
  EXPECT_EQ(Value(f, "status"), QD_INVALID_PARAMETER);
  // Compared with the earlier count, since the log still holds this test's first two writes.
  EXPECT_EQ(debug_.ControlCalls(mouse, QD_HOT_WRITE).size(), before);
  EXPECT_TRUE(main_.Running());
}

TEST_F(BatteryHotWriteE2E, AnUnreadableDataPointerFailsBeforeAnythingIsMadeOrSent) {
  const QD_DUID mouse = PlugMouse(0x6104);
  ASSERT_EQ(debug_.Answer(mouse, QD_HOT_WRITE, QD_SUCCESS, {}, 0), QD_SUCCESS);
  const Fields f = client_->Do(HotWrite(mouse, HOT_BLOCK_UNTIL_COMPLETE, 0xFFFFFFFF) + " unreadable");
  EXPECT_EQ(Value(f, "status"), QD_INVALID_POINTER);
  EXPECT_EQ(Value(f, "handles"), 0u) << "no event was made";
  const std::string record = Text(f, "record");
  // Values are little-endian: 30 is 0x30, the record size of 48, and the 01 at byte 8 is the flags
  // value. Below, digit 32 is byte 16 (0a, ten bytes of data) and digit 64 is byte 32.
  EXPECT_EQ(record.substr(0, 32), "30000000000000000100000000000000") << "size and flags stay";
  EXPECT_EQ(record.substr(32, 16), "0a00000000000000") << "the data size stays";
  EXPECT_EQ(record.substr(64, 8), "ffffffff") << "the time-out stays";
  EXPECT_EQ(record.substr(80, 16), "0000000000000000") << "pCRP cleared";
  EXPECT_TRUE(debug_.ControlCalls(mouse, QD_HOT_WRITE).empty());
}

TEST_F(BatteryHotWriteE2E, AWaiterOfAnUnloadingClientIsReleasedAsUnloaded) {
  const QD_DUID mouse = PlugMouse(0x6105);
  ASSERT_EQ(debug_.Answer(mouse, QD_HOT_WRITE, QD_SUCCESS, {}, 0), QD_SUCCESS);
  ASSERT_EQ(Value(client_->Do("async w " + HotWrite(mouse, HOT_BLOCK_UNTIL_COMPLETE, 0xFFFFFFFF)), "status"),
            QD_SUCCESS);
  ASSERT_TRUE(Kept());
  // The writer waits once the reply is in: it holds the client's unload event.
  char name[64];
  snprintf(name, sizeof name, QD_UNLOAD_EVENT_FORMAT, static_cast<unsigned>(client_->Pid()));
  // A named event can be opened only while some handle to it is open, so success shows that the
  // writer has reached its wait. The probe closes its own handle at once to avoid keeping the
  // event alive. Unloading earlier could miss the waiter.
  ASSERT_TRUE(WaitFor([&] {
    HANDLE unload = OpenEventA(SYNCHRONIZE, FALSE, name);
    if (unload) CloseHandle(unload);
    return unload != nullptr;
  }));
  EXPECT_EQ(Value(client_->Do("unload"), "status"), QD_SUCCESS);
  const Fields f = client_->Do("await w");
  EXPECT_EQ(Value(f, "status"), QD_CLIENT_UNLOADED) << Text(f, "status");
  // The module's write ends later; its signal reaches nobody.
  EXPECT_EQ(Signal(HOT_OUTCOME_SUCCESS).Reply.Status, QD_SUCCESS);
}

// ---------------------------------------------------------------------------
// Battery.

TEST_F(BatteryHotWriteE2E, ABatteryStatusEventLogsTheLevelAndAClientGetsTheMileage) {
  const QD_DUID mouse = PlugMouse(0x6106, "\\BAT#0x85200000");
  tDbgBatteryRequest battery = {};
  battery.DUID = mouse;
  battery.PowerState = POWER_STATE_IN_USE;
  // Level 3 of range 5 is 60 %, the charge expected in the log's last line and the 0.6 in the
  // fitted mileage.
  battery.ulBatteryLevel = 3;
  battery.ulBatteryRange = 5;
  battery.ulRawBatteryValue = 0x33;
  battery.ulNominalBatteryMileage = kThirtyDays;
  tDbgReply reply;
  debug_.Exchange(&battery, DBG_CMD_SET_BATTERY, &reply);
  ASSERT_EQ(reply.Status, QD_SUCCESS);
  // The main process's own registration of the device's battery status.
  const tDbgDispatchReply dispatched = debug_.Dispatch(mouse, QD_EVENT_MOUSE_STATUS, 5, {});
  ASSERT_EQ(dispatched.Reply.Status, QD_SUCCESS);

  const std::wstring log = appData_.Root() + L"\\Tarvello\\ZEPH\\Battery\\01000A05-Battery_mouse.log";
  std::string text;
  // The main process writes the log in its own time, so the file is read again until it has three
  // line ends. The text is kept outside the lambda for the failure message.
  ASSERT_TRUE(WaitFor([&] {
    text = ReadFileBytes(log);
    return std::count(text.begin(), text.end(), '\n') == 3;
  })) << text << install_.Trace();
  // "MM/DD/YYYY-hh:mm:ss-charge": 100 thirty days ago, 0, then 60.
  size_t second = text.find('\n') + 1, third = text.find('\n', second) + 1;
  // The dash is part of each comparison, so the whole charge field is matched: "-0" cannot be the
  // end of "-100" or "-60".
  EXPECT_EQ(text.substr(second - 6, 6), "-100\r\n") << text;
  EXPECT_EQ(text.substr(third - 4, 4), "-0\r\n") << text;
  EXPECT_EQ(text.substr(text.size() - 5), "-60\r\n") << text;
  for (size_t start : {size_t{0}, second, third}) {
    const std::string line = text.substr(start, 20);
    EXPECT_EQ(line[2], '/');
    EXPECT_EQ(line[5], '/');
    EXPECT_EQ(line[10], '-');
    EXPECT_EQ(line[13], ':');
    EXPECT_EQ(line[16], ':');
    EXPECT_EQ(line[19], '-');
  }

  // The client reads the same log: about the nominal mileage of 60 %.
  const ULONG fitted = static_cast<ULONG>(0.6 * (kThirtyDays - 1));
  // Seven 32-bit values make 28 bytes, and the first one gives the block's own size. The fitted
  // mileage is 0.6 * 2,591,999, cut to 1,555,199 seconds.
  Fields f = client_->Control(mouse, QD_GET_POWER_STATUS, Block({28, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(Value(f, "status"), QD_SUCCESS);
  std::vector<BYTE> data;
  const std::string hex = Text(f, "data");
  for (size_t i = 0; i + 1 < hex.size(); i += 2) data.push_back(static_cast<BYTE>(strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  ASSERT_EQ(data.size(), 28u);
  tPowerStatusRecord record;
  memcpy(&record, data.data(), sizeof record);
  EXPECT_EQ(record.ulPowerState, POWER_STATE_IN_USE);
  EXPECT_EQ(record.ulRange, 5u);
  EXPECT_EQ(record.ulLevel, 3u);
  EXPECT_EQ(record.ulRawValue, 0x33u);
  EXPECT_EQ(record.ulSixth, 40u);
  EXPECT_LE(record.ulMileage, fitted);
  // With the line above, this accepts 1,554,899 to 1,555,199 seconds.
  EXPECT_GE(record.ulMileage, fitted - 300);

  // The shorter form has six values, 24 bytes, and carries the mileage in its sixth, where the
  // 28-byte form has 40.
  f = client_->Control(mouse, QD_GET_POWER_STATUS, Block({24, 0, 0, 0, 0, 0}));
  ASSERT_EQ(Value(f, "status"), QD_SUCCESS);
  const std::string legacy = Text(f, "data");
  ASSERT_EQ(legacy.size(), 48u);
  const ULONG sixth = static_cast<ULONG>(strtoul(legacy.substr(40, 8).c_str(), nullptr, 16));
  // The hex text lists the lowest byte first, but strtoul reads it as the highest. A mileage of
  // 1,555,199 (0x0017BAFF) arrives as "ffba1700", is parsed as 0xFFBA1700 and is swapped back
  // here.
  const ULONG mileage = _byteswap_ulong(sixth);
  EXPECT_LE(mileage, fitted);
  EXPECT_GE(mileage, fitted - 300);
}

}  // namespace
