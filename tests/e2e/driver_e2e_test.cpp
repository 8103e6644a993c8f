// The driver layer end to end, with real processes: ZEPHAPI.dll, ZEPHMNPR.exe,
// the debugging module ZEPHDBG.DLL and the client program zephe2eclient.exe
// stand in a test install folder. Clients load the library by name from
// there, which starts the main process; the test steers the module over its
// control pipe (create, start and remove devices, answer device functions,
// read back what it received) and the clients over theirs, and looks at
// what crosses: the shared memory, the replies, the module's call log, the
// trace log, the processes. Every process is ended by its id.
#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>
#include <wtsapi32.h>

#include "DumpGolden.h"
#include "DriverE2EFixture.h"
#include "SimHarness.h"

using namespace zephtest;
using namespace zephtest::e2e;

namespace {

// Processes started with handle inheritance must not get hold of the test
// runner's pipe.
class NoInheritedStreams : public ::testing::Environment {
 public:
  void SetUp() override { KeepStandardStreamsToThisProcess(); }
};
::testing::Environment* const g_streams = ::testing::AddGlobalTestEnvironment(new NoInheritedStreams);

// ---------------------------------------------------------------------------
// Devices of the tests.
SimDevice Mouse(ULONG ancestor, const std::string& name) {
  return {QD_DEVICETYPE_MOUSE, 0x01000A01, ancestor, 0, QD_USB,
          {QD_GET_MOUSE_SPEED, QD_SET_MOUSE_SPEED, QD_DEVICE_WRITE}, {QD_EVENT_MOUSE_BUTTON},
          "Sim_Mouse_M1", name, "H1234_5678_01"};
}

std::vector<BYTE> SpeedBlock(ULONG x = 0, ULONG y = 0) { return Block({12, x, y}); }

// ---------------------------------------------------------------------------

TEST_F(DriverE2E, AClientsLoadStartsOneMainProcessBesideTheLibraryAndASecondOneReturnsAtOnce) {
  Client& client = OpenClient();
  ASSERT_TRUE(AttachMain());

  // Exactly one main process, started by the client from the library's own
  // folder with "/API".
  const auto mains = ProcessesNamed(L"ZEPHMNPR.exe");
  ASSERT_EQ(mains.size(), 1u);
  EXPECT_EQ(mains[0].pid, main_.Pid());
  EXPECT_EQ(mains[0].parent, client.Pid());
  EXPECT_EQ(_wcsicmp(main_.ImagePath().c_str(), (install_.Dir() + L"ZEPHMNPR.exe").c_str()), 0)
      << Narrow(main_.ImagePath());
  EXPECT_TRUE(install_.TraceHas("WinMain - Entry:'/API'.")) << install_.Trace();
  EXPECT_EQ(main_.Share()->lMainProcessState, QD_MAINPROC_RUNNING);
  HWND window = main_.Window();
  EXPECT_NE(window, nullptr) << "the main window \"ZEPHMainProcessWindow\"";
  EXPECT_TRUE(Contains(main_.ClientPids(), client.Pid()));

  // The debugging module was loaded, started and asked to enumerate once.
  const tDbgStateReply state = debug_.State();
  ASSERT_EQ(state.Reply.Status, QD_SUCCESS);
  EXPECT_EQ(state.ulMainInitCount, 1u);
  EXPECT_EQ(state.ulControlCount[QD_API_GET_VERSION], 1u);
  EXPECT_EQ(state.ulControlCount[QD_API_ENUMERATE], 1u);
  EXPECT_EQ(state.ulRefreshSignalled, 1u);
  EXPECT_TRUE(install_.TraceHas("MainLoadUMD - UMD 3 - DLL ZEPHDBG.DLL OPEN."));

  // One started by hand returns at once and leaves the first as it was.
  ChildProcess second;
  const std::wstring program = install_.Dir() + L"ZEPHMNPR.exe";
  ASSERT_TRUE(second.Start(program, L"\"" + program + L"\" /API"));
  EXPECT_EQ(second.Wait(kWaitMs), std::optional<DWORD>(0));
  EXPECT_TRUE(install_.TraceHas("QD_Main - Not running from main process."));
  EXPECT_EQ(main_.Share()->dwMainProcessId, main_.Pid());
  EXPECT_EQ(main_.Share()->lMainProcessState, QD_MAINPROC_RUNNING);
  EXPECT_EQ(main_.Window(), window);
  EXPECT_EQ(debug_.State().ulMainInitCount, 1u);
  EXPECT_EQ(ProcessesNamed(L"ZEPHMNPR.exe").size(), 1u);
  EXPECT_EQ(Value(client.Do("count"), "status"), QD_SUCCESS) << "the client is still served";
}

TEST_F(DriverE2E, TwoClientsSeeTheModulesDevicesAndTheirRequestsRoundTrip) {
  Client& a = OpenClient();
  ASSERT_TRUE(AttachMain());
  Client& b = OpenClient();
  const std::vector<DWORD> pids = main_.ClientPids();
  EXPECT_TRUE(Contains(pids, a.Pid()));
  EXPECT_TRUE(Contains(pids, b.Pid()));
  EXPECT_TRUE(Contains(pids, main_.Pid())) << "the main process's own entry";
  EXPECT_EQ(pids.size(), 3u);

  // Three visible devices (a keyboard behind a receiver), one created but
  // never started and one started but hidden by its model.
  const QD_DUID mouse = debug_.Plug(Mouse(0x5001, "Desk_mouse"));
  const QD_DUID receiver = debug_.Plug({QD_DEVICETYPE_RECEIVER, 0x03000C03, 0x5002, 0, QD_USB, {}, {},
                                        "Sim_Receiver_R3", "Desk_receiver", "H1234_9ABC_00"});
  SimDevice keyboardDevice = {QD_DEVICETYPE_KEYBOARD, 0x02000B02, 0x5002, 0x101, QD_USB,
                             {QD_GET_KBD_SWHEELACC_STATE}, {}, "Sim_Keyboard_K2", "Desk_keyboard", "H1234_9ABC_02"};
  keyboardDevice.parent = receiver;
  const QD_DUID keyboard = debug_.Plug(keyboardDevice);
  const CreatedDevice unstarted = debug_.Create(Mouse(0x5003, "Unstarted_mouse"));
  SimDevice hiddenDevice = Mouse(0x5004, "Hidden_mouse");
  hiddenDevice.caps = "\\HIDE#0x01";
  const QD_DUID hidden = debug_.Plug(hiddenDevice);
  for (QD_DUID duid : {mouse, receiver, keyboard, unstarted.duid, hidden}) ASSERT_NE(duid, QD_INVALID_DUID_VALUE);
  ASSERT_EQ(unstarted.status, QD_SUCCESS);

  struct Expected {
    QD_DUID duid, parent;
    ULONG model, bus, type;
    std::string name, id, modelName;
  } expected[] = {
      {mouse, QD_INVALID_DUID_VALUE, 0x01000A01, QD_USB, 1, "Desk_mouse", "H1234_5678_01", "Sim_Mouse_M1"},
      {receiver, QD_INVALID_DUID_VALUE, 0x03000C03, QD_USB, 3, "Desk_receiver", "H1234_9ABC_00", "Sim_Receiver_R3"},
      {keyboard, receiver, 0x02000B02, QD_USB, 2, "Desk_keyboard", "H1234_9ABC_02", "Sim_Keyboard_K2"},
  };
  for (Client* client : {&a, &b}) {
    SCOPED_TRACE(client == &a ? "client A" : "client B");
    const Fields count = client->Do("count");
    EXPECT_EQ(Value(count, "status"), QD_SUCCESS);
    EXPECT_EQ(Value(count, "count"), 3u);

    // The walk meets the visible devices in list order.
    std::vector<QD_POSITION> positions;
    Fields step = client->Do("first");
    while (Value(step, "status") == QD_SUCCESS && Value(step, "pos") != QD_INVALID_POS && positions.size() < 10) {
      positions.push_back(Value(step, "pos"));
      step = client->Do("next " + Num(positions.back()));
    }
    EXPECT_EQ(Value(step, "status"), QD_SUCCESS);
    ASSERT_EQ(positions.size(), std::size(expected));
    for (size_t i = 0; i < positions.size(); ++i) {
      const Expected& e = expected[i];
      SCOPED_TRACE(e.name);
      const Fields info = client->Do("info " + Num(positions[i]));
      EXPECT_EQ(Value(info, "status"), QD_SUCCESS);
      EXPECT_EQ(Value(info, "duid"), e.duid);
      EXPECT_EQ(Value(info, "parent"), e.parent);
      EXPECT_EQ(Value(info, "model"), e.model);
      EXPECT_EQ(Value(info, "bus"), e.bus);
      EXPECT_EQ(Value(info, "type"), e.type);
      EXPECT_EQ(Text(info, "name"), e.name);
      EXPECT_EQ(Text(info, "id"), e.id);
      EXPECT_EQ(Parse(client->Call("infoduid " + Num(e.duid))), info) << "by DUID as by position";
      const Fields name = client->Do("name " + Num(e.duid));
      EXPECT_EQ(Value(name, "status"), QD_SUCCESS);
      EXPECT_EQ(Text(name, "name"), e.modelName);
    }
    for (QD_DUID invisible : {unstarted.duid, hidden}) {
      EXPECT_EQ(Value(client->Do("infoduid " + Num(invisible)), "status"), QD_INVALID_DUID);
      EXPECT_EQ(Value(client->Do("name " + Num(invisible)), "status"), QD_INVALID_DUID);
    }
  }

  // Requests of both clients reach the module through their slots and come
  // back with what it answered.
  const std::vector<BYTE> speed = SpeedBlock(5, 7);
  ASSERT_EQ(debug_.Answer(mouse, QD_GET_MOUSE_SPEED, QD_SUCCESS, speed, 12), QD_SUCCESS);
  ASSERT_EQ(debug_.Answer(QD_INVALID_DUID_VALUE, QD_SET_MOUSE_SPEED, QD_SUCCESS, {}, 0), QD_SUCCESS);
  ASSERT_EQ(debug_.Answer(keyboard, QD_GET_KBD_SWHEELACC_STATE, QD_DEVICE_NOT_CONNECTED, {}, 0), QD_SUCCESS);
  const std::vector<BYTE> setSpeed = SpeedBlock(3, 9);
  struct Request {
    Client* client;
    QD_DUID duid;
    ULONG function;
    std::vector<BYTE> sent, answered;
    QD_STATUS status;
  } requests[] = {
      {&a, mouse, QD_GET_MOUSE_SPEED, SpeedBlock(), speed, QD_SUCCESS},
      {&b, mouse, QD_SET_MOUSE_SPEED, setSpeed, setSpeed, QD_SUCCESS},
      {&b, keyboard, QD_GET_KBD_SWHEELACC_STATE, Block({8, 0}), Block({8, 0}), QD_DEVICE_NOT_CONNECTED},
  };
  for (const Request& r : requests) {
    SCOPED_TRACE(Num(r.function));
    const Fields reply = r.client->Control(r.duid, r.function, r.sent);
    EXPECT_EQ(Value(reply, "status"), r.status);
    EXPECT_EQ(Text(reply, "data"), Hex(r.answered));
    const auto calls = debug_.ControlCalls(r.duid, r.function);
    ASSERT_EQ(calls.size(), 1u) << "the module served it once";
    EXPECT_EQ(calls[0].ulPhase, QD_PHASE_EXECUTE) << "one module serves it";
    EXPECT_EQ(calls[0].ulDataSize, r.sent.size());
    EXPECT_EQ(Hex(calls[0].Bytes, calls[0].ulCaptured), Hex(r.sent)) << "what the client sent";
    EXPECT_EQ(calls[0].Status, r.status);
  }

  // A block larger than the pipes' buffers and than any request before it
  // crosses whole both ways; the module inverts every byte.
  std::vector<BYTE> large(6000);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<BYTE>(i * 7 + 1);
  const ULONG size = static_cast<ULONG>(large.size());
  memcpy(large.data(), &size, sizeof size);
  ASSERT_EQ(debug_.Answer(mouse, QD_DEVICE_WRITE, QD_SUCCESS, {}, 0, 0, DBG_ANSWER_INVERT), QD_SUCCESS);
  std::vector<BYTE> inverted = large;
  for (BYTE& byte : inverted) byte = static_cast<BYTE>(~byte);
  const Fields reply = a.Control(mouse, QD_DEVICE_WRITE, large);
  EXPECT_EQ(Value(reply, "status"), QD_SUCCESS);
  EXPECT_TRUE(Text(reply, "data") == Hex(inverted)) << "the whole block came back as the module left it";
  const auto writes = debug_.ControlCalls(mouse, QD_DEVICE_WRITE);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].ulDataSize, size);
  EXPECT_EQ(writes[0].ulChecksum, DbgChecksum(large.data(), size)) << "the module received the whole block";
  EXPECT_EQ(writes[0].ulReturnedSize, size);
  EXPECT_TRUE(install_.TraceHas("MainDeviceIoControlThread - IO Data(6016) is larger than current buffer("))
      << "the request thread grew its buffer for it";
}

