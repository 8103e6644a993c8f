// zephe2eclient: a client program of the driver layer for the end-to-end
// tests. Installed beside ZEPHAPI.dll, it loads the library by name when told
// to and runs the QD_ calls a test sends it over a control pipe of its own.
//
//   zephe2eclient.exe --pipe NAME
//
// It serves "\\.\pipe\NAME" (message mode, current user only, one client):
// each message is one command line, answered by one message of key=value
// fields separated by blanks, the first being "status=0x........". Numbers
// are read in C notation (0x.. hexadecimal); DATA is the data block in
// hexadecimal ("-" or nothing for none); texts in answers have blanks and
// '=' replaced by '_'.
//
//   hello                         pid=
//   load | unload                 loaded= error=
//   open | close | count          count=
//   first                         pos=
//   next POS                      pos=
//   info POS [SIZE]               duid= parent= model= bus= type= name= id=
//   infoduid DUID [SIZE]          the same, the device looked up by DUID
//   name DUID [SIZE]              name=
//   control DUID FUNCTION DATA    data= (the block after the call)
//   register DUID EVENT PARAM [FLAGS]  handle= (delivery by callback; FLAGS added to it)
//   regio DUID FUNCTION REGISTER FLAGS DATA [MASK]
//                                 data= block= (a register request whose
//                                 48-byte block points at DATA and MASK)
//   registerx DUID EVENT PARAM FLAGS USER [SLEEPMS]
//                                 handle= (delivery as FLAGS ask: the callback,
//                                 or messages to a window of this program;
//                                 the callback of USER takes SLEEPMS)
//   deliveries                    count= d<i>=how:user:type:duid:param:extrasize
//                                 (how: cb, send or post; a posted message
//                                 carries only the parameter)
//   unregister HANDLE
//   features MODEL [CAPACITY]     count= (QD_GetFeatureList without a list),
//                                 or with a list of CAPACITY ids: count=
//                                 ids= (the list and one id beyond it, each
//                                 0xEEEEEEEE where nothing was written)
//   featureinfo MODEL ID [SIZE]   size= (QD_GetFeatureInfo without a record),
//                                 or with a record of SIZE bytes: size=
//                                 record= (those bytes and 4 beyond, 0xEE
//                                 where nothing was written)
//   hammer DUID FUNCTION DATA THREADS CALLS EXPECTED
//                                 calls= answered= busy= wrong= (THREADS threads
//                                 make CALLS control calls each with DATA;
//                                 answered: status 0 and EXPECTED back; busy:
//                                 every request slot taken; wrong: anything else)
//   events [FROM]                 count= e<i>=type:duid:param:extrasize
//                                 (device-dump events of both: see "dump"),
//                                 from event FROM on (0 by default)
//   extra I                       extra= the extra bytes of event I of "events"
//   dump [FROM]                   count= next= r<i>=hex: the extra data of the
//                                 device-dump events of every registration,
//                                 in arrival order, from record FROM on (as
//                                 many as fit one answer; ask again at next)
//   holddump DUID                 the callback that receives the dump record
//                                 "DUID" of that device waits, before it
//                                 returns, until "release" (at most a minute)
//   held                          held=1 while such a callback waits
//   release
//   hotwrite DUID FLAGS TIMEOUT DATA [unreadable]
//                                 record= handles= (a framed write whose
//                                 record points at DATA, or at unreadable
//                                 memory; handles: left open by the call).
//                                 DATA is hex, - for none, or fill:SIZE:BYTE
//                                 for SIZE bytes of BYTE (blocks longer
//                                 than a command can carry)
//   async TAG COMMAND...          runs COMMAND on a thread of its own
//   onevent TAG TYPE PARAM COMMAND...
//                                 the callback of "register" that receives the
//                                 next event of TYPE with PARAM runs COMMAND
//                                 before it returns (one order at a time)
//   await TAG [MS]                the answer of that command, or status=timeout
//   quit                          unloads the library, answers and ends
//
// When the test goes away (the pipe breaks) the program unloads the library
// and ends as after quit.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "BindByName.h"
#include "DbgControl.h"
#include "QdApi.h"

