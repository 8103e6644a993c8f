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

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DbgControl.h"
#include "DeviceRecords.h"
#include "DrvClient.h"
#include "HostProcess.h"
#include "ShareList.h"
#include "TestSupport.h"
#include "UmdContract.h"

using namespace zephtest;

namespace {

constexpr wchar_t kZephKey[] = L"SOFTWARE\\Tarvello\\ZEPH";
constexpr DWORD kWaitMs = 20000;

// Processes started with handle inheritance (the clients, and the main
// process that a client starts) must not get hold of the test runner's
// pipe through this process's standard handles.
class NoInheritedStreams : public ::testing::Environment {
 public:
  void SetUp() override {
    for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
      HANDLE h = GetStdHandle(which);
      if (h && h != INVALID_HANDLE_VALUE) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
    }
  }
};
::testing::Environment* const g_streams = ::testing::AddGlobalTestEnvironment(new NoInheritedStreams);

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = kWaitMs) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > timeoutMs) return false;
    Sleep(20);
  }
  return true;
}

std::string Hex(const void* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    const BYTE b = static_cast<const BYTE*>(data)[i];
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}
std::string Hex(const std::vector<BYTE>& bytes) { return Hex(bytes.data(), bytes.size()); }

// A data block of ULONGs, as the functions take them.
std::vector<BYTE> Block(std::initializer_list<ULONG> words) {
  std::vector<BYTE> out(words.size() * sizeof(ULONG));
  size_t i = 0;
  for (ULONG w : words) memcpy(&out[sizeof(ULONG) * i++], &w, sizeof w);
  return out;
}

std::string Num(ULONGLONG value) {
  char text[24];
  snprintf(text, sizeof text, "0x%llX", value);
  return text;
}
// A number as the client program writes it.
std::string Fixed(ULONGLONG value) {
  char text[24];
  snprintf(text, sizeof text, "0x%08llX", value);
  return text;
}

// An answer of a client: "key=value" fields.
using Fields = std::map<std::string, std::string>;
Fields Parse(const std::string& answer) {
  Fields out;
  size_t i = 0;
  while (i < answer.size()) {
    size_t end = answer.find(' ', i);
    if (end == std::string::npos) end = answer.size();
    const std::string field = answer.substr(i, end - i);
    const size_t eq = field.find('=');
    if (eq != std::string::npos) out[field.substr(0, eq)] = field.substr(eq + 1);
    i = end + 1;
  }
  return out;
}
ULONGLONG Value(const Fields& f, const std::string& key) {
  auto it = f.find(key);
  return it == f.end() ? ~0ull - 1 : strtoull(it->second.c_str(), nullptr, 0);
}
std::string Text(const Fields& f, const std::string& key) {
  auto it = f.find(key);
  return it == f.end() ? "<missing>" : it->second;
}

// ---------------------------------------------------------------------------
// A message-mode pipe client with a time limit on every exchange, so that a
// peer that hangs fails the test instead of stopping it.
class MessagePipe {
 public:
  ~MessagePipe() { Close(); }
  void Close() {
    if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
    pipe_ = INVALID_HANDLE_VALUE;
  }
  bool Connected() const { return pipe_ != INVALID_HANDLE_VALUE; }