TEST_F(DriverE2E, BadRequestsGetErrorRepliesAndTheMainProcessCarriesOn) {
  Client& client = OpenClient();
  ASSERT_TRUE(AttachMain());
  const QD_DUID mouse = debug_.Plug(Mouse(0x6001, "Desk_mouse"));
  ASSERT_NE(mouse, QD_INVALID_DUID_VALUE);
  const CreatedDevice unstarted = debug_.Create(Mouse(0x6002, "Unstarted_mouse"));
  ASSERT_EQ(unstarted.status, QD_SUCCESS);
  ASSERT_EQ(debug_.Answer(mouse, QD_GET_MOUSE_SPEED, QD_SUCCESS, SpeedBlock(1, 2), 12), QD_SUCCESS);

  // A device that has gone; a new one may take its place in the list, the
  // old DUID still names nothing.
  const QD_DUID gone = debug_.Plug(Mouse(0x6003, "Gone_mouse"));
  ASSERT_NE(gone, QD_INVALID_DUID_VALUE);
  ASSERT_EQ(debug_.Remove(gone), QD_SUCCESS);
  const QD_DUID successor = debug_.Plug(Mouse(0x6004, "Successor_mouse"));
  ASSERT_NE(successor, QD_INVALID_DUID_VALUE);
  EXPECT_NE(successor, gone);

  struct Case {
    const char* what;
    QD_DUID duid;
    ULONG function;
    std::vector<BYTE> data;
    QD_STATUS status;
    bool reachesModule;
  } cases[] = {
      {"a function of the type that no module serves on the device", mouse, QD_GET_MOUSE_ORIENTATION,
       Block({8, 0}), QD_INVALID_FUNCTION, false},
      {"a function of the device that the module does not answer", mouse, QD_SET_MOUSE_SPEED, SpeedBlock(1, 1),
       QD_INVALID_FUNCTION, true},
      {"a keyboard function on a mouse", mouse, QD_GET_KBD_FLOCK_STATE, Block({8, 0}), QD_INVALID_FUNCTION, false},
      {"an index past the mouse functions", mouse, QD_FUNCTION_CODE(1, QD_MOUSE_FUNCTION_COUNT), Block({8, 0}),
       QD_INVALID_FUNCTION, false},
      {"an exact block that gives another size", mouse, QD_GET_MOUSE_SPEED, Block({8, 0, 0}), QD_INVALID_SIZE, false},
      {"a variable block shorter than the function's", mouse, QD_DEVICE_WRITE, Block({4}), QD_INVALID_SIZE, false},
      {"no block at all", mouse, QD_GET_MOUSE_SPEED, {}, QD_INVALID_POINTER, false},
      {"a DUID that never was", 0x00012345, QD_GET_MOUSE_SPEED, SpeedBlock(), QD_INVALID_DUID, false},
      {"a device that was never started", unstarted.duid, QD_GET_MOUSE_SPEED, SpeedBlock(), QD_INVALID_DUID, false},
      {"a device that has gone", gone, QD_GET_MOUSE_SPEED, SpeedBlock(), QD_INVALID_DUID, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = debug_.Calls().size();
    const Fields reply = client.Control(c.duid, c.function, c.data);
    EXPECT_EQ(Value(reply, "status"), c.status);
    EXPECT_EQ(Text(reply, "data"), Hex(c.data)) << "nothing came back into the block";
    const auto calls = debug_.Calls();
    const bool reached = std::any_of(calls.begin() + static_cast<long>(before), calls.end(), [](const tDbgCall& call) {
      return call.ulEntry == DBG_ENTRY_DEVICE_CONTROL;
    });
    EXPECT_EQ(reached, c.reachesModule);
    EXPECT_TRUE(StillServing());
  }

  // The main process still serves the clients.
  const Fields reply = client.Control(mouse, QD_GET_MOUSE_SPEED, SpeedBlock());
  EXPECT_EQ(Value(reply, "status"), QD_SUCCESS);
  EXPECT_EQ(Text(reply, "data"), Hex(SpeedBlock(1, 2)));
  EXPECT_EQ(Value(client.Do("count"), "count"), 2u);
}

TEST_F(DriverE2E, ARequestWhoseDeviceGoesWhileItWaitsInTheQueueIsRefused) {
  Client& a = OpenClient();
  ASSERT_TRUE(AttachMain());
  Client& b = OpenClient();
  const QD_DUID busy = debug_.Plug(Mouse(0x7001, "Busy_mouse"));
  const QD_DUID target = debug_.Plug(Mouse(0x7002, "Target_mouse"));
  ASSERT_NE(busy, QD_INVALID_DUID_VALUE);
  ASSERT_NE(target, QD_INVALID_DUID_VALUE);
  // The busy device answers late enough that its four calls are still
  // pending when a loaded machine gets round to looking.
  ASSERT_EQ(debug_.Answer(busy, QD_GET_MOUSE_SPEED, QD_SUCCESS, SpeedBlock(4, 4), 12, 10000), QD_SUCCESS);
  ASSERT_EQ(debug_.Answer(target, QD_GET_MOUSE_SPEED, QD_SUCCESS, SpeedBlock(8, 8), 12), QD_SUCCESS);

  // Client A's four slots keep the four request threads of the main
  // process in the module.
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(Value(a.Do("async t" + std::to_string(i) + " control " + Num(busy) + " " +
                         Num(QD_GET_MOUSE_SPEED) + " " + Hex(SpeedBlock())),
                    "status"),
              QD_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return debug_.ControlCalls(busy).size() == 4; })) << install_.Trace();

  // Client B's request waits in the queue meanwhile; then its device goes.
  ASSERT_EQ(Value(b.Do("async late control " + Num(target) + " " + Num(QD_GET_MOUSE_SPEED) + " " + Hex(SpeedBlock())),
                  "status"),
            QD_SUCCESS);
  tMainShare* share = main_.Share();
  ASSERT_TRUE(WaitFor([&] { return share->ioFctFifo.ulIn != share->ioFctFifo.ulOut; }))
      << "the request is in the queue";
  ASSERT_EQ(debug_.Remove(target), QD_SUCCESS);
  EXPECT_EQ(debug_.ControlCalls(busy).size(), 4u);
  for (const tDbgCall& call : debug_.ControlCalls(busy)) EXPECT_EQ(call.Status, DBG_STATUS_PENDING);

  for (int i = 0; i < 4; ++i) {
    const Fields reply = a.Do("await t" + std::to_string(i));
    EXPECT_EQ(Value(reply, "status"), QD_SUCCESS);
    EXPECT_EQ(Text(reply, "data"), Hex(SpeedBlock(4, 4)));
  }
  const Fields late = b.Do("await late");
  EXPECT_EQ(Value(late, "status"), QD_INVALID_DUID);
  EXPECT_EQ(Text(late, "data"), Hex(SpeedBlock()));
  EXPECT_TRUE(debug_.ControlCalls(target).empty()) << "the module never saw it";
  EXPECT_TRUE(install_.TraceHas("MainDeviceIoControlThread - INVALID DUID. Device may have been removed."));
  EXPECT_TRUE(StillServing());
}