namespace {

constexpr DWORD kMaxMessage = 64 * 1024;
// The test side reads an answer in pieces of 16 KiB, and Wine completes a
// read of a longer message with the first piece alone.
constexpr size_t kDumpAnswerChars = 12 * 1024;

struct ClientApi {
  HMODULE module = nullptr;
  PFN_QD_Open Open = nullptr;
  PFN_QD_Close Close = nullptr;
  PFN_QD_GetDeviceCount GetDeviceCount = nullptr;
  PFN_QD_GetFirstDevicePosition GetFirstDevicePosition = nullptr;
  PFN_QD_GetNextDevicePosition GetNextDevicePosition = nullptr;
  PFN_QD_GetDeviceInfo GetDeviceInfo = nullptr;
  PFN_QD_GetDeviceName GetDeviceName = nullptr;
  PFN_QD_DeviceControl DeviceControl = nullptr;
  PFN_QD_RegisterEvent RegisterEvent = nullptr;
  PFN_QD_UnregisterEvent UnregisterEvent = nullptr;
  PFN_QD_GetFeatureList GetFeatureList = nullptr;
  PFN_QD_GetFeatureInfo GetFeatureInfo = nullptr;
};
ClientApi g_api;
std::mutex g_apiLock;  // load and unload against the calls of async commands

std::mutex g_eventLock;
std::vector<std::string> g_events;
std::vector<std::string> g_eventExtras;  // hex, beside g_events

std::string Hex32(ULONGLONG value);

// The device dump's records, and the hold on one device's "DUID" record.
std::vector<std::string> g_dump;  // under g_eventLock
ULONGLONG g_holdDuid = 0;         // under g_eventLock; 0: no hold
HANDLE g_heldEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
HANDLE g_releaseEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
std::string Bytes(const void* data, size_t size);

void NoteDump(const QD_EVENT_DATA* pData) {
  if (pData == nullptr || pData->EventType != QD_EVENT_DEVICE_DUMP) return;
  const BYTE* pRecord = static_cast<const BYTE*>(pData->ExtraData);
  const ULONG ulSize = pRecord ? pData->ExtraDataSize : 0;
  bool bHold = false;
  {
    std::lock_guard<std::mutex> lock(g_eventLock);
    g_dump.push_back(Bytes(pRecord, ulSize));
    static const BYTE kDuidName[] = {4, 'D', 'U', 'I', 'D', 7, 'Q', 'D', '_', 'D', 'U', 'I', 'D', 12};
    ULONGLONG duid = 0;
    if (g_holdDuid != 0 && ulSize == sizeof kDuidName + 8 && memcmp(pRecord, kDuidName, sizeof kDuidName) == 0) {
      memcpy(&duid, pRecord + sizeof kDuidName, sizeof duid);
      bHold = duid == g_holdDuid;
    }
  }
  if (bHold) {
    SetEvent(g_heldEvent);
    WaitForSingleObject(g_releaseEvent, 60000);
  }
}

// Deliveries of "registerx" registrations, in the order they arrived, and
// the window that receives their messages on a thread of its own.
constexpr UINT kEventMessage = WM_APP + 7;
constexpr UINT kPostedMessage = WM_APP + 8;
std::vector<std::string> g_deliveries;  // under g_eventLock
std::map<ULONGLONG, DWORD> g_callbackSleep;
HWND g_window = nullptr;
std::once_flag g_windowOnce;

void Deliver(const char* how, ULONGLONG user, const QD_EVENT_DATA* pData, ULONGLONG param) {
  std::lock_guard<std::mutex> lock(g_eventLock);
  g_deliveries.push_back(std::string(how) + ":" + std::to_string(user) + ":" + Hex32(pData ? pData->EventType : 0) +
                         ":" + Hex32(pData ? pData->DUID : 0) + ":" + Hex32(param) + ":" +
                         std::to_string(pData ? pData->ExtraDataSize : 0));
}

ULONG DeliveryCallback(ULONGLONG user, QD_EVENT_DATA* pEventData) {
  DWORD sleepMs = 0;
  {
    std::lock_guard<std::mutex> lock(g_eventLock);
    auto it = g_callbackSleep.find(user);
    if (it != g_callbackSleep.end()) sleepMs = it->second;
  }
  if (sleepMs) Sleep(sleepMs);
  if (pEventData && pEventData->EventType != QD_EVENT_DEVICE_DUMP) Deliver("cb", user, pEventData, pEventData->Param);
  NoteDump(pEventData);
  return 0;
}

LRESULT CALLBACK EventWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kEventMessage && msg != kPostedMessage) return DefWindowProcW(hWnd, msg, wParam, lParam);
  // A sent message carries the event data, a posted one the parameter.
  if (InSendMessage()) {
    const auto* pData = reinterpret_cast<const QD_EVENT_DATA*>(wParam);
    Deliver("send", static_cast<ULONGLONG>(lParam), pData, pData ? pData->Param : 0);
  } else {
    Deliver("post", static_cast<ULONGLONG>(lParam), nullptr, static_cast<ULONGLONG>(wParam));
  }
  return 0;
}