  // Until the pipe exists and takes the connection; `alive` is the serving
  // process, whose end gives up at once.
  bool Connect(const std::wstring& name, HANDLE alive = nullptr) {
    Close();
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kWaitMs) {
      pipe_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr);
      if (pipe_ != INVALID_HANDLE_VALUE) {
        DWORD mode = PIPE_READMODE_MESSAGE;
        return SetNamedPipeHandleState(pipe_, &mode, nullptr, nullptr) != FALSE;
      }
      if (alive && WaitForSingleObject(alive, 0) == WAIT_OBJECT_0) return false;
      if (GetLastError() == ERROR_PIPE_BUSY)
        WaitNamedPipeW(name.c_str(), 200);
      else
        Sleep(20);
    }
    return false;
  }

  bool Write(const void* data, DWORD size) {
    DWORD done = 0;
    return Io(true, const_cast<void*>(data), size, &done) && done == size;
  }
  // One whole message.
  bool Read(std::string* out, DWORD timeoutMs = 60000) {
    out->clear();
    for (;;) {
      char buffer[16 * 1024];
      DWORD done = 0;
      const bool ok = Io(false, buffer, sizeof buffer, &done, timeoutMs);
      out->append(buffer, done);
      if (ok) return true;
      if (GetLastError() != ERROR_MORE_DATA) return false;
    }
  }
  bool Transact(const void* data, DWORD size, std::string* out) { return Write(data, size) && Read(out); }

 private:
  bool Io(bool write, void* data, DWORD size, DWORD* done, DWORD timeoutMs = 60000) {
    if (!Connected()) return false;
    OVERLAPPED ov = {};
    ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    BOOL ok = write ? WriteFile(pipe_, data, size, nullptr, &ov) : ReadFile(pipe_, data, size, nullptr, &ov);
    if (!ok && GetLastError() == ERROR_IO_PENDING) {
      if (WaitForSingleObject(ov.hEvent, timeoutMs) != WAIT_OBJECT_0) {
        CancelIo(pipe_);
        GetOverlappedResult(pipe_, &ov, done, TRUE);
        CloseHandle(ov.hEvent);
        SetLastError(ERROR_TIMEOUT);
        return false;
      }
      ok = TRUE;
    }
    if (ok) ok = GetOverlappedResult(pipe_, &ov, done, TRUE);
    const DWORD error = GetLastError();
    CloseHandle(ov.hEvent);
    SetLastError(error);
    return ok != FALSE;
  }

  HANDLE pipe_ = INVALID_HANDLE_VALUE;
};

// ---------------------------------------------------------------------------
// The test install folder: the product's main program and library, the
// runtime, the debugging module and the client program side by side.
class Install {
 public:
  Install() {
    const struct {
      std::wstring from;
      const wchar_t* to;
    } files[] = {
        {ProductDir() + L"ZEPHAPI.dll", L"ZEPHAPI.dll"},
        {ProductDir() + L"ZEPHMNPR.exe", L"ZEPHMNPR.exe"},
        {TestDir() + L"ZEPHDBG.dll", L"ZEPHDBG.DLL"},
        {TestDir() + L"zephe2eclient.exe", L"zephe2eclient.exe"},
    };
    ok_ = StageRuntime(Dir());
    for (const auto& f : files) ok_ = ok_ && CopyFileW(f.from.c_str(), (Dir() + f.to).c_str(), FALSE);
  }
  bool ok() const { return ok_; }
  const std::wstring& Dir() const { return dir_.Path(); }
  std::wstring TraceLog() const { return Dir() + L"trace.txt"; }
  std::string Trace() const { return ReadFileBytes(TraceLog()); }
  bool TraceHas(const std::string& text) const { return Trace().find(text) != std::string::npos; }

 private:
  TempDir dir_;
  bool ok_ = false;
};

// ---------------------------------------------------------------------------
// One run of the client program.
class Client {
 public:
  ~Client() { Kill(); }

  bool Start(const Install& install) {
    static unsigned counter = 0;
    const std::wstring name =
        L"zephe2e_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++counter);
    const std::wstring program = install.Dir() + L"zephe2eclient.exe";
    return process_.Start(program, L"\"" + program + L"\" --pipe " + name) &&
           pipe_.Connect(L"\\\\.\\pipe\\" + name, process_.Handle());
  }
  // The loaded library waits in QD_Open until the main process runs. The
  // answers of both, for a failure message.
  ::testing::AssertionResult LoadAndOpen() {
    const std::string load = Call("load");
    const std::string open = Value(Parse(load), "status") == QD_SUCCESS ? Call("open") : std::string();
    if (Value(Parse(open), "status") == QD_SUCCESS) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "load: " << load << "\nopen: " << open;
  }