TEST_F(DriverE2E, AClientKilledInTheMiddleOfARequestGoesAndTheOtherCarriesOn) {
  Client& a = OpenClient();
  ASSERT_TRUE(AttachMain());
  Client& b = OpenClient();
  const QD_DUID mouse = debug_.Plug(Mouse(0x8001, "Desk_mouse"));
  ASSERT_NE(mouse, QD_INVALID_DUID_VALUE);
  // Answered late enough that the client is killed while the module holds
  // its request, on a loaded machine too.
  ASSERT_EQ(debug_.Answer(mouse, QD_GET_MOUSE_SPEED, QD_SUCCESS, SpeedBlock(6, 6), 12, 10000), QD_SUCCESS);

  ASSERT_EQ(Value(a.Do("async t control " + Num(mouse) + " " + Num(QD_GET_MOUSE_SPEED) + " " + Hex(SpeedBlock())),
                  "status"),
            QD_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return !debug_.ControlCalls(mouse).empty(); }));
  const DWORD killed = a.Pid();
  a.Kill();

  EXPECT_TRUE(WaitFor([&] { return !Contains(main_.ClientPids(), killed); })) << install_.Trace();
  // The watchdog clears the record's process id before it traces.
  EXPECT_TRUE(WaitFor([&] { return install_.TraceHas("MainClientWatchdogThread - CLIENT CRASHED."); }));
  // The module finished the request of the dead client; its answer had
  // nowhere to go.
  EXPECT_TRUE(WaitFor([&] { return debug_.ControlCalls(mouse).back().Status == QD_SUCCESS; }));
  EXPECT_TRUE(StillServing());

  ASSERT_EQ(debug_.Answer(mouse, QD_GET_MOUSE_SPEED, QD_SUCCESS, SpeedBlock(6, 6), 12), QD_SUCCESS);
  const Fields reply = b.Control(mouse, QD_GET_MOUSE_SPEED, SpeedBlock());
  EXPECT_EQ(Value(reply, "status"), QD_SUCCESS);
  EXPECT_EQ(Text(reply, "data"), Hex(SpeedBlock(6, 6)));
  EXPECT_EQ(Value(b.Do("count"), "count"), 1u);
  // The client manager removes the dead client's record (marked with process
  // id 0 by its watchdog) on its own time.
  EXPECT_TRUE(WaitFor([&] { return main_.ClientPids() == std::vector<DWORD>{main_.Pid(), b.Pid()}; }));

  // The last live client leaves: the main process ends by itself.
  EXPECT_EQ(b.Quit(), std::optional<DWORD>(0));
  EXPECT_EQ(main_.WaitExit(), std::optional<DWORD>(0)) << install_.Trace();
  EXPECT_EQ(main_.Share()->dwMainProcessId, 0u);
  EXPECT_EQ(main_.Share()->lMainProcessState, QD_MAINPROC_STOPPED);
}

// What the main process holds, read from outside.
struct ProcessHoldings {
  DWORD handles = 0;
  DWORD threads = 0;
  bool operator==(const ProcessHoldings& o) const { return handles == o.handles && threads == o.threads; }
};
ProcessHoldings HoldingsOf(DWORD pid) {
  ProcessHoldings out;
  out.handles = HandlesOfProcess(pid);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry = {sizeof entry};
  for (BOOL more = snapshot != INVALID_HANDLE_VALUE && Thread32First(snapshot, &entry); more;
       more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == pid) ++out.threads;
  if (snapshot != INVALID_HANDLE_VALUE) CloseHandle(snapshot);
  return out;
}

// Many clients of six threads each, more threads than request slots: every
// call gets the lone answer or, with all four slots taken, QD_LOW_RESOURCES
// at once; none hangs. Clients killed while their requests are in the main
// process go, and the main process holds as many handles and threads as
// before, once their replacements have joined.
TEST_F(DriverE2E, ManyClientsOfSixThreadsGetTheLoneAnswerAndKilledOnesLeaveTheMainProcessFlat) {
  constexpr int kClients = 6, kThreads = 6, kCalls = 25, kRounds = 3, kKilled = 2;
  std::vector<Client*> clients;
  for (int i = 0; i < kClients; ++i) clients.push_back(&OpenClient());
  ASSERT_TRUE(AttachMain());
  // The module answers the report rate itself, after a short hold that
  // keeps requests in flight when clients die.
  SimDevice device = Mouse(0x8101, "Stress_mouse");
  device.functions = {QD_GET_MOUSE_REPORT_RATE};
  const QD_DUID mouse = debug_.Plug(device);
  ASSERT_NE(mouse, QD_INVALID_DUID_VALUE);
  ASSERT_EQ(debug_.Answer(mouse, QD_GET_MOUSE_REPORT_RATE, QD_SUCCESS, Block({8, 125}), 8, 5), QD_SUCCESS);
  const std::string lone = Text(clients[0]->Control(mouse, QD_GET_MOUSE_REPORT_RATE, Block({8, 0})), "data");
  ASSERT_EQ(lone, Hex(Block({8, 125})));
  const std::string hammer = "hammer " + Num(mouse) + " " + Num(QD_GET_MOUSE_REPORT_RATE) + " " +
                             Hex(Block({8, 0})) + " " + std::to_string(kThreads) + " ";
  auto checkHammer = [&](const Fields& reply, ULONG calls) {
    EXPECT_EQ(Value(reply, "status"), QD_SUCCESS) << "a call hung or the client failed";
    EXPECT_EQ(Value(reply, "calls"), calls);
    EXPECT_EQ(Value(reply, "wrong"), 0u);
    EXPECT_EQ(Value(reply, "answered") + Value(reply, "busy"), calls);
    EXPECT_GT(Value(reply, "answered"), 0u);
  };
  // A first round of every client: what the main process makes for a client
  // and its requests is there before it is counted.
  for (Client* c : clients) checkHammer(c->Do(hammer + "2 " + lone), 2 * kThreads);
  const DWORD mainPid = main_.Pid();
  const ProcessHoldings before = HoldingsOf(mainPid);
  ASSERT_GT(before.handles, 0u);
  ASSERT_GT(before.threads, 0u);

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The module's log keeps the last calls only; their numbers go on.
    auto lastCall = [&] {
      const std::vector<tDbgCall> calls = debug_.Calls();
      return calls.empty() ? 0u : calls.back().ulSequence;
    };
    const ULONG callsBefore = lastCall();
    for (Client* c : clients)
      ASSERT_EQ(Value(c->Do("async h " + hammer + std::to_string(kCalls) + " " + lone), "status"), QD_SUCCESS);
    // The first clients die while their threads' requests are on their way.
    ASSERT_TRUE(WaitFor([&] { return lastCall() >= callsBefore + kClients * kThreads; }));
    std::vector<DWORD> killed;
    for (int i = 0; i < kKilled; ++i) {
      killed.push_back(clients[i]->Pid());
      clients[i]->Kill();
    }
    for (int i = kKilled; i < kClients; ++i) checkHammer(clients[i]->Do("await h " + Num(kWaitMs)), kThreads * kCalls);
    EXPECT_TRUE(WaitFor([&] {
      const std::vector<DWORD> pids = main_.ClientPids();
      return !Contains(pids, killed[0]) && !Contains(pids, killed[1]);
    })) << install_.Trace();
    for (int i = 0; i < kKilled; ++i) {
      clients[i] = &OpenClient();
      checkHammer(clients[i]->Do(hammer + "2 " + lone), 2 * kThreads);
    }
    ASSERT_TRUE(StillServing());
  }
  // The watchdogs of the killed clients have ended, their replacements'
  // run: as many as before.
  EXPECT_TRUE(WaitFor([&] { return HoldingsOf(mainPid) == before; }))
      << "handles " << before.handles << " -> " << HoldingsOf(mainPid).handles << ", threads " << before.threads
      << " -> " << HoldingsOf(mainPid).threads;
}

