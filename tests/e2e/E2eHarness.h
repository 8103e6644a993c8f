// The harness of the driver layer's end-to-end runs: a test install folder
// with ZEPHAPI.dll, ZEPHMNPR.exe, the debugging module ZEPHDBG.DLL and the
// client program zephe2eclient.exe; the client program and the module steered
// over their control pipes; the main process found through the shared memory.
// Shared by the end-to-end tests, the benchmarks and the demo.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

namespace zephtest::e2e {

inline constexpr wchar_t kZephKey[] = L"SOFTWARE\\Tarvello\\ZEPH";
inline constexpr DWORD kWaitMs = kLongWaitMs;

// Processes started with handle inheritance (the clients, and the main
// process that a client starts) must not get hold of the caller's pipes
// through this process's standard handles.
inline void KeepStandardStreamsToThisProcess() {
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE h = GetStdHandle(which);
    if (h && h != INVALID_HANDLE_VALUE) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
  }
}

inline std::string Hex(const void* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    const BYTE b = static_cast<const BYTE*>(data)[i];
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}
inline std::string Hex(const std::vector<BYTE>& bytes) { return Hex(bytes.data(), bytes.size()); }

// A data block of ULONGs, as the functions take them.
inline std::vector<BYTE> Block(std::initializer_list<ULONG> words) {
  std::vector<BYTE> out(words.size() * sizeof(ULONG));
  size_t i = 0;
  for (ULONG w : words) memcpy(&out[sizeof(ULONG) * i++], &w, sizeof w);
  return out;
}

// Whether the driver layer's shared memory holds `needle`: 1 it does, 0 it
// does not, -1 it could not be read.
inline int SharedMemoryHolds(const std::string& needle) {
  HANDLE h = OpenFileMappingA(FILE_MAP_READ, FALSE, "QD_ZEPH_SharedGblMem");
  if (!h) return -1;
  const BYTE* p = static_cast<const BYTE*>(MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0));
  int found = -1;
  if (p) {
    MEMORY_BASIC_INFORMATION info = {};
    VirtualQuery(p, &info, sizeof info);
    const std::string view(reinterpret_cast<const char*>(p), info.RegionSize);
    found = view.find(needle) != std::string::npos ? 1 : 0;
    UnmapViewOfFile(p);
  }
  CloseHandle(h);
  return found;
}

inline std::string Num(ULONGLONG value) {
  char text[24];
  snprintf(text, sizeof text, "0x%llX", value);
  return text;
}
// A number as the client program writes it.
inline std::string Fixed(ULONGLONG value) {
  char text[24];
  snprintf(text, sizeof text, "0x%08llX", value);
  return text;
}