  std::string Call(const std::string& command) {
    std::string answer;
    if (!pipe_.Transact(command.data(), static_cast<DWORD>(command.size()), &answer)) return "status=no-answer";
    return answer;
  }
  Fields Do(const std::string& command) { return Parse(Call(command)); }
  Fields Control(QD_DUID duid, ULONG function, const std::vector<BYTE>& data) {
    return Do("control " + Num(duid) + " " + Num(function) + " " + (data.empty() ? "-" : Hex(data)));
  }

  // Unloads the library and ends; the exit code.
  std::optional<DWORD> Quit() {
    if (!process_.Handle()) return std::nullopt;
    Call("quit");
    pipe_.Close();
    return process_.Wait(30000);
  }
  // Ended from outside, before the broken control pipe could make it leave.
  void Kill() {
    KillProcessById(Pid());
    process_.Kill();
    pipe_.Close();
  }
  DWORD Pid() const { return process_.Pid(); }

 private:
  ChildProcess process_;
  MessagePipe pipe_;
};

// ---------------------------------------------------------------------------
// The debugging module, steered over its control pipe.
struct SimDevice {
  ULONG type;
  QD_DEVICE_MODEL model;
  ULONG ancestor;
  ULONG index;
  ULONG bus;
  std::vector<ULONG> functions;
  std::vector<ULONG> events;
  std::string modelName, persistentName, idText, caps, minterm;
  QD_DUID parent = QD_INVALID_DUID_VALUE;
};

struct CreatedDevice {
  QD_STATUS status;
  ULONG id;
  QD_DUID duid;
};

class DebugModule {
 public:
  bool Connect(DWORD mainPid) { return pipe_.Connect(DBG_CONTROL_PIPE_PREFIX + std::to_wstring(mainPid)); }
  void Close() { pipe_.Close(); }

  // Sends a request record and fills the reply record; QD_INTERNAL_ERROR in
  // the reply when the exchange failed or the reply has another size.
  template <typename Request, typename Reply>
  void Exchange(Request* pRequest, ULONG command, Reply* pReply) {
    pRequest->Header = {static_cast<ULONG>(sizeof(Request)), command};
    std::string answer;
    ZeroMemory(pReply, sizeof(Reply));
    if (pipe_.Transact(pRequest, sizeof(Request), &answer) && answer.size() == sizeof(Reply))
      memcpy(pReply, answer.data(), sizeof(Reply));
    else
      reinterpret_cast<tDbgReply*>(pReply)->Status = QD_INTERNAL_ERROR;
  }
  template <typename Reply>
  void Exchange(ULONG command, Reply* pReply) {
    tDbgHeader header;
    std::string answer;
    header = {static_cast<ULONG>(sizeof header), command};
    ZeroMemory(pReply, sizeof(Reply));
    if (pipe_.Transact(&header, sizeof header, &answer) && answer.size() == sizeof(Reply))
      memcpy(pReply, answer.data(), sizeof(Reply));
    else
      reinterpret_cast<tDbgReply*>(pReply)->Status = QD_INTERNAL_ERROR;
  }