DWORD WINAPI EventWindowThread(void* pReady) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = EventWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ZephE2eClientEvents";
  RegisterClassW(&wc);
  g_window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  SetEvent(static_cast<HANDLE>(pReady));
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

HWND EventWindow() {
  std::call_once(g_windowOnce, [] {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, EventWindowThread, ready, 0, nullptr);
    if (thread) {
      WaitForSingleObject(ready, 60000);
      CloseHandle(thread);
    }
    CloseHandle(ready);
  });
  return g_window;
}

struct AsyncCommand {
  HANDLE hDone = nullptr;  // signalled once the answer is there: its thread, or an event
  std::vector<std::string> args;
  std::string answer;
};
std::mutex g_asyncLock;
std::map<std::string, AsyncCommand*> g_async;

// The order of "onevent", under g_eventLock.
struct EventOrder {
  QD_EVENT type = 0;
  ULONGLONG param = 0;
  AsyncCommand* pCommand = nullptr;
};
EventOrder g_eventOrder;
std::string Run(const std::vector<std::string>& args);

// Runs the order's command when this is its event; the event's delivery
// waits for it.
void RunEventOrder(const QD_EVENT_DATA* pData) {
  AsyncCommand* pCommand = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_eventLock);
    if (!g_eventOrder.pCommand || pData->EventType != g_eventOrder.type || pData->Param != g_eventOrder.param) return;
    pCommand = g_eventOrder.pCommand;
    g_eventOrder = EventOrder();
  }
  pCommand->answer = Run(pCommand->args);
  SetEvent(pCommand->hDone);
}

std::string Hex32(ULONGLONG value) {
  char text[24];
  snprintf(text, sizeof text, "0x%08llX", value);
  return text;
}

std::string Status(QD_STATUS status) { return "status=" + Hex32(status); }