TEST_F(DriverE2E, TheMainProcessEndsWithItsLastClientUnlessTheFlagsKeepItAndTwoClosesStillEndIt) {
  struct Case {
    const char* what;
    std::optional<DWORD> flags;
    bool keepsRunning;
  } cases[] = {
      {"no Flags", std::nullopt, false},
      {"Flags without bit 0x1", 0x8, false},
      {"Flags with bit 0x1", 0x9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.flags ? zephFlags_.SetDword(*c.flags) : zephFlags_.Delete());
    Client& client = OpenClient();
    ASSERT_TRUE(AttachMain());
    ASSERT_NE(debug_.Plug(Mouse(0x9001, "Desk_mouse")), QD_INVALID_DUID_VALUE);
    EXPECT_EQ(client.Quit(), std::optional<DWORD>(0));

    if (c.keepsRunning) {
      // The client's removal ends with the count of those left, where it
      // would otherwise have found the last client.
      ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("MainClientManagerThread - 1 clients in the list."); }))
          << install_.Trace();
      EXPECT_TRUE(StillServing()) << "kept running without clients";
      EXPECT_EQ(main_.ClientPids(), std::vector<DWORD>{main_.Pid()}) << "only its own entry is left";
      EXPECT_FALSE(install_.TraceHas("LAST client found"));
      // The second close comes while the first is being handled.
      HWND window = main_.Window();
      ASSERT_NE(window, nullptr);
      ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
      ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
    }
    EXPECT_EQ(main_.WaitExit(), std::optional<DWORD>(0)) << install_.Trace();
    EXPECT_EQ(install_.TraceHas("MainClientManagerThread - LAST client found - ZEPHMNPR should Unload."),
              !c.keepsRunning);
    EXPECT_TRUE(install_.TraceHas("DebugMainExit - Entry."));
    EXPECT_EQ(main_.Share()->dwMainProcessId, 0u);
    EXPECT_EQ(main_.Share()->lMainProcessState, QD_MAINPROC_STOPPED);
    EXPECT_EQ(main_.Share()->deviceList.ulItemCount, 0u) << "the module's device and the global device went";

    debug_.Close();
    main_.Forget();
    clients_.clear();
    ASSERT_TRUE(WaitFor([] { return !SharedMemoryExists(); }));
    DeleteFileW(install_.TraceLog().c_str());
  }
}

TEST_F(DriverE2E, AnEnumerationAfterAConsoleReconnectionFindsAnUnpluggedDeviceAgain) {
  Client& client = OpenClient();
  ASSERT_TRUE(AttachMain());
  const QD_DUID mouse = debug_.Plug(Mouse(0xA001, "Desk_mouse"));
  ASSERT_NE(mouse, QD_INVALID_DUID_VALUE);
  ASSERT_EQ(Value(client.Do("count"), "count"), 1u);

  // Unplugged: gone for the clients, still known to the module.
  ASSERT_EQ(debug_.Remove(mouse, TRUE), QD_SUCCESS);
  EXPECT_EQ(Value(client.Do("count"), "count"), 0u);
  tDbgListReply list = debug_.List();
  ASSERT_EQ(list.ulCount, 1u);
  EXPECT_FALSE(list.Devices[0].bPresent);

  // The console goes away and comes back: the modules enumerate again.
  const LPARAM console = static_cast<LPARAM>(WTSGetActiveConsoleSessionId());
  DWORD_PTR result = 0;
  for (WPARAM change : {WTS_CONSOLE_DISCONNECT, WTS_CONSOLE_CONNECT})
    ASSERT_TRUE(SendMessageTimeoutA(main_.Window(), WM_WTSSESSION_CHANGE, change, console, SMTO_BLOCK, kWaitMs,
                                    &result));
  ASSERT_TRUE(WaitFor([&] { return debug_.State().ulRefreshSignalled == 2; })) << install_.Trace();
  EXPECT_EQ(debug_.State().ulControlCount[QD_API_ENUMERATE], 2u);

  list = debug_.List();
  ASSERT_EQ(list.ulCount, 1u);
  ASSERT_TRUE(list.Devices[0].bPresent);
  EXPECT_TRUE(list.Devices[0].bStarted);
  const QD_DUID found = list.Devices[0].DUID;
  EXPECT_NE(found, mouse) << "a new record";
  EXPECT_TRUE(WaitFor([&] { return Value(client.Do("count"), "count") == 1; }));
  const Fields info = client.Do("infoduid " + Num(found));
  EXPECT_EQ(Value(info, "status"), QD_SUCCESS);
  EXPECT_EQ(Text(info, "name"), "Desk_mouse");
  EXPECT_EQ(Value(client.Do("infoduid " + Num(mouse)), "status"), QD_INVALID_DUID);
}

TEST_F(DriverE2E, AnEventTheModuleRaisesReachesTheClientThatRegisteredForIt) {
  Client& client = OpenClient();
  ASSERT_TRUE(AttachMain());
  const QD_DUID mouse = debug_.Plug(Mouse(0xB001, "Desk_mouse"));
  ASSERT_NE(mouse, QD_INVALID_DUID_VALUE);

  // Any button, pressed or released: a button registration names a state.
  const Fields registered = client.Do("register " + Num(mouse) + " " + Num(QD_EVENT_MOUSE_BUTTON) + " 0x30000");
  ASSERT_EQ(Value(registered, "status"), QD_SUCCESS);
  EXPECT_EQ(debug_.State().ulRegisteredEvents, 1u) << "the hardware event was registered with the module";

  // Button 0x42 pressed.
  const tDbgDispatchReply dispatched = debug_.Dispatch(mouse, QD_EVENT_MOUSE_BUTTON, 0x10042, {1, 2, 3, 4});
  ASSERT_EQ(dispatched.Reply.Status, QD_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return Value(client.Do("events"), "count") == 1; }));
  EXPECT_EQ(Text(client.Do("events"), "e0"), Fixed(QD_EVENT_MOUSE_BUTTON) + ":" + Fixed(mouse) + ":" + Fixed(0x10042) + ":4");
  EXPECT_EQ(Value(client.Do("unregister " + Text(registered, "handle")), "status"), QD_SUCCESS);
}

// ---------------------------------------------------------------------------
// Event registration and dispatch across the processes: a client registers
// through QD_RegisterEvent, ZEPHDBG raises the event in the main process, and
// the client's program receives it by each delivery mode.

// The deliveries a client's program recorded, in arrival order.
std::vector<std::string> Deliveries(Client& client) {
  const Fields f = client.Do("deliveries");
  std::vector<std::string> out;
  for (ULONGLONG i = 0; i < Value(f, "count"); ++i) out.push_back(Text(f, "d" + std::to_string(i)));
  return out;
}
std::vector<std::string> DeliveriesBy(Client& client, const std::string& how) {
  std::vector<std::string> out;
  for (const std::string& d : Deliveries(client))
    if (d.compare(0, how.size() + 1, how + ":") == 0) out.push_back(d);
  return out;
}
std::string Delivered(const std::string& how, ULONGLONG user, QD_EVENT type, QD_DUID duid, ULONGLONG param,
                      ULONG extra) {
  return how + ":" + std::to_string(user) + ":" + Fixed(type) + ":" + Fixed(duid) + ":" + Fixed(param) + ":" +
         std::to_string(extra);
}
std::string Posted(ULONGLONG user, ULONGLONG param) { return Delivered("post", user, 0, 0, param, 0); }

Fields RegisterX(Client& client, QD_DUID duid, QD_EVENT type, ULONG param, ULONG flags, ULONGLONG user,
                 DWORD sleepMs = 0) {
  return client.Do("registerx " + Num(duid) + " " + Num(type) + " " + Num(param) + " " + Num(flags) + " " +
                   std::to_string(user) + " " + std::to_string(sleepMs));
}

constexpr ULONG kCallback = QD_EVENT_FLAG_CALLBACK;
// A button registration names the states it wants; the events are buttons
// being pressed.
constexpr ULONG kAnyButton = 0x30000;
constexpr ULONG kPressedOnly = 0x10000;
constexpr ULONGLONG Pressed(ULONG button) { return 0x10000 | button; }

TEST_F(DriverE2E, EveryDeliveryModeReachesTheClientWithTheEventInTheListsOrder) {
  Client& client = OpenClient();
  ASSERT_TRUE(AttachMain());
  const QD_DUID mouse = debug_.Plug(Mouse(0xC001, "Button_mouse"));
  ASSERT_NE(mouse, QD_INVALID_DUID_VALUE);

  // Registered in this order; the non-maskable one moves to the head and
  // the first one to its place: 4, 2, 3, 1. The two callbacks differ in
  // their parameter, or the second would be the same registration.
  const struct {
    ULONG flags;
    ULONG param;
    ULONGLONG user;
  } regs[] = {{kCallback, kAnyButton, 1},
              {QD_EVENT_FLAG_SEND_MESSAGE, kAnyButton, 2},
              {QD_EVENT_FLAG_POST_MESSAGE, kAnyButton, 3},
              {kCallback | QD_EVENT_FLAG_NON_MASKABLE, kPressedOnly, 4}};
  std::vector<std::string> handles;
  for (const auto& r : regs) {
    const Fields reply = RegisterX(client, mouse, QD_EVENT_MOUSE_BUTTON, r.param, r.flags, r.user);
    ASSERT_EQ(Value(reply, "status"), QD_SUCCESS) << r.user << "\n" << install_.Trace();
    handles.push_back(Text(reply, "handle"));
  }
  // The main process tells the module again as registrations come; the
  // module keeps one entry for the one hardware event.
  EXPECT_EQ(debug_.State().ulRegisteredEvents, 1u) << "one hardware event for the four registrations";

  const tDbgDispatchReply dispatched = debug_.Dispatch(mouse, QD_EVENT_MOUSE_BUTTON, Pressed(0x42), {9, 8, 7});
  ASSERT_EQ(dispatched.Reply.Status, QD_SUCCESS);
  EXPECT_EQ(dispatched.ulResult, 0u) << "consumed: no registration passes it through";
  ASSERT_TRUE(WaitFor([&] { return Deliveries(client).size() == 4; })) << install_.Trace();

  // Callbacks and sent messages come through the pipe in list order; the
  // main process posted the other message itself.
  std::vector<std::string> piped;
  for (const std::string& d : Deliveries(client))
    if (d.compare(0, 5, "post:") != 0) piped.push_back(d);
  EXPECT_EQ(piped, (std::vector<std::string>{Delivered("cb", 4, QD_EVENT_MOUSE_BUTTON, mouse, Pressed(0x42), 3),
                                             Delivered("send", 2, QD_EVENT_MOUSE_BUTTON, mouse, Pressed(0x42), 3),
                                             Delivered("cb", 1, QD_EVENT_MOUSE_BUTTON, mouse, Pressed(0x42), 3)}));
  EXPECT_EQ(DeliveriesBy(client, "post"), std::vector<std::string>{Posted(3, Pressed(0x42))});

  // Each goes; the last one withdraws the event from the module, which then
  // has nothing to raise it on.
  for (const std::string& handle : handles)
    EXPECT_EQ(Value(client.Do("unregister " + handle), "status"), QD_SUCCESS);
  EXPECT_EQ(Value(client.Do("unregister " + handles[0]), "status"), QD_INVALID_HANDLE);
  EXPECT_EQ(debug_.Dispatch(mouse, QD_EVENT_MOUSE_BUTTON, Pressed(0x43), {}).Reply.Status, QD_INVALID_EVENT);
  EXPECT_TRUE(StillServing());
}