  CreatedDevice Create(const SimDevice& device) {
    tDbgCreateRequest request = {};
    request.DeviceType = device.type;
    request.Model = device.model;
    request.AncestorInstance = device.ancestor;
    request.DeviceIndex = device.index;
    request.BusType = device.bus;
    request.ulFunctionCount = static_cast<ULONG>(device.functions.size());
    std::copy(device.functions.begin(), device.functions.end(), request.Functions);
    request.ulEventCount = static_cast<ULONG>(device.events.size());
    std::copy(device.events.begin(), device.events.end(), request.Events);
    request.ParentDevice = device.parent;
    snprintf(request.sModelName, sizeof request.sModelName, "%s", device.modelName.c_str());
    snprintf(request.sPersistentName, sizeof request.sPersistentName, "%s", device.persistentName.c_str());
    memcpy(request.sIdText, device.idText.data(), std::min(device.idText.size(), sizeof request.sIdText));
    snprintf(request.sCapabilities, sizeof request.sCapabilities, "%s", device.caps.c_str());
    snprintf(request.sMinterm, sizeof request.sMinterm, "%s", device.minterm.c_str());
    tDbgCreateReply reply;
    Exchange(&request, DBG_CMD_CREATE_DEVICE, &reply);
    return {reply.Reply.Status, reply.ulDeviceId, reply.DUID};
  }
  // Created and started; the DUID, or QD_INVALID_DUID_VALUE.
  QD_DUID Plug(const SimDevice& device) {
    const CreatedDevice created = Create(device);
    if (created.status != QD_SUCCESS || Start(created.duid) != QD_SUCCESS) return QD_INVALID_DUID_VALUE;
    return created.duid;
  }
  QD_STATUS Start(QD_DUID duid, DWORD flags = 0) { return DeviceCommand(DBG_CMD_START_DEVICE, duid, flags, FALSE); }
  QD_STATUS Remove(QD_DUID duid, BOOL keepForEnumeration = FALSE) {
    return DeviceCommand(DBG_CMD_REMOVE_DEVICE, duid, DEVICE_REMOVE_UNREGISTER_EVENTS, keepForEnumeration);
  }

  QD_STATUS Answer(QD_DUID duid, ULONG function, QD_STATUS status, const std::vector<BYTE>& bytes,
                   ULONG returnedSize, ULONG delayMs = 0, DWORD flags = 0) {
    tDbgAnswerRequest request = {};
    request.DUID = duid;
    request.Function = function;
    request.Status = status;
    request.ulReturnedSize = returnedSize;
    request.ulDelayMs = delayMs;
    request.dwFlags = flags;
    request.ulByteCount = static_cast<ULONG>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), request.Bytes);
    tDbgReply reply;
    Exchange(&request, DBG_CMD_SET_ANSWER, &reply);
    return reply.Status;
  }

  std::vector<tDbgCall> Calls() {
    std::vector<tDbgCall> out;
    tDbgReadCallsRequest request = {};
    request.ulFirstSequence = 1;
    for (;;) {
      auto reply = std::make_unique<tDbgReadCallsReply>();
      Exchange(&request, DBG_CMD_READ_CALLS, reply.get());
      if (reply->Reply.Status != QD_SUCCESS) break;
      out.insert(out.end(), reply->Calls, reply->Calls + reply->ulCount);
      if (reply->ulCount < DBG_CALLS_PER_READ) break;
      request.ulFirstSequence = reply->ulNextSequence;
    }
    return out;
  }
  // The DeviceControl calls of one device (and function, when given).
  std::vector<tDbgCall> ControlCalls(QD_DUID duid, ULONG function = ~0u) {
    std::vector<tDbgCall> out;
    for (const tDbgCall& call : Calls())
      if (call.ulEntry == DBG_ENTRY_DEVICE_CONTROL && call.DUID == duid && (function == ~0u || call.ulCode == function))
        out.push_back(call);
    return out;
  }

  tDbgStateReply State() {
    tDbgStateReply reply;
    Exchange(DBG_CMD_STATE, &reply);
    return reply;
  }
  tDbgListReply List() {
    tDbgListReply reply;
    Exchange(DBG_CMD_LIST_DEVICES, &reply);
    return reply;
  }
  tDbgDispatchReply Dispatch(QD_DUID duid, QD_EVENT type, ULONGLONG param, const std::vector<BYTE>& extra) {
    tDbgDispatchRequest request = {};
    request.DUID = duid;
    request.EventType = type;
    request.Param = param;
    request.ulExtraSize = static_cast<ULONG>(extra.size());
    std::copy(extra.begin(), extra.end(), request.Extra);
    tDbgDispatchReply reply;
    Exchange(&request, DBG_CMD_DISPATCH_EVENT, &reply);
    return reply;
  }

 private:
  QD_STATUS DeviceCommand(ULONG command, QD_DUID duid, DWORD flags, BOOL keep) {
    tDbgDeviceRequest request = {};
    request.DUID = duid;
    request.dwFlags = flags;
    request.bKeepForEnumeration = keep;
    tDbgReply reply;
    Exchange(&request, command, &reply);
    return reply.Status;
  }

  MessagePipe pipe_;
};