std::string Bytes(const void* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  const BYTE* p = static_cast<const BYTE*>(data);
  for (size_t i = 0; i < size; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

bool ParseBytes(const std::string& text, std::vector<BYTE>* pOut) {
  if (text.size() % 2) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    char pair[3] = {text[i], text[i + 1], 0};
    char* end = nullptr;
    const unsigned long v = strtoul(pair, &end, 16);
    if (*end) return false;
    pOut->push_back(static_cast<BYTE>(v));
  }
  return true;
}

std::string Text(const char* text, size_t size) {
  std::string out;
  for (size_t i = 0; i < size && text[i]; ++i) out += (text[i] <= ' ' || text[i] == '=') ? '_' : text[i];
  return out;
}

ULONGLONG Number(const std::vector<std::string>& args, size_t i, ULONGLONG fallback = 0) {
  return i < args.size() ? strtoull(args[i].c_str(), nullptr, 0) : fallback;
}

// "fill:SIZE:BYTE": SIZE bytes of BYTE, at most 16 MiB.
bool ParseFill(const std::string& text, std::vector<BYTE>* pOut) {
  if (text.rfind("fill:", 0) != 0) return false;
  char* end = nullptr;
  const ULONGLONG size = strtoull(text.c_str() + 5, &end, 0);
  if (*end != ':' || end == text.c_str() + 5) return false;
  const char* byteText = end + 1;
  const unsigned long value = strtoul(byteText, &end, 0);
  if (*end || end == byteText || value > 0xFF || size > (16u << 20)) return false;
  pOut->assign(static_cast<size_t>(size), static_cast<BYTE>(value));
  return true;
}

ULONG EventCallback(ULONGLONG /*userData*/, QD_EVENT_DATA* pEventData) {
  if (!pEventData) return 0;
  // A dump brings hundreds of records: they are kept apart ("dump"), so that
  // the answer to "events" stays short.
  if (pEventData->EventType == QD_EVENT_DEVICE_DUMP) {
    NoteDump(pEventData);
    return 0;
  }
  {
    std::lock_guard<std::mutex> lock(g_eventLock);
    g_events.push_back(Hex32(pEventData->EventType) + ":" + Hex32(pEventData->DUID) + ":" + Hex32(pEventData->Param) +
                       ":" + std::to_string(pEventData->ExtraDataSize));
    g_eventExtras.push_back(pEventData->ExtraData ? Bytes(static_cast<const BYTE*>(pEventData->ExtraData),
                                                          pEventData->ExtraDataSize)
                                                  : std::string());
  }
  RunEventOrder(pEventData);
  return 0;
}

template <typename T>
void Bind(T* pFn, const char* name, std::string* pMissing) {
  if (!BindByName(*pFn, g_api.module, name)) *pMissing += std::string(" missing=") + name;
}

std::string Load() {
  std::lock_guard<std::mutex> lock(g_apiLock);
  if (g_api.module) return Status(QD_SUCCESS) + " loaded=1 error=0";
  // By name, from the program's own folder, as an installed program does.
  HMODULE module = LoadLibraryW(L"ZEPHAPI.dll");
  if (!module) return Status(QD_DLL_OR_FUNCTION_NOT_FOUND) + " loaded=0 error=" + std::to_string(GetLastError());
  g_api.module = module;
  std::string missing;
  Bind(&g_api.Open, "QD_Open", &missing);
  Bind(&g_api.Close, "QD_Close", &missing);
  Bind(&g_api.GetDeviceCount, "QD_GetDeviceCount", &missing);
  Bind(&g_api.GetFirstDevicePosition, "QD_GetFirstDevicePosition", &missing);
  Bind(&g_api.GetNextDevicePosition, "QD_GetNextDevicePosition", &missing);
  Bind(&g_api.GetDeviceInfo, "QD_GetDeviceInfo", &missing);
  Bind(&g_api.GetDeviceName, "QD_GetDeviceName", &missing);
  Bind(&g_api.DeviceControl, "QD_DeviceControl", &missing);
  Bind(&g_api.RegisterEvent, "QD_RegisterEvent", &missing);
  Bind(&g_api.UnregisterEvent, "QD_UnregisterEvent", &missing);
  Bind(&g_api.GetFeatureList, "QD_GetFeatureList", &missing);
  Bind(&g_api.GetFeatureInfo, "QD_GetFeatureInfo", &missing);
  return Status(missing.empty() ? QD_SUCCESS : QD_DLL_OR_FUNCTION_NOT_FOUND) + " loaded=1 error=0" + missing;
}

void Unload() {
  std::lock_guard<std::mutex> lock(g_apiLock);
  if (g_api.module) FreeLibrary(g_api.module);
  g_api = ClientApi();
}

std::string Info(QD_POSITION pos, QD_DUID duid, ULONG size) {
  QD_DEVICEINFO info = {};
  info.Size = size;
  info.DUID = duid;
  const QD_STATUS status = g_api.GetDeviceInfo(pos, &info);
  return Status(status) + " duid=" + Hex32(info.DUID) + " parent=" + Hex32(info.ParentDevice) +
         " model=" + Hex32(info.Model) + " bus=" + std::to_string(info.BusType) +
         " type=" + std::to_string(info.DeviceType) + " name=" + Text(info.sName, sizeof info.sName) +
         " id=" + Text(info.sIdText, sizeof info.sIdText);
}

DWORD WINAPI AsyncThread(void* pContext) {
  auto* pCommand = static_cast<AsyncCommand*>(pContext);
  pCommand->answer = Run(pCommand->args);
  return 0;
}

// A framed write: the 48-byte record points at DATA in this program's memory,
// or at memory that cannot be read of the same size ("unreadable"); its
// pCRP field starts as a marker the library must clear. Answers the record
// after the call and how many handles the call left open in this process.
std::string HotWrite(const std::vector<std::string>& args) {
  if (args.size() < 5) return Status(QD_INVALID_PARAMETER);
  std::vector<BYTE> data;
  if (args[4] != "-" && !ParseFill(args[4], &data) && !ParseBytes(args[4], &data)) return Status(QD_INVALID_PARAMETER);
  const bool bUnreadable = args.size() > 5 && args[5] == "unreadable";
  void* pNoAccess = bUnreadable ? VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_NOACCESS) : nullptr;
  const ULONGLONG pointer = reinterpret_cast<ULONG_PTR>(bUnreadable ? pNoAccess : data.data());
  BYTE record[48] = {};
  const ULONG head[] = {48, 0, static_cast<ULONG>(Number(args, 2)), 0};
  memcpy(record, head, sizeof head);
  const ULONGLONG fields[] = {data.size(), pointer, Number(args, 3), 0x5A5A5A5A5A5A5A5Aull};
  memcpy(record + 16, fields, sizeof fields);
  DWORD before = 0, after = 0;
  GetProcessHandleCount(GetCurrentProcess(), &before);
  const QD_STATUS status = g_api.DeviceControl(Number(args, 1), 0x0000000F, record);
  GetProcessHandleCount(GetCurrentProcess(), &after);
  if (pNoAccess) VirtualFree(pNoAccess, 0, MEM_RELEASE);
  return Status(status) + " record=" + Bytes(record, sizeof record) +
         " handles=" + std::to_string(static_cast<long>(after) - static_cast<long>(before));
}