TEST_F(DriverE2E, ASynchronousRegistrationHoldsTheDispatchUntilItsCallbackReturns) {
  Client& client = OpenClient();
  ASSERT_TRUE(AttachMain());
  const QD_DUID mouse = debug_.Plug(Mouse(0xC101, "Button_mouse"));
  ASSERT_NE(mouse, QD_INVALID_DUID_VALUE);
  constexpr DWORD kCallbackMs = 400;
  const Fields slow = RegisterX(client, mouse, QD_EVENT_MOUSE_BUTTON, kAnyButton, kCallback | QD_EVENT_FLAG_SYNCHRONOUS, 1,
                                kCallbackMs);
  ASSERT_EQ(Value(slow, "status"), QD_SUCCESS) << install_.Trace();

  DWORD start = GetTickCount();
  ASSERT_EQ(debug_.Dispatch(mouse, QD_EVENT_MOUSE_BUTTON, Pressed(1), {}).Reply.Status, QD_SUCCESS);
  const DWORD waited = GetTickCount() - start;
  EXPECT_GE(waited, kCallbackMs - 20) << "the dispatch waited for the callback";
  EXPECT_LT(waited, 10000u);
  EXPECT_EQ(Deliveries(client).size(), 1u) << "delivered by the time the dispatch returned";

  // Without the flag the dispatch does not wait for a slow callback: one
  // slow enough that the round trip on a loaded machine stays well below it.
  constexpr DWORD kSlowCallbackMs = 15000;
  ASSERT_EQ(Value(client.Do("unregister " + Text(slow, "handle")), "status"), QD_SUCCESS);
  ASSERT_EQ(Value(RegisterX(client, mouse, QD_EVENT_MOUSE_BUTTON, kAnyButton, kCallback, 2, kSlowCallbackMs), "status"),
            QD_SUCCESS);
  start = GetTickCount();
  ASSERT_EQ(debug_.Dispatch(mouse, QD_EVENT_MOUSE_BUTTON, Pressed(2), {}).Reply.Status, QD_SUCCESS);
  EXPECT_LT(GetTickCount() - start, kSlowCallbackMs - 5000);
  EXPECT_TRUE(WaitFor([&] { return Deliveries(client).size() == 2; }));
}

// A device may report as soon as its events are asked for: an event raised
// from within the registration, before its reply reaches the client, is
// delivered once the client knows the handle. With the synchronous flag the
// main process waits for the client's reader before it answers the
// registration, so the reader always meets the record first.
TEST_F(DriverE2E, AnEventRaisedWhileItsRegistrationIsOnItsWayIsDelivered) {
  Client& client = OpenClient();
  ASSERT_TRUE(AttachMain());
  const QD_DUID mouse = debug_.Plug(Mouse(0xC111, "Button_mouse"));
  ASSERT_NE(mouse, QD_INVALID_DUID_VALUE);
  const ULONG cases[] = {kCallback | QD_EVENT_FLAG_SYNCHRONOUS, kCallback};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i]);
    ASSERT_EQ(debug_.DispatchOnRegister(mouse, QD_EVENT_MOUSE_BUTTON, Pressed(9 + i)), QD_SUCCESS);
    const Fields registered = RegisterX(client, mouse, QD_EVENT_MOUSE_BUTTON, kAnyButton, cases[i], 1 + i);
    ASSERT_EQ(Value(registered, "status"), QD_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return Deliveries(client).size() == i + 1; })) << install_.Trace();
    EXPECT_EQ(Deliveries(client)[i], Delivered("cb", 1 + i, QD_EVENT_MOUSE_BUTTON, mouse, Pressed(9 + i), 0));
    // The hardware event goes with its only registration: the next one is
    // registered with the module afresh.
    ASSERT_EQ(Value(client.Do("unregister " + Text(registered, "handle")), "status"), QD_SUCCESS);
  }
}

TEST_F(DriverE2E, AnExclusiveRegistrationOfOneClientHidesTheEventFromAnother) {
  Client& a = OpenClient();
  ASSERT_TRUE(AttachMain());
  Client& b = OpenClient();
  const QD_DUID mouse = debug_.Plug(Mouse(0xC201, "Button_mouse"));
  ASSERT_NE(mouse, QD_INVALID_DUID_VALUE);
  ASSERT_EQ(Value(RegisterX(a, mouse, QD_EVENT_MOUSE_BUTTON, kAnyButton, kCallback | QD_EVENT_FLAG_PASS_THROUGH, 1), "status"),
            QD_SUCCESS);
  ASSERT_EQ(debug_.Dispatch(mouse, QD_EVENT_MOUSE_BUTTON, Pressed(5), {}).ulResult, 1u) << "passed through";
  ASSERT_TRUE(WaitFor([&] { return Deliveries(a).size() == 1; }));

  const Fields exclusive = RegisterX(b, mouse, QD_EVENT_MOUSE_BUTTON, kAnyButton, kCallback | QD_EVENT_FLAG_EXCLUSIVE, 2);
  ASSERT_EQ(Value(exclusive, "status"), QD_SUCCESS);
  // A second exclusive registration for the same events clashes.
  const Fields clash = RegisterX(a, mouse, QD_EVENT_MOUSE_BUTTON, kPressedOnly, kCallback | QD_EVENT_FLAG_EXCLUSIVE, 3);
  EXPECT_EQ(Value(clash, "status"), QD_EXCLUSIVE_CONFLICT);
  EXPECT_EQ(Value(clash, "handle"), QD_INVALID_HANDLE_VALUE);

  EXPECT_EQ(debug_.Dispatch(mouse, QD_EVENT_MOUSE_BUTTON, Pressed(6), {}).ulResult, 0u);
  ASSERT_TRUE(WaitFor([&] { return Deliveries(b).size() == 1; }));
  EXPECT_EQ(Deliveries(b)[0], Delivered("cb", 2, QD_EVENT_MOUSE_BUTTON, mouse, Pressed(6), 0));

  // With it gone, the other client hears again. Its deliveries keep their
  // order, so the next one it gets shows that the exclusive one never came.
  ASSERT_EQ(Value(b.Do("unregister " + Text(exclusive, "handle")), "status"), QD_SUCCESS);
  ASSERT_EQ(debug_.Dispatch(mouse, QD_EVENT_MOUSE_BUTTON, Pressed(7), {}).Reply.Status, QD_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return Deliveries(a).size() >= 2; }));
  EXPECT_EQ(Deliveries(a)[1], Delivered("cb", 1, QD_EVENT_MOUSE_BUTTON, mouse, Pressed(7), 0))
      << "the exclusive registration took Pressed(6) first";
}

TEST_F(DriverE2E, TheLastCloseEndsTheProcesssRegistrationsAnEarlierCloseKeepsThem) {
  Client& a = OpenClient();
  ASSERT_TRUE(AttachMain());
  Client& b = OpenClient();
  const QD_DUID mouse = debug_.Plug(Mouse(0xC251, "Button_mouse"));
  ASSERT_NE(mouse, QD_INVALID_DUID_VALUE);
  ASSERT_EQ(Value(RegisterX(a, mouse, QD_EVENT_MOUSE_BUTTON, kAnyButton, kCallback | QD_EVENT_FLAG_PASS_THROUGH, 1), "status"),
            QD_SUCCESS);
  ASSERT_EQ(Value(b.Do("open"), "status"), QD_SUCCESS) << "b holds two instances";
  const Fields exclusive = RegisterX(b, mouse, QD_EVENT_MOUSE_BUTTON, kAnyButton, kCallback | QD_EVENT_FLAG_EXCLUSIVE, 2);
  ASSERT_EQ(Value(exclusive, "status"), QD_SUCCESS);

  // One instance left: b's registration stays, and takes the event.
  ASSERT_EQ(Value(b.Do("close"), "status"), QD_SUCCESS);
  EXPECT_EQ(debug_.Dispatch(mouse, QD_EVENT_MOUSE_BUTTON, Pressed(5), {}).ulResult, 0u);
  ASSERT_TRUE(WaitFor([&] { return Deliveries(b).size() == 1; }));

  // The last close ends it: a hears again, and the handle is gone.
  ASSERT_EQ(Value(b.Do("close"), "status"), QD_SUCCESS);
  EXPECT_EQ(debug_.Dispatch(mouse, QD_EVENT_MOUSE_BUTTON, Pressed(6), {}).ulResult, 1u);
  ASSERT_TRUE(WaitFor([&] { return Deliveries(a).size() == 1; }));
  EXPECT_EQ(Deliveries(a)[0], Delivered("cb", 1, QD_EVENT_MOUSE_BUTTON, mouse, Pressed(6), 0))
      << "Pressed(5) went to b alone";
  EXPECT_EQ(Value(b.Do("unregister " + Text(exclusive, "handle")), "status"), QD_INVALID_HANDLE);
  EXPECT_TRUE(StillServing());
}