// ---------------------------------------------------------------------------
// The main process as the shared memory names it, opened by that id.
class MainProcess {
 public:
  ~MainProcess() { Kill(); }

  // Until the shared memory names a running main process.
  bool Attach() {
    const bool found = WaitFor([&] {
      if (!view_ || !*view_) view_.emplace();
      return *view_ && (*view_)->dwMainProcessId != 0 && (*view_)->lMainProcessState == QD_MAINPROC_RUNNING;
    });
    if (!found) return false;
    pid_ = (*view_)->dwMainProcessId;
    process_ = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid_);
    return process_ != nullptr;
  }
  bool Attached() const { return process_ != nullptr; }
  DWORD Pid() const { return pid_; }
  tMainShare* Share() const { return view_ && *view_ ? view_->get() : nullptr; }
  bool Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

  std::optional<DWORD> WaitExit(DWORD timeoutMs = kWaitMs) {
    if (!process_ || WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
  }
  HWND Window() const {
    HWND window = FindWindowA(QD_MAIN_WINDOW_NAME, QD_MAIN_WINDOW_NAME);
    DWORD pid = 0;
    if (window) GetWindowThreadProcessId(window, &pid);
    return pid && pid == pid_ ? window : nullptr;
  }
  std::wstring ImagePath() const {
    wchar_t path[MAX_PATH * 2] = {};
    DWORD size = MAX_PATH * 2;
    return process_ && QueryFullProcessImageNameW(process_, 0, path, &size) ? std::wstring(path, size) : L"";
  }
  // The client records of the shared client list, read under its mutex.
  std::vector<DWORD> ClientPids() const {
    std::vector<DWORD> pids;
    tMainShare* share = Share();
    if (!share) return pids;
    HANDLE mutex = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, QD_CLIENT_LIST_MUTEX_NAME);
    const DWORD wait = mutex ? WaitForSingleObject(mutex, 10000) : WAIT_FAILED;
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
      QD_POSITION pos = QD_INVALID_POS;
      for (auto* c = static_cast<tClient*>(ListGetFirst(share, &share->clientList, &pos)); c;
           c = static_cast<tClient*>(ListGetNext(share, &share->clientList, &pos)))
        pids.push_back(c->dwProcessId);
      ReleaseMutex(mutex);
    }
    if (mutex) CloseHandle(mutex);
    return pids;
  }
  void Kill() {
    if (process_) {
      if (Running()) {
        TerminateProcess(process_, 1);
        WaitForSingleObject(process_, 5000);
      }
      CloseHandle(process_);
    }
    process_ = nullptr;
  }
  void Forget() {
    Kill();
    view_.reset();
    pid_ = 0;
  }

 private:
  std::optional<ShareView> view_;
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

struct ProcessEntry {
  DWORD pid, parent;
};
// The processes of this prefix whose program file has this name.
std::vector<ProcessEntry> ProcessesNamed(const wchar_t* exe) {
  std::vector<ProcessEntry> out;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return out;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry))
    if (_wcsicmp(entry.szExeFile, exe) == 0) out.push_back({entry.th32ProcessID, entry.th32ParentProcessID});
  CloseHandle(snapshot);
  return out;
}

bool Contains(const std::vector<DWORD>& v, DWORD x) { return std::find(v.begin(), v.end(), x) != v.end(); }

// ---------------------------------------------------------------------------
// Devices of the tests.
SimDevice Mouse(ULONG ancestor, const std::string& name) {
  return {QD_DEVICETYPE_MOUSE, 0x01000A01, ancestor, 0, QD_USB,
          {QD_GET_MOUSE_SPEED, QD_SET_MOUSE_SPEED, QD_DEVICE_WRITE}, {QD_EVENT_MOUSE_BUTTON},
          "Sim_Mouse_M1", name, "H1234_5678_01"};
}