std::string Run(const std::vector<std::string>& args) {
  if (args.empty()) return Status(QD_INVALID_PARAMETER);
  const std::string& cmd = args[0];
  if (cmd == "hello") return Status(QD_SUCCESS) + " pid=" + std::to_string(GetCurrentProcessId());
  if (cmd == "load") return Load();
  if (cmd == "unload") {
    Unload();
    return Status(QD_SUCCESS);
  }
  if (cmd == "async") {
    if (args.size() < 3) return Status(QD_INVALID_PARAMETER);
    auto* pCommand = new AsyncCommand;
    pCommand->args.assign(args.begin() + 2, args.end());
    std::lock_guard<std::mutex> lock(g_asyncLock);
    if (g_async.count(args[1])) {
      delete pCommand;
      return Status(QD_INVALID_PARAMETER);
    }
    pCommand->hDone = CreateThread(nullptr, 0, AsyncThread, pCommand, 0, nullptr);
    if (!pCommand->hDone) {
      delete pCommand;
      return Status(QD_LOW_RESOURCES);
    }
    g_async[args[1]] = pCommand;
    return Status(QD_SUCCESS) + " started=" + args[1];
  }
  if (cmd == "onevent") {
    if (args.size() < 5) return Status(QD_INVALID_PARAMETER);
    std::lock_guard<std::mutex> asyncLock(g_asyncLock);
    std::lock_guard<std::mutex> eventLock(g_eventLock);
    if (g_async.count(args[1]) || g_eventOrder.pCommand) return Status(QD_INVALID_PARAMETER);
    auto* pCommand = new AsyncCommand;
    pCommand->args.assign(args.begin() + 4, args.end());
    pCommand->hDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!pCommand->hDone) {
      delete pCommand;
      return Status(QD_LOW_RESOURCES);
    }
    g_eventOrder.type = static_cast<QD_EVENT>(Number(args, 2));
    g_eventOrder.param = Number(args, 3);
    g_eventOrder.pCommand = pCommand;
    g_async[args[1]] = pCommand;
    return Status(QD_SUCCESS);
  }
  if (cmd == "await") {
    AsyncCommand* pCommand = nullptr;
    {
      std::lock_guard<std::mutex> lock(g_asyncLock);
      auto it = g_async.find(args.size() > 1 ? args[1] : std::string());
      if (it == g_async.end()) return Status(QD_INVALID_PARAMETER);
      pCommand = it->second;
    }
    if (WaitForSingleObject(pCommand->hDone, static_cast<DWORD>(Number(args, 2, 60000))) != WAIT_OBJECT_0)
      return "status=timeout";
    std::lock_guard<std::mutex> lock(g_asyncLock);
    g_async.erase(args[1]);
    CloseHandle(pCommand->hDone);
    const std::string answer = pCommand->answer;
    delete pCommand;
    return answer;
  }
  if (cmd == "deliveries") {
    std::lock_guard<std::mutex> lock(g_eventLock);
    std::string out = Status(QD_SUCCESS) + " count=" + std::to_string(g_deliveries.size());
    for (size_t i = 0; i < g_deliveries.size(); ++i) out += " d" + std::to_string(i) + "=" + g_deliveries[i];
    return out;
  }
  if (cmd == "dump") {
    std::lock_guard<std::mutex> lock(g_eventLock);
    size_t i = static_cast<size_t>(Number(args, 1));
    std::string records;
    for (; i < g_dump.size() && records.size() + g_dump[i].size() < kDumpAnswerChars; ++i)
      records += " r" + std::to_string(i) + "=" + g_dump[i];
    return Status(QD_SUCCESS) + " count=" + std::to_string(g_dump.size()) + " next=" + std::to_string(i) + records;
  }
  if (cmd == "holddump") {
    std::lock_guard<std::mutex> lock(g_eventLock);
    g_holdDuid = Number(args, 1);
    ResetEvent(g_heldEvent);
    ResetEvent(g_releaseEvent);
    return Status(QD_SUCCESS);
  }
  if (cmd == "held") return Status(QD_SUCCESS) + " held=" + (WaitForSingleObject(g_heldEvent, 0) == WAIT_OBJECT_0 ? "1" : "0");
  if (cmd == "release") {
    SetEvent(g_releaseEvent);
    return Status(QD_SUCCESS);
  }
  if (cmd == "extra") {
    std::lock_guard<std::mutex> lock(g_eventLock);
    const size_t i = static_cast<size_t>(Number(args, 1, ~0ull));
    if (i >= g_eventExtras.size()) return Status(QD_INVALID_PARAMETER);
    return Status(QD_SUCCESS) + " extra=" + g_eventExtras[i];
  }
  if (cmd == "events") {
    std::lock_guard<std::mutex> lock(g_eventLock);
    std::string out = Status(QD_SUCCESS) + " count=" + std::to_string(g_events.size());
    for (size_t i = static_cast<size_t>(Number(args, 1, 0)); i < g_events.size(); ++i)
      out += " e" + std::to_string(i) + "=" + g_events[i];
    return out;
  }

  // The calls of the library.
  if (!g_api.module) return Status(QD_DLL_OR_FUNCTION_NOT_FOUND) + " loaded=0";
  if (cmd == "open") return Status(g_api.Open());
  if (cmd == "close") return Status(g_api.Close());
  if (cmd == "count") {
    ULONG count = 0;
    const QD_STATUS status = g_api.GetDeviceCount(&count);
    return Status(status) + " count=" + std::to_string(count);
  }
  if (cmd == "first" || cmd == "next") {
    QD_POSITION pos = cmd == "next" ? Number(args, 1, QD_INVALID_POS) : QD_INVALID_POS;
    const QD_STATUS status = cmd == "first" ? g_api.GetFirstDevicePosition(&pos) : g_api.GetNextDevicePosition(&pos);
    return Status(status) + " pos=" + Hex32(pos);
  }
  if (cmd == "info")
    return Info(Number(args, 1, QD_INVALID_POS), QD_INVALID_DUID_VALUE,
                static_cast<ULONG>(Number(args, 2, QD_DEVICEINFO_SIZE_FULL)));
  if (cmd == "infoduid")
    return Info(QD_INVALID_POS, Number(args, 1, QD_INVALID_DUID_VALUE),
                static_cast<ULONG>(Number(args, 2, QD_DEVICEINFO_SIZE_FULL)));
  if (cmd == "name") {
    char name[128] = {};
    const ULONG size = static_cast<ULONG>(Number(args, 2, 64));
    const QD_STATUS status = g_api.GetDeviceName(Number(args, 1), name, size < sizeof name ? size : sizeof name);
    return Status(status) + " name=" + Text(name, sizeof name);
  }
  if (cmd == "control") {
    if (args.size() < 3) return Status(QD_INVALID_PARAMETER);
    std::vector<BYTE> data;
    const bool bNone = args.size() < 4 || args[3] == "-";
    if (!bNone && !ParseBytes(args[3], &data)) return Status(QD_INVALID_PARAMETER);
    const QD_STATUS status = g_api.DeviceControl(Number(args, 1), static_cast<QD_DEVICE_FUNCTION>(Number(args, 2)),
                                                 bNone ? nullptr : data.data());
    return Status(status) + " data=" + Bytes(data.data(), data.size());
  }
  // A register request: the 48-byte block points at the data (and, when
  // given, the mask) in this program's memory, as a caller's does.
  if (cmd == "regio") {
    if (args.size() < 6) return Status(QD_INVALID_PARAMETER);
    std::vector<BYTE> data, mask;
    if (!ParseBytes(args[5], &data)) return Status(QD_INVALID_PARAMETER);
    const bool bMask = args.size() > 6;
    if (bMask && (!ParseBytes(args[6], &mask) || mask.size() != data.size())) return Status(QD_INVALID_PARAMETER);
    // One block for every such request, so that the staged copy names the
    // same caller's block each time (one request at a time).
    static BYTE block[48];
    memset(block, 0, sizeof block);
    const ULONG header[] = {48, 0, static_cast<ULONG>(Number(args, 4)), static_cast<ULONG>(Number(args, 3)),
                            static_cast<ULONG>(data.size())};
    memcpy(block, header, sizeof header);
    const ULONGLONG pointers[] = {reinterpret_cast<ULONG_PTR>(data.data()),
                                  bMask ? reinterpret_cast<ULONG_PTR>(mask.data()) : 0, 0x5A5A5A5A5A5A5A5Aull};
    memcpy(block + 24, pointers, sizeof pointers);
    const QD_STATUS status =
        g_api.DeviceControl(Number(args, 1), static_cast<QD_DEVICE_FUNCTION>(Number(args, 2)), block);
    return Status(status) + " data=" + Bytes(data.data(), data.size()) + " block=" + Bytes(block, sizeof block);
  }
  // A display text request: the 32-byte record as given, its text field
  // pointing at the text (when given) in this program's memory.
  if (cmd == "textio") {
    if (args.size() < 5) return Status(QD_INVALID_PARAMETER);
    std::vector<BYTE> record, text;
    if (!ParseBytes(args[3], &record) || record.size() != 32) return Status(QD_INVALID_PARAMETER);
    const bool bText = args[4] != "-";
    if (bText && !ParseBytes(args[4], &text)) return Status(QD_INVALID_PARAMETER);
    const ULONGLONG pointer = bText ? reinterpret_cast<ULONG_PTR>(text.data()) : 0;
    memcpy(record.data() + 16, &pointer, sizeof pointer);
    const QD_STATUS status =
        g_api.DeviceControl(Number(args, 1), static_cast<QD_DEVICE_FUNCTION>(Number(args, 2)), record.data());
    const bool bSameText = !bText || memcmp(record.data() + 16, &pointer, sizeof pointer) == 0;
    return Status(status) + " text=" + Bytes(text.data(), text.size()) + " record=" +
           Bytes(record.data(), record.size()) + " sametext=" + (bSameText ? "1" : "0");
  }
  if (cmd == "register") {
    QD_EVENT_REGISTRATION reg = {};
    reg.Size = QD_EVENT_REGISTRATION_SIZE;
    reg.DUID = Number(args, 1);
    reg.EventType = static_cast<QD_EVENT>(Number(args, 2));
    reg.Param = static_cast<ULONG>(Number(args, 3));
    reg.Flags = QD_EVENT_FLAG_CALLBACK | static_cast<ULONG>(Number(args, 4, 0));
    reg.Callback = EventCallback;
    const QD_HANDLE handle = g_api.RegisterEvent(&reg);
    return Status(reg.Status) + " handle=" + Hex32(handle);
  }
  if (cmd == "registerx") {
    if (args.size() < 6) return Status(QD_INVALID_PARAMETER);
    QD_EVENT_REGISTRATION reg = {};
    reg.Size = QD_EVENT_REGISTRATION_SIZE;
    reg.DUID = Number(args, 1);
    reg.EventType = static_cast<QD_EVENT>(Number(args, 2));
    reg.Param = static_cast<ULONG>(Number(args, 3));
    reg.Flags = static_cast<ULONG>(Number(args, 4));
    reg.UserData = Number(args, 5);
    // Only the targets of the modes asked for: the main process counts a
    // registration with the same target as a duplicate. Posted and sent
    // messages differ in number for that reason.
    if (reg.Flags & QD_EVENT_FLAG_CALLBACK) reg.Callback = DeliveryCallback;
    if (reg.Flags & (QD_EVENT_FLAG_POST_MESSAGE | QD_EVENT_FLAG_SEND_MESSAGE)) {
      reg.hWnd = EventWindow();
      reg.Message = (reg.Flags & QD_EVENT_FLAG_POST_MESSAGE) ? kPostedMessage : kEventMessage;
    }
    {
      std::lock_guard<std::mutex> lock(g_eventLock);
      g_callbackSleep[reg.UserData] = static_cast<DWORD>(Number(args, 6));
    }
    const QD_HANDLE handle = g_api.RegisterEvent(&reg);
    return Status(reg.Status) + " handle=" + Hex32(handle);
  }
  if (cmd == "features") {
    const QD_DEVICE_MODEL model = static_cast<QD_DEVICE_MODEL>(Number(args, 1));
    ULONG count = 0xEEEEEEEE;
    if (args.size() < 3) {
      const QD_STATUS status = g_api.GetFeatureList(model, nullptr, &count);
      return Status(status) + " count=" + Hex32(count);
    }
    count = static_cast<ULONG>(Number(args, 2));
    std::vector<QD_FEATURE_ID> ids(count + 1, 0xEEEEEEEE);
    const QD_STATUS status = g_api.GetFeatureList(model, ids.data(), &count);
    std::string list;
    for (QD_FEATURE_ID id : ids) list += (list.empty() ? "" : ",") + Hex32(id);
    return Status(status) + " count=" + Hex32(count) + " ids=" + list;
  }
  if (cmd == "featureinfo") {
    const QD_DEVICE_MODEL model = static_cast<QD_DEVICE_MODEL>(Number(args, 1));
    const QD_FEATURE_ID feature = static_cast<QD_FEATURE_ID>(Number(args, 2));
    ULONG size = 0xEEEEEEEE;
    if (args.size() < 4) {
      const QD_STATUS status = g_api.GetFeatureInfo(model, feature, nullptr, &size);
      return Status(status) + " size=" + Hex32(size);
    }
    size = static_cast<ULONG>(Number(args, 3));
    std::vector<BYTE> record(size + 4, 0xEE);
    const QD_STATUS status =
        g_api.GetFeatureInfo(model, feature, reinterpret_cast<QD_FEATURE_INFO*>(record.data()), &size);
    return Status(status) + " size=" + Hex32(size) + " record=" + Bytes(record.data(), record.size());
  }
  if (cmd == "unregister") return Status(g_api.UnregisterEvent(Number(args, 1, QD_INVALID_HANDLE_VALUE)));
  if (cmd == "hotwrite") return HotWrite(args);
  if (cmd == "hammer") {
    std::vector<BYTE> data, expected;
    if (args.size() < 7 || !ParseBytes(args[3], &data) || !ParseBytes(args[6], &expected))
      return Status(QD_INVALID_PARAMETER);
    const QD_DUID duid = Number(args, 1);
    const auto function = static_cast<QD_DEVICE_FUNCTION>(Number(args, 2));
    const ULONG calls = static_cast<ULONG>(Number(args, 5));
    std::vector<std::thread> threads(static_cast<size_t>(Number(args, 4)));
    std::atomic<ULONG> answered{0}, busy{0}, wrong{0};
    for (auto& t : threads)
      t = std::thread([&] {
        for (ULONG i = 0; i < calls; ++i) {
          std::vector<BYTE> block = data;
          const QD_STATUS status = g_api.DeviceControl(duid, function, block.data());
          if (status == QD_SUCCESS && block == expected)
            ++answered;
          else if (status == QD_LOW_RESOURCES && block == data)
            ++busy;
          else
            ++wrong;
        }
      });
    for (auto& t : threads) t.join();
    return Status(QD_SUCCESS) + " calls=" + std::to_string(threads.size() * calls) +
           " answered=" + std::to_string(answered) + " busy=" + std::to_string(busy) +
           " wrong=" + std::to_string(wrong);
  }
  return Status(QD_INVALID_PARAMETER) + " unknown=" + cmd;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