TEST_F(DriverE2E, AStoppedDevicesRegistrationsGoWithIt) {
  Client& client = OpenClient();
  ASSERT_TRUE(AttachMain());
  const QD_DUID mouse = debug_.Plug(Mouse(0xC301, "Button_mouse"));
  ASSERT_NE(mouse, QD_INVALID_DUID_VALUE);
  const Fields reg = RegisterX(client, mouse, QD_EVENT_MOUSE_BUTTON, kAnyButton, kCallback, 1);
  ASSERT_EQ(Value(reg, "status"), QD_SUCCESS);
  ASSERT_EQ(debug_.Remove(mouse), QD_SUCCESS);
  EXPECT_EQ(Value(client.Do("unregister " + Text(reg, "handle")), "status"), QD_INVALID_HANDLE);
  const auto calls = debug_.Calls();
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const tDbgCall& call) {
    return call.ulEntry == DBG_ENTRY_UNREGISTER_EVENT && call.DUID == mouse && call.ulCode == QD_EVENT_MOUSE_BUTTON;
  })) << "the module was told to withdraw the device's hardware event";
  EXPECT_TRUE(StillServing());
}

TEST_F(DriverE2E, GlobalEventsReachTheClientArrivalReplayEnumerationEndAndSession) {
  Client& a = OpenClient();
  ASSERT_TRUE(AttachMain());
  Client& b = OpenClient();
  const QD_DUID mouse = debug_.Plug(Mouse(0xC401, "Desk_mouse"));
  const QD_DUID receiver = debug_.Plug({QD_DEVICETYPE_RECEIVER, 0x03000C03, 0xC402, 0, QD_USB, {}, {},
                                        "Sim_Receiver_R3", "Desk_receiver", "H1234_9ABC_00"});
  SimDevice keyboardDevice = {QD_DEVICETYPE_KEYBOARD, 0x02000B02, 0xC402, 0x101, QD_USB, {}, {},
                              "Sim_Keyboard_K2", "Desk_keyboard", "H1234_9ABC_02"};
  keyboardDevice.parent = receiver;
  const QD_DUID keyboard = debug_.Plug(keyboardDevice);
  for (QD_DUID duid : {mouse, receiver, keyboard}) ASSERT_NE(duid, QD_INVALID_DUID_VALUE);

  // Global events go to the global device whatever DUID is given.
  for (auto [type, user] : {std::pair{QD_EVENT_DEVICE_ARRIVAL, 10}, std::pair{QD_EVENT_ENUMERATION_COMPLETE, 11},
                            std::pair{QD_EVENT_USER_SESSION, 12}, std::pair{QD_EVENT_DEVICE_REMOVAL, 13}})
    ASSERT_EQ(Value(RegisterX(a, 0, type, 0, kCallback, user), "status"), QD_SUCCESS) << user;
  ASSERT_EQ(Value(RegisterX(b, 0, QD_EVENT_DEVICE_ARRIVAL, 0, kCallback, 20), "status"), QD_SUCCESS);

  // A replay asked by A: the present devices, parents before children, and
  // the end of the enumeration, to A alone.
  ASSERT_EQ(Value(a.Do("control " + Num(QD_GLOBAL_DUID) + " " + Num(QD_FAKE_DEVICE_ARRIVAL) + " -"), "status"),
            QD_SUCCESS);
  const std::vector<std::string> replay = {
      Delivered("cb", 10, QD_EVENT_DEVICE_ARRIVAL, main_.Share()->GlobalDUID, mouse, 0),
      Delivered("cb", 10, QD_EVENT_DEVICE_ARRIVAL, main_.Share()->GlobalDUID, receiver, 0),
      Delivered("cb", 10, QD_EVENT_DEVICE_ARRIVAL, main_.Share()->GlobalDUID, keyboard, 0),
      Delivered("cb", 11, QD_EVENT_ENUMERATION_COMPLETE, main_.Share()->GlobalDUID, 0, 0),
  };
  ASSERT_TRUE(WaitFor([&] { return Deliveries(a).size() == replay.size(); })) << install_.Trace();
  EXPECT_EQ(Deliveries(a), replay);

  // A device arriving and going reaches every registrant; that it is the
  // first that B hears of shows that the replay was for the asking client only.
  const QD_DUID late = debug_.Plug(Mouse(0xC403, "Late_mouse"));
  ASSERT_NE(late, QD_INVALID_DUID_VALUE);
  ASSERT_TRUE(WaitFor([&] { return !Deliveries(b).empty() && Deliveries(a).size() == replay.size() + 1; }));
  EXPECT_EQ(Deliveries(b)[0], Delivered("cb", 20, QD_EVENT_DEVICE_ARRIVAL, main_.Share()->GlobalDUID, late, 0))
      << "the replay is for the asking client only";
  ASSERT_EQ(debug_.Remove(late), QD_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return Deliveries(a).size() == replay.size() + 2; }));
  EXPECT_EQ(Deliveries(a).back(), Delivered("cb", 13, QD_EVENT_DEVICE_REMOVAL, main_.Share()->GlobalDUID, late, 0));

  // The session: locked and unlocked at the console.
  const LPARAM console = static_cast<LPARAM>(WTSGetActiveConsoleSessionId());
  DWORD_PTR result = 0;
  for (WPARAM change : {WTS_SESSION_LOCK, WTS_SESSION_UNLOCK})
    ASSERT_TRUE(SendMessageTimeoutA(main_.Window(), WM_WTSSESSION_CHANGE, change, console, SMTO_BLOCK, kWaitMs,
                                    &result));
  ASSERT_TRUE(WaitFor([&] { return DeliveriesBy(a, "cb:12").size() == 2; })) << install_.Trace();
  EXPECT_EQ(DeliveriesBy(a, "cb:12"),
            (std::vector<std::string>{Delivered("cb", 12, QD_EVENT_USER_SESSION, main_.Share()->GlobalDUID, 1, 0),
                                      Delivered("cb", 12, QD_EVENT_USER_SESSION, main_.Share()->GlobalDUID, 2, 0)}));

  // The console goes away: a device that arrives meanwhile is reported when
  // it comes back, before the reconnection itself.
  ASSERT_TRUE(SendMessageTimeoutA(main_.Window(), WM_WTSSESSION_CHANGE, WTS_CONSOLE_DISCONNECT, console, SMTO_BLOCK,
                                  kWaitMs, &result));
  ASSERT_TRUE(WaitFor([&] { return DeliveriesBy(a, "cb:12").size() == 3; })) << install_.Trace();
  const QD_DUID away = debug_.Plug(Mouse(0xC404, "Away_mouse"));
  ASSERT_NE(away, QD_INVALID_DUID_VALUE);
  Sleep(300);
  EXPECT_TRUE(DeliveriesBy(b, "cb:20").size() == 1) << "held back while the console is away";
  const size_t before = Deliveries(a).size();
  ASSERT_TRUE(SendMessageTimeoutA(main_.Window(), WM_WTSSESSION_CHANGE, WTS_CONSOLE_CONNECT, console, SMTO_BLOCK,
                                  kWaitMs, &result));
  ASSERT_TRUE(WaitFor([&] { return DeliveriesBy(a, "cb:12").size() == 4; })) << install_.Trace();
  const std::vector<std::string> all = Deliveries(a);
  EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()),
            (std::vector<std::string>{
                Delivered("cb", 10, QD_EVENT_DEVICE_ARRIVAL, main_.Share()->GlobalDUID, away, 0),
                Delivered("cb", 12, QD_EVENT_USER_SESSION, main_.Share()->GlobalDUID, 4, 0)}));
  EXPECT_EQ(DeliveriesBy(a, "cb:12")[2], Delivered("cb", 12, QD_EVENT_USER_SESSION, main_.Share()->GlobalDUID, 3, 0));
  EXPECT_TRUE(WaitFor([&] { return DeliveriesBy(b, "cb:20").size() == 2; }));
}