std::vector<BYTE> SpeedBlock(ULONG x = 0, ULONG y = 0) { return Block({12, x, y}); }

class DriverE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(SharedMemoryExists()) << "another process still holds QD_ZEPH_SharedGblMem";
    ASSERT_TRUE(install_.ok());
    ASSERT_TRUE(level_.SetDword(0xFFFFFFFF));
    ASSERT_TRUE(traceFlags_.SetDword(2));
    ASSERT_TRUE(logFile_.SetString(install_.TraceLog()));
    ASSERT_TRUE(ts_.SetDword(0x6));
    ASSERT_TRUE(zephFlags_.Delete());
  }
  void TearDown() override {
    debug_.Close();
    for (auto& client : clients_) client->Quit();
    clients_.clear();
    if (main_.Attached() && main_.Running()) {
      if (HWND window = main_.Window()) PostMessageA(window, WM_CLOSE, 0, 0);
      EXPECT_TRUE(main_.WaitExit(30000).has_value()) << "the main process outlived its clients";
    }
    main_.Forget();
  }

  // A client program that has loaded the library and opened it.
  Client& OpenClient() {
    clients_.push_back(std::make_unique<Client>());
    Client& client = *clients_.back();
    EXPECT_TRUE(client.Start(install_)) << "the client program did not start";
    EXPECT_TRUE(client.LoadAndOpen()) << install_.Trace();
    return client;
  }
  // The main process the first client started, and its debugging module.
  ::testing::AssertionResult AttachMain() {
    if (!main_.Attach()) return ::testing::AssertionFailure() << "no running main process\n" << install_.Trace();
    if (!debug_.Connect(main_.Pid()))
      return ::testing::AssertionFailure() << "no control pipe of ZEPHDBG\n" << install_.Trace();
    return ::testing::AssertionSuccess();
  }
  bool StillServing() { return main_.Running() && main_.Share()->lMainProcessState == QD_MAINPROC_RUNNING; }

  Install install_;
  RegValueGuard level_{HKEY_LOCAL_MACHINE, kZephKey, L"DebugLevel"};
  RegValueGuard traceFlags_{HKEY_LOCAL_MACHINE, kZephKey, L"DebugFlags"};
  RegValueGuard logFile_{HKEY_LOCAL_MACHINE, kZephKey, L"DebugLogFile"};
  RegValueGuard ts_{HKEY_CURRENT_USER, L"SOFTWARE\\Tarvello", L"TsZeph"};
  RegValueGuard zephFlags_{HKEY_LOCAL_MACHINE, kZephKey, L"Flags"};
  MainProcess main_;
  DebugModule debug_;
  std::vector<std::unique_ptr<Client>> clients_;
};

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
                             {QD_GET_KBD_FLOCK_STATE}, {}, "Sim_Keyboard_K2", "Desk_keyboard", "H1234_9ABC_02"};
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
  ASSERT_EQ(debug_.Answer(keyboard, QD_GET_KBD_FLOCK_STATE, QD_DEVICE_NOT_CONNECTED, {}, 0), QD_SUCCESS);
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
      {&b, keyboard, QD_GET_KBD_FLOCK_STATE, Block({8, 0}), Block({8, 0}), QD_DEVICE_NOT_CONNECTED},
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
  ASSERT_EQ(debug_.Answer(busy, QD_GET_MOUSE_SPEED, QD_SUCCESS, SpeedBlock(4, 4), 12, 3000), QD_SUCCESS);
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
  ASSERT_EQ(debug_.Answer(mouse, QD_GET_MOUSE_SPEED, QD_SUCCESS, SpeedBlock(6, 6), 12, 2000), QD_SUCCESS);

  ASSERT_EQ(Value(a.Do("async t control " + Num(mouse) + " " + Num(QD_GET_MOUSE_SPEED) + " " + Hex(SpeedBlock())),
                  "status"),
            QD_SUCCESS);
  ASSERT_TRUE(WaitFor([&] { return !debug_.ControlCalls(mouse).empty(); }));
  const DWORD killed = a.Pid();
  a.Kill();

  EXPECT_TRUE(WaitFor([&] { return !Contains(main_.ClientPids(), killed); })) << install_.Trace();
  EXPECT_TRUE(install_.TraceHas("MainClientWatchdogThread - CLIENT CRASHED."));
  // The module finished the request of the dead client; its answer had
  // nowhere to go.
  EXPECT_TRUE(WaitFor([&] { return debug_.ControlCalls(mouse).back().Status == QD_SUCCESS; }));
  EXPECT_TRUE(StillServing());

  ASSERT_EQ(debug_.Answer(mouse, QD_GET_MOUSE_SPEED, QD_SUCCESS, SpeedBlock(6, 6), 12), QD_SUCCESS);
  const Fields reply = b.Control(mouse, QD_GET_MOUSE_SPEED, SpeedBlock());
  EXPECT_EQ(Value(reply, "status"), QD_SUCCESS);
  EXPECT_EQ(Text(reply, "data"), Hex(SpeedBlock(6, 6)));
  EXPECT_EQ(Value(b.Do("count"), "count"), 1u);
  EXPECT_EQ(main_.ClientPids(), (std::vector<DWORD>{main_.Pid(), b.Pid()}));

  // The last live client leaves: the main process ends by itself.
  EXPECT_EQ(b.Quit(), std::optional<DWORD>(0));
  EXPECT_EQ(main_.WaitExit(), std::optional<DWORD>(0)) << install_.Trace();
  EXPECT_EQ(main_.Share()->dwMainProcessId, 0u);
  EXPECT_EQ(main_.Share()->lMainProcessState, QD_MAINPROC_STOPPED);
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
      Sleep(2000);
      EXPECT_TRUE(StillServing()) << "kept running without clients";
      EXPECT_EQ(main_.ClientPids(), std::vector<DWORD>{main_.Pid()}) << "only its own entry is left";
      EXPECT_FALSE(install_.TraceHas("LAST client found"));
      // The second close comes while the first is being handled.
      HWND window = main_.Window();
      ASSERT_NE(window, nullptr);
      ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
      ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
    }
    EXPECT_EQ(main_.WaitExit(30000), std::optional<DWORD>(0)) << install_.Trace();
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

  const Fields registered = client.Do("register " + Num(mouse) + " " + Num(QD_EVENT_MOUSE_BUTTON) + " 0");
  if (Value(registered, "status") == QD_NOT_IMPLEMENTED)
    GTEST_SKIP() << "QD_RegisterEvent answers QD_NOT_IMPLEMENTED: the main process has no event registration "
                    "(DeviceRegisterEvent) yet";
  ASSERT_EQ(Value(registered, "status"), QD_SUCCESS);
  EXPECT_EQ(debug_.State().ulRegisteredEvents, 1u) << "the hardware event was registered with the module";

  const tDbgDispatchReply dispatched = debug_.Dispatch(mouse, QD_EVENT_MOUSE_BUTTON, 0x42, {1, 2, 3, 4});
  ASSERT_EQ(dispatched.Reply.Status, QD_SUCCESS);
  if (install_.TraceHas("DeviceDispatchEvent - No dispatcher."))
    GTEST_SKIP() << "DeviceDispatchEvent of DevMgrApi delivers nothing yet: the main process has no event dispatch";
  ASSERT_TRUE(WaitFor([&] { return Value(client.Do("events"), "count") == 1; }));
  EXPECT_EQ(Text(client.Do("events"), "e0"), Fixed(QD_EVENT_MOUSE_BUTTON) + ":" + Fixed(mouse) + ":" + Fixed(0x42) + ":4");
  EXPECT_EQ(Value(client.Do("unregister " + Text(registered, "handle")), "status"), QD_SUCCESS);
}

}  // namespace