std::wstring PipeName() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::wstring name;
  for (int i = 1; argv && i + 1 < argc; ++i)
    if (std::wstring(argv[i]) == L"--pipe") name = argv[i + 1];
  if (argv) LocalFree(argv);
  return name.empty() ? name : L"\\\\.\\pipe\\" + name;
}

}  // namespace

int main() {
  const std::wstring name = PipeName();
  if (name.empty()) {
    fprintf(stderr, "zephe2eclient: --pipe NAME is required\n");
    return 64;
  }
  SECURITY_ATTRIBUTES attributes;
  PSECURITY_DESCRIPTOR pDescriptor = nullptr;
  if (!DbgMakeCurrentUserSecurity(&attributes, &pDescriptor)) return 2;
  HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                 kMaxMessage, kMaxMessage, 0, &attributes);
  LocalFree(pDescriptor);
  if (pipe == INVALID_HANDLE_VALUE) return 3;
  if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return 4;

  static char s_message[kMaxMessage + 1];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(pipe, s_message, kMaxMessage, &read, nullptr)) break;
    const std::vector<std::string> args = Split(std::string(s_message, read));
    const bool bQuit = !args.empty() && args[0] == "quit";
    if (bQuit) Unload();
    const std::string answer = bQuit ? Status(QD_SUCCESS) : Run(args);
    DWORD written = 0;
    if (!WriteFile(pipe, answer.data(), static_cast<DWORD>(answer.size()), &written, nullptr) || bQuit) break;
  }
  Unload();
  FlushFileBuffers(pipe);
  CloseHandle(pipe);
  return 0;
}