// The mouse class's hooks in a client: a register request travels to the
// module as one flat block and its result comes back into the caller's
// data; a button mapping that went through is recorded in the shared device
// record by the client's post hook, and another client's read of it is then
// answered from the record without reaching the module.
TEST_F(DriverE2E, MouseHooksStageRegisterRequestsAndRecordSettingsInTheSharedRecord) {
  Client& a = OpenClient();
  ASSERT_TRUE(AttachMain());
  Client& b = OpenClient();
  SimDevice device = Mouse(0xC001, "Desk_mouse");
  device.functions = {QD_GET_REGISTER, QD_SET_REGISTER, QD_GET_MOUSE_BUTTON_MAPPING, QD_SET_MOUSE_BUTTON_MAPPING};
  const QD_DUID mouse = debug_.Plug(device);
  ASSERT_NE(mouse, QD_INVALID_DUID_VALUE);
  const std::string regio = "regio " + Num(mouse) + " ";

  // Unanswered first: the module's log shows the staged block as it came.
  const Fields unanswered = a.Do(regio + Num(QD_GET_REGISTER) + " 0x63 1 11223344");
  EXPECT_EQ(Value(unanswered, "status"), QD_INVALID_FUNCTION);
  auto reads = debug_.ControlCalls(mouse, QD_GET_REGISTER);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].ulDataSize, 52u) << "the 48-byte header and the 4 bytes of data";
  ASSERT_GE(reads[0].ulCaptured, 52u);
  ULONGLONG offsets[3];
  memcpy(offsets, reads[0].Bytes + 24, sizeof offsets);
  EXPECT_EQ(offsets[0], 48u);
  EXPECT_EQ(offsets[1], 0u);
  EXPECT_NE(offsets[2], 0u) << "the caller's block";
  EXPECT_EQ(Hex(reads[0].Bytes + 48, 4), "11223344");
  EXPECT_EQ(Text(unanswered, "data"), "11223344") << "nothing came back";

  // Answered: the module's register value reaches the caller's data, and
  // the caller's block points at its own data again.
  std::vector<BYTE> answer(reads[0].Bytes, reads[0].Bytes + 52);
  for (int i = 0; i < 4; ++i) answer[48 + i] = static_cast<BYTE>(0xA0 + i);
  ASSERT_EQ(debug_.Answer(mouse, QD_GET_REGISTER, QD_SUCCESS, answer, 52), QD_SUCCESS);
  const Fields read = a.Do(regio + Num(QD_GET_REGISTER) + " 0x63 1 11223344");
  EXPECT_EQ(Value(read, "status"), QD_SUCCESS);
  EXPECT_EQ(Text(read, "data"), "a0a1a2a3");
  const std::string block = Text(read, "block");
  ASSERT_EQ(block.size(), 96u);
  EXPECT_NE(block.substr(48, 16), "3000000000000000") << "not an offset any more";
  EXPECT_EQ(block.substr(80, 16), "0000000000000000") << "the caller's-request field of the caller's block";

  // A write with a mask: the data at 48, the mask at 52.
  ASSERT_EQ(debug_.Answer(mouse, QD_SET_REGISTER, QD_SUCCESS, {}, 0), QD_SUCCESS);
  EXPECT_EQ(Value(a.Do(regio + Num(QD_SET_REGISTER) + " 0x65 0 01020304 FF00FF00"), "status"), QD_SUCCESS);
  const auto writes = debug_.ControlCalls(mouse, QD_SET_REGISTER);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].ulDataSize, 56u);
  memcpy(offsets, writes[0].Bytes + 24, sizeof offsets);
  EXPECT_EQ(offsets[0], 48u);
  EXPECT_EQ(offsets[1], 52u);
  EXPECT_EQ(Hex(writes[0].Bytes + 48, 8), "01020304ff00ff00");

  // Client A maps button 3 to 7; the record in the shared memory has it.
  ASSERT_EQ(debug_.Answer(mouse, QD_SET_MOUSE_BUTTON_MAPPING, QD_SUCCESS, {}, 0), QD_SUCCESS);
  EXPECT_EQ(Value(a.Control(mouse, QD_SET_MOUSE_BUTTON_MAPPING, Block({12, 3, 7})), "status"), QD_SUCCESS);
  tMainShare* share = main_.Share();
  const auto* record = static_cast<const tDevice*>(ListGetAt(share, &share->deviceList, mouse));
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->mse.ulLogicalButton[2], 7u);
  EXPECT_EQ(record->mse.dwButtonSwappingFlag, 0x4u);
  // Client B asks: answered in B from the record.
  const Fields mapping = b.Control(mouse, QD_GET_MOUSE_BUTTON_MAPPING, Block({12, 3, 0}));
  EXPECT_EQ(Value(mapping, "status"), QD_SUCCESS);
  EXPECT_EQ(Text(mapping, "data"), Hex(Block({12, 3, 7})));
  EXPECT_TRUE(debug_.ControlCalls(mouse, QD_GET_MOUSE_BUTTON_MAPPING).empty()) << "the module never saw it";
  EXPECT_TRUE(StillServing());
}

}  // namespace

// ---------------------------------------------------------------------------
// The model repository: the main process loads and watches the devices
// folder below the common application-data folder, here a temporary one.
#include "CommonAppDataRedirect.h"