// An answer of a client: "key=value" fields.
using Fields = std::map<std::string, std::string>;
inline Fields Parse(const std::string& answer) {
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
// A field's number; ~0 - 1 when it is missing or not a number (such as the
// "no-answer" of a client that did not answer), so that it never passes for 0.
inline ULONGLONG Value(const Fields& f, const std::string& key) {
  auto it = f.find(key);
  if (it == f.end()) return ~0ull - 1;
  char* end = nullptr;
  const ULONGLONG v = strtoull(it->second.c_str(), &end, 0);
  return end == it->second.c_str() ? ~0ull - 1 : v;
}
inline std::string Text(const Fields& f, const std::string& key) {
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
  bool Read(std::string* out, DWORD timeoutMs = kWaitMs) {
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
  bool Io(bool write, void* data, DWORD size, DWORD* done, DWORD timeoutMs = kWaitMs) {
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
    // A longer message that was there already fails at once with
    // ERROR_MORE_DATA: the bytes it brought are counted all the same.
    if (ok || GetLastError() == ERROR_MORE_DATA) ok = GetOverlappedResult(pipe_, &ov, done, TRUE);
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
  size_t TraceCount(const std::string& text) const { return Occurrences(Trace(), text); }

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
    if (!process_.Start(program, L"\"" + program + L"\" --pipe " + name)) {
      fprintf(stderr, "the client program did not start (error %lu)\n", GetLastError());
      return false;
    }
    if (pipe_.Connect(L"\\\\.\\pipe\\" + name, process_.Handle())) return true;
    // Said here, since the callers only see false.
    const DWORD error = GetLastError();
    if (const auto code = process_.Wait(0))
      fprintf(stderr, "the client program ended with exit code 0x%lX before its pipe took the connection\n", *code);
    else
      fprintf(stderr, "the client program runs, but its pipe took no connection (error %lu)\n", error);
    return false;
  }
  // The loaded library waits in QD_Open until the main process runs. The
  // answers of both, for a failure message.
  // Empty on success, else both answers.
  std::string LoadAndOpen() {
    const std::string load = Call("load");
    const std::string open = Value(Parse(load), "status") == QD_SUCCESS ? Call("open") : std::string();
    if (Value(Parse(open), "status") == QD_SUCCESS) return std::string();
    return "load: " + load + "\nopen: " + open;
  }

  std::string Call(const std::string& command) {
    std::string answer;
    if (pipe_.Transact(command.data(), static_cast<DWORD>(command.size()), &answer)) return answer;
    // Why, for the failure message: the pipe's error, and the program's end.
    const DWORD error = GetLastError();
    char why[96];
    if (const auto code = process_.Wait(0))
      snprintf(why, sizeof why, " error=%lu client-exit=0x%lX", error, *code);
    else
      snprintf(why, sizeof why, " error=%lu client=running", error);
    return "status=no-answer" + std::string(why);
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
    return process_.Wait(kWaitMs);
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

  // fromTable: the device takes the main process's model record of its
  // model number (DBG_CMD_CREATE_TABLE_DEVICE).
  CreatedDevice Create(const SimDevice& device, bool fromTable = false) {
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
    Exchange(&request, fromTable ? DBG_CMD_CREATE_TABLE_DEVICE : DBG_CMD_CREATE_DEVICE, &reply);
    return {reply.Reply.Status, reply.ulDeviceId, reply.DUID};
  }
  // Created and started; the DUID, or QD_INVALID_DUID_VALUE.
  QD_DUID Plug(const SimDevice& device, bool fromTable = false) {
    const CreatedDevice created = Create(device, fromTable);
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
  // The records one function of the device received, in order: as many
  // ULONGs as the record's size gives, of those captured.
  std::vector<std::vector<ULONG>> ControlRecords(QD_DUID duid, ULONG function) {
    std::vector<std::vector<ULONG>> out;
    for (const tDbgCall& call : ControlCalls(duid, function)) {
      const ULONG size = std::min(call.ulCaptured, std::min(call.ulDataSize, DBG_CAPTURED_BYTES));
      std::vector<ULONG> record(size / sizeof(ULONG));
      memcpy(record.data(), call.Bytes, record.size() * sizeof(ULONG));
      out.push_back(record);
    }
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
  // The definition of each present device, by DUID.
  std::map<QD_DUID, ULONG> Ids() {
    std::map<QD_DUID, ULONG> ids;
    const tDbgListReply list = List();
    for (ULONG i = 0; i < list.ulCount; ++i) ids[list.Devices[i].DUID] = list.Devices[i].ulDeviceId;
    return ids;
  }
  tDbgDispatchReply Dispatch(QD_DUID duid, QD_EVENT type, ULONGLONG param, const std::vector<BYTE>& extra) {
    tDbgDispatchRequest request = DispatchRequest(duid, type, param, extra);
    tDbgDispatchReply reply;
    Exchange(&request, DBG_CMD_DISPATCH_EVENT, &reply);
    return reply;
  }
  // The event raised by the next registration of its type on the device,
  // from within that registration.
  QD_STATUS DispatchOnRegister(QD_DUID duid, QD_EVENT type, ULONGLONG param, const std::vector<BYTE>& extra = {}) {
    tDbgDispatchRequest request = DispatchRequest(duid, type, param, extra);
    tDbgReply reply;
    Exchange(&request, DBG_CMD_DISPATCH_ON_REGISTER, &reply);
    return reply.Status;
  }

 private:
  static tDbgDispatchRequest DispatchRequest(QD_DUID duid, QD_EVENT type, ULONGLONG param,
                                             const std::vector<BYTE>& extra) {
    tDbgDispatchRequest request = {};
    request.DUID = duid;
    request.EventType = type;
    request.Param = param;
    request.ulExtraSize = static_cast<ULONG>(std::min<size_t>(extra.size(), DBG_MAX_EXTRA_BYTES));
    std::copy(extra.begin(), extra.begin() + request.ulExtraSize, request.Extra);
    return request;
  }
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
  // The main process the shared memory names at once, in any state; false
  // when there is none (one that ended with its last client leaves none).
  bool AttachIfThere() {
    if (!view_ || !*view_) view_.emplace();
    if (!*view_ || (*view_)->dwMainProcessId == 0) return false;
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
    const DWORD wait = mutex ? WaitForSingleObject(mutex, kWaitMs) : WAIT_FAILED;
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
        WaitForSingleObject(process_, kWaitMs);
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
  // Once its clients have closed their sessions: the main process asked to
  // close and waited for, then forgotten; false when it outlived the wait.
  bool Close() {
    if (Attached() && Running())
      if (HWND window = Window()) PostMessageA(window, WM_CLOSE, 0, 0);
    const bool ended = !Attached() || WaitExit().has_value();
    Forget();
    return ended;
  }

 private:
  std::optional<ShareView> view_;
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

// ---------------------------------------------------------------------------
// The device dump a client program received ("dump"), record by record as
// the events carried them (those before a bad answer, which the caller's
// comparison then shows), and a record split as a reader splits it.
inline std::vector<std::vector<BYTE>> DumpRecords(Client& client) {
  std::vector<std::vector<BYTE>> out;
  for (;;) {
    const Fields f = Parse(client.Call("dump " + std::to_string(out.size())));
    const ULONGLONG next = Value(f, "next"), count = Value(f, "count");
    // Each answer brings at least one record until all have come.
    if (Value(f, "status") != QD_SUCCESS || next > count || (next <= out.size() && next < count)) return out;
    for (size_t i = out.size(); i < next; ++i) {
      const std::string hex = Text(f, "r" + std::to_string(i));
      std::vector<BYTE> record;
      for (size_t k = 0; k + 1 < hex.size(); k += 2)
        record.push_back(static_cast<BYTE>(strtoul(hex.substr(k, 2).c_str(), nullptr, 16)));
      out.push_back(record);
    }
    if (next == count) return out;
  }
}

struct DumpRecord {
  std::string name, type;
  int format = -1;
  std::vector<BYTE> value;
};
inline DumpRecord SplitDumpRecord(const std::vector<BYTE>& r) {
  DumpRecord out;
  const size_t n = r.empty() ? 0 : r[0];
  const size_t m = r.size() > 1 + n ? r[1 + n] : 0;
  if (r.size() < 3 + n + m) return out;
  out.name.assign(r.begin() + 1, r.begin() + 1 + static_cast<long>(n));
  out.type.assign(r.begin() + 2 + static_cast<long>(n), r.begin() + 2 + static_cast<long>(n + m));
  out.format = r[2 + n + m];
  out.value.assign(r.begin() + 3 + static_cast<long>(n + m), r.end());
  return out;
}

// The processes by program name (tests/support).
using zephtest::ProcessEntry;
using zephtest::ProcessesNamed;

// The ids of a process's threads.
inline std::vector<DWORD> ThreadsOf(DWORD pid) {
  std::vector<DWORD> out;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return out;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL ok = Thread32First(snapshot, &entry); ok; ok = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == pid) out.push_back(entry.th32ThreadID);
  CloseHandle(snapshot);
  return out;
}

inline bool Contains(const std::vector<DWORD>& v, DWORD x) { return std::find(v.begin(), v.end(), x) != v.end(); }

}  // namespace zephtest::e2e