namespace {

// The redirection is in place before the fixture starts anything, and goes
// only after its tear-down has ended the main process.
class DriverE2EModels : public DriverE2E {
 protected:
  bool WriteModelFile(const std::string& text) { return appData_.WriteModelFile(L"sim.ini", text); }
  CommonAppDataRedirect appData_;
};

TEST_F(DriverE2EModels, AChangedModelFileMakesEveryModuleEnumerateAgainAndTheDeviceMeetsItsNewModel) {
  ASSERT_TRUE(appData_.ok());
  const std::wstring devices = appData_.DevicesFolder();
  ASSERT_TRUE(appData_.CreateDevicesFolder()) << Narrow(devices);
  // A model of the number that matches together with a later one (it has a
  // feature cache), as the model a probed device is first matched to.
  const std::string probe = ";ZEPH\r\n[0x01000A05]\r\nNAME=Sim_Mouse_Probe\r\nCACHE=C:\\probe.ftc\r\n";
  ASSERT_TRUE(WriteModelFile(probe));

  Client& client = OpenClient();
  ASSERT_TRUE(AttachMain());
  ASSERT_TRUE(WaitFor([&] { return install_.TraceHas("Watching for file change in '" + Narrow(devices) + "'."); }))
      << install_.Trace();

  // A device of the debugging module that takes its model from the table.
  tDbgCreateRequest request = {};
  request.DeviceType = QD_DEVICETYPE_MOUSE;
  request.Model = 0x01000A05;
  request.AncestorInstance = 0xD001;
  request.BusType = QD_USB;
  request.ulFunctionCount = 1;
  request.Functions[0] = QD_GET_MOUSE_SPEED;
  request.ParentDevice = QD_INVALID_DUID_VALUE;
  snprintf(request.sPersistentName, sizeof request.sPersistentName, "Desk_mouse");
  tDbgCreateReply created;
  debug_.Exchange(&request, DBG_CMD_CREATE_TABLE_DEVICE, &created);
  ASSERT_EQ(created.Reply.Status, QD_SUCCESS);
  ASSERT_EQ(debug_.Start(created.DUID), QD_SUCCESS);
  EXPECT_EQ(Text(client.Do("name " + Num(created.DUID)), "name"), "Sim_Mouse_Probe");
  tDbgStateReply state = debug_.State();
  EXPECT_EQ(state.ulControlCount[QD_API_REMOVE_ALL], 0u);
  EXPECT_EQ(state.ulControlCount[QD_API_ENUMERATE], 1u);

  // The file gains the model that probing found.
  ASSERT_TRUE(WriteModelFile(probe + "[0x01000A05-1]\r\nNAME=Sim_Mouse_Probed\r\n"));
  ASSERT_TRUE(WaitFor([&] { return debug_.State().ulRefreshSignalled == 2; })) << install_.Trace();
  state = debug_.State();
  EXPECT_EQ(state.ulControlCount[QD_API_REMOVE_ALL], 1u);
  EXPECT_EQ(state.ulControlCount[QD_API_ENUMERATE], 2u);
  std::vector<ULONG> codes;
  for (const tDbgCall& call : debug_.Calls())
    if (call.ulEntry == DBG_ENTRY_CONTROL) codes.push_back(call.ulCode);
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(std::vector<ULONG>(codes.end() - 2, codes.end()), (std::vector<ULONG>{QD_API_REMOVE_ALL, QD_API_ENUMERATE}));
  const std::string trace = install_.Trace();
  EXPECT_NE(trace.find("Reloading INI files due to detected file change in INI directory unrelated to XPP 2.0 probing"),
            std::string::npos);
  for (const char* line : {"Control( 5 ) at UMD 0.", "Control( 5 ) at UMD 3.", "Control( 6 ) at UMD 0."})
    EXPECT_NE(trace.find(line), std::string::npos) << "every module is told: " << line;

  // The device went, and came back with the model the file added.
  const tDbgListReply list = debug_.List();
  ASSERT_EQ(list.ulCount, 1u);
  ASSERT_TRUE(list.Devices[0].bPresent);
  EXPECT_TRUE(list.Devices[0].bStarted);
  const QD_DUID found = list.Devices[0].DUID;
  EXPECT_NE(found, created.DUID) << "a new record";
  EXPECT_TRUE(WaitFor([&] { return Value(client.Do("count"), "count") == 1; }));
  EXPECT_EQ(Text(client.Do("name " + Num(found)), "name"), "Sim_Mouse_Probed");
  const Fields info = client.Do("infoduid " + Num(found));
  EXPECT_EQ(Value(info, "model"), 0x01000A05u);
  EXPECT_EQ(Text(info, "name"), "Desk_mouse");
  EXPECT_EQ(Value(client.Do("infoduid " + Num(created.DUID)), "status"), QD_INVALID_DUID);
}

// ---------------------------------------------------------------------------
// The simulated device world behind the device port of the main process.

// A world with mouse10 plugged; the path of its short collection.
std::string StartWithMouse(sim::World& world) {
  if (!world.Start() || !world.Load("mouse10.sim")) return std::string();
  world.Do("plug mouse10");
  for (const std::string& l : world.Do("interfaces").lines)
    if (l.find("pid_c01e&mi_00&col02") != std::string::npos) return l.substr(l.find(" path=") + 6);
  return std::string();
}

tDbgOpenReply OpenThroughModule(DebugModule& debug, const std::string& path) {
  tDbgOpenRequest request = {};
  snprintf(request.sPath, sizeof request.sPath, "%s", path.c_str());
  tDbgOpenReply reply;
  debug.Exchange(&request, DBG_CMD_OPEN_PATH, &reply);
  return reply;
}

// The world's opens from one process.
std::vector<std::string> OpensOf(const sim::World& world, DWORD pid) {
  std::vector<std::string> out;
  for (const std::string& l : world.Do("list").lines)
    if (l.rfind("open ", 0) == 0 && zephsim::Field(l, "pid") == std::to_string(pid)) out.push_back(l);
  return out;
}

TEST_F(DriverE2E, WithTheSettingTheMainProcessAndItsModuleReachOneSimulatedWorld) {
  sim::World world;
  const std::string path = StartWithMouse(world);
  ASSERT_FALSE(path.empty());
  RegValueGuard port(HKEY_LOCAL_MACHINE, kZephKey, L"SimulatedDevicePort");
  ASSERT_TRUE(port.SetString(Widen(world.Setting())));

  OpenClient();
  ASSERT_TRUE(AttachMain());
  const tDbgOpenReply reply = OpenThroughModule(debug_, path);
  ASSERT_EQ(reply.Reply.Status, QD_SUCCESS) << "open error " << reply.ulOpenError << "\n" << install_.Trace();
  // The module's own port and the slot the main process filled from its
  // port both answer from the world's description of that handle.
  EXPECT_EQ(reply.ulPortError, 0u);
  EXPECT_EQ(reply.PortAttributes.ProductID, 0xC01E);
  EXPECT_EQ(reply.ulSlotError, 0u);
  EXPECT_EQ(reply.SlotAttributes.ProductID, 0xC01E);
  EXPECT_EQ(reply.SlotAttributes.VersionNumber, 0x2201);
  // The world sees the open from the main process.
  const std::vector<std::string> opens = OpensOf(world, main_.Pid());
  ASSERT_EQ(opens.size(), 1u);
  unsigned long long handle = 0;
  ASSERT_TRUE(zephsim::ParseNumber(zephsim::Field(opens[0], "handle"), &handle));
  EXPECT_EQ(handle, reply.hHandle);
  EXPECT_EQ(zephsim::Field(opens[0], "col"), "1");
  EXPECT_TRUE(install_.TraceHas("DevPort - bound to")) << install_.Trace();
}

TEST_F(DriverE2E, WithoutTheSettingTheMainProcessKeepsTheSystemBinding) {
  sim::World world;
  const std::string path = StartWithMouse(world);
  ASSERT_FALSE(path.empty());
  RegValueGuard port(HKEY_LOCAL_MACHINE, kZephKey, L"SimulatedDevicePort");
  ASSERT_TRUE(port.Delete());

  OpenClient();
  ASSERT_TRUE(AttachMain());
  const tDbgOpenReply reply = OpenThroughModule(debug_, path);
  EXPECT_EQ(reply.Reply.Status, QD_UNSUCCESSFULL);
  EXPECT_NE(reply.ulOpenError, 0u);
  EXPECT_TRUE(OpensOf(world, main_.Pid()).empty());
  EXPECT_FALSE(install_.TraceHas("DevPort - bound to"));
}

// ---------------------------------------------------------------------------
// The device dump: its records byte for byte against the stream that the
// device records in the shared memory give (DumpGolden.h), and who gets it.

SimDevice DumpDevice(ULONG type, QD_DEVICE_MODEL model, ULONG ancestor, const std::string& name) {
  return {type, model, ancestor, 0, QD_USB, {}, {}, "Sim_" + name, name, "H1234_0000_00"};
}

// The events of a type a client's "register" callbacks received.
size_t EventCount(Client& client, QD_EVENT type) {
  const Fields f = client.Do("events");
  size_t n = 0;
  for (ULONGLONG i = 0; i < Value(f, "count"); ++i)
    if (Text(f, "e" + std::to_string(i)).rfind(Fixed(type) + ":", 0) == 0) ++n;
  return n;
}

// The main process a client starts while it is set inherits it: the
// debugging module holds its first enumeration open.
class HeldFirstEnumeration {
 public:
  HeldFirstEnumeration() { SetEnvironmentVariableA(DBG_HOLD_ENUMERATION_VARIABLE, "1"); }
  ~HeldFirstEnumeration() { SetEnvironmentVariableA(DBG_HOLD_ENUMERATION_VARIABLE, nullptr); }
};

TEST_F(DriverE2E, TheDumpGoesToEveryRegistrantAtTheFirstEnumerationsEndAndToTheAskingClientAlone) {
  std::optional<HeldFirstEnumeration> held(std::in_place);
  Client& a = OpenClient();
  ASSERT_TRUE(AttachMain());
  held.reset();
  Client& b = OpenClient();
  Client& c = OpenClient();
  // A's callback holds the dispatch until it returns: it can stop the dump
  // in the middle.
  ASSERT_EQ(Value(a.Do("registerx 0 " + Num(QD_EVENT_DEVICE_DUMP) + " 0 " +
                       Num(QD_EVENT_FLAG_CALLBACK | QD_EVENT_FLAG_SYNCHRONOUS) + " 1"),
                  "status"),
            QD_SUCCESS);
  for (Client* client : {&a, &b})
    ASSERT_EQ(Value(client->Do("register 0 " + Num(QD_EVENT_ENUMERATION_COMPLETE) + " 0"), "status"), QD_SUCCESS);
  ASSERT_EQ(Value(b.Do("register 0 " + Num(QD_EVENT_DEVICE_DUMP) + " 0"), "status"), QD_SUCCESS);

  const QD_DUID mouse = debug_.Plug(DumpDevice(QD_DEVICETYPE_MOUSE, 0x01000A01, 0xD001, "Dump_mouse"));
  const QD_DUID keyboard = debug_.Plug(DumpDevice(QD_DEVICETYPE_KEYBOARD, 0x02000B02, 0xD002, "Dump_keyboard"));
  const QD_DUID receiver = debug_.Plug(DumpDevice(QD_DEVICETYPE_RECEIVER, 0x03000C03, 0xD003, "Dump_receiver"));
  const QD_DUID display = debug_.Plug(DumpDevice(QD_DEVICETYPE_DISPLAY, 0x04000D04, 0xD004, "Dump_display"));
  const QD_DUID audio = debug_.Plug(DumpDevice(QD_DEVICETYPE_AUDIO, 0x05000E05, 0xD005, "Dump_audio"));
  for (QD_DUID duid : {mouse, keyboard, receiver, display, audio}) ASSERT_NE(duid, QD_INVALID_DUID_VALUE);
  // Curves of every kind of size, in the record where clients' settings go.
  tMainShare* share = main_.Share();
  auto* record = static_cast<tDevice*>(ListGetAt(share, &share->deviceList, mouse));
  ASSERT_NE(record, nullptr);
  const ULONG curves[QD_ACCEL_CURVES] = {900, 0, 8, 128, 300, 0xFFFFFFFF};
  for (ULONG i = 0; i < QD_ACCEL_CURVES; ++i) {
    record->mse.AccelerationCurveX[i].ulValidBytes = curves[i];
    for (ULONG k = 0; k < 32; ++k) record->mse.AccelerationCurveX[i].ulPoint[k] = 0x1000 * (i + 1) + k;
  }
  Sleep(300);
  EXPECT_TRUE(DumpRecords(a).empty() && DumpRecords(b).empty()) << "no dump while the first enumeration runs";

  // The module ends its first enumeration: both registrants get the dump,
  // then the end of the enumeration; the third client registered for
  // neither.
  tDbgReply ended;
  debug_.Exchange(DBG_CMD_END_ENUMERATION, &ended);
  ASSERT_EQ(ended.Status, QD_SUCCESS);
  ASSERT_TRUE(WaitFor([&] {
    return EventCount(a, QD_EVENT_ENUMERATION_COMPLETE) == 1 && EventCount(b, QD_EVENT_ENUMERATION_COMPLETE) == 1;
  })) << install_.Trace();
  const std::vector<dump::Bytes> expected = dump::Expected(main_.Share(), debug_.Ids());
  const dump::Bytes mouseDuid = dump::RecordOf("DUID", "QD_DUID", 12, &mouse, 8);
  const dump::Bytes keyboardDuid = dump::RecordOf("DUID", "QD_DUID", 12, &keyboard, 8);
  ASSERT_LT(std::find(expected.begin(), expected.end(), mouseDuid),
            std::find(expected.begin(), expected.end(), keyboardDuid))
      << "the list keeps the order of creation";
  const std::vector<dump::Bytes> first = DumpRecords(a);
  ASSERT_EQ(first.size(), expected.size()) << install_.Trace();
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(Hex(first[i]), Hex(expected[i])) << "record " << i;
  EXPECT_EQ(DumpRecords(b), first);
  EXPECT_EQ(Value(c.Do("events"), "count"), 0u);
  EXPECT_TRUE(install_.TraceHas("does not fit a dump record; dropped")) << "the module's records too large";

  // A asks for the arrival of every device. Its callback holds the dump at
  // the mouse's "DUID" record while the keyboard goes; the keyboard, listed
  // after it, then gives its "DUID" record alone.
  ASSERT_EQ(Value(a.Do("holddump " + Num(mouse)), "status"), QD_SUCCESS);
  ASSERT_EQ(Value(a.Do("control " + Num(QD_GLOBAL_DUID) + " " + Num(QD_FAKE_DEVICE_ARRIVAL) + " -"), "status"),
            QD_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return Value(a.Do("held"), "held") == 1; })) << install_.Trace();
  ASSERT_EQ(debug_.Remove(keyboard), QD_SUCCESS);
  const std::vector<dump::Bytes> second = dump::Expected(main_.Share(), debug_.Ids(), keyboard, mouse);
  ASSERT_EQ(Value(a.Do("release"), "status"), QD_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return EventCount(a, QD_EVENT_ENUMERATION_COMPLETE) == 2; })) << install_.Trace();
  std::vector<dump::Bytes> all = DumpRecords(a);
  ASSERT_EQ(all.size(), first.size() + second.size());
  const std::vector<dump::Bytes> replay(all.begin() + static_cast<long>(first.size()), all.end());
  for (size_t i = 0; i < second.size(); ++i) EXPECT_EQ(Hex(replay[i]), Hex(second[i])) << "record " << i;
  EXPECT_EQ(DumpRecords(b).size(), first.size()) << "the replay is the asking client's alone";
  EXPECT_EQ(EventCount(b, QD_EVENT_ENUMERATION_COMPLETE), 1u);
}

}  // namespace
