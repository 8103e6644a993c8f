// ZEPHSIMPORT.dll: the device port's binding to a ZEPHSIM world. The port
// loads it by full path when the driver's setting names it (DevPortSelect)
// and takes its table from ZephSimPortTable; every copy of the port in a
// process then shares this one library, so all of them see one world.
//
// Walks, device nodes, HID descriptions and notification registrations are
// asked of the world over its control pipe; an interface opens as a real
// overlapped handle on the collection's message-mode pipe, so the system's
// own ReadFile, WriteFile, GetOverlappedResult and CancelIo run on it. Only
// their errors are translated: a pipe that the world disconnected or closed
// is a device that is gone.
#include <windows.h>
#include <dbt.h>
#include <setupapi.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "DevPort.h"
#include "SimClient.h"
#include "SimUsages.h"

using zephsim::Answer;
using zephsim::Field;

namespace {

constexpr GUID kHidInterface = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr GUID kHidSetupClass = {0x745A17A0, 0x74D3, 0x11D0, {0xB6, 0xFE, 0x00, 0xA0, 0xC9, 0x0F, 0x57, 0xDA}};
constexpr DWORD kOpenTimeoutMs = 60000;

std::string g_world;

// The world is named once per process (ZephSimPortTable); its connections
// are kept for the next requests.
Answer Ask(const std::string& line) {
  static const zephsim::Client client(g_world);
  return client.Request(line);
}

unsigned long long Num(const std::string& line, const char* key) {
  unsigned long long v = 0;
  return zephsim::ParseNumber(Field(line, key), &v) ? v : 0;
}

// A pipe that the world disconnected (233), closed (109) or that takes no
// more data (232) belongs to a device that was removed.
DWORD Translate(DWORD error) {
  return error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA
             ? ERROR_DEVICE_NOT_CONNECTED
             : error;
}
BOOL Translated(BOOL ok) {
  if (!ok) SetLastError(Translate(GetLastError()));
  return ok;
}

// ---------------------------------------------------------------------------
// Setup API and configuration manager.

constexpr uint32_t kSetMagic = 0x5445535A;  // "ZSET"
struct SimSet {
  uint32_t magic = kSetMagic;
  GUID guid = kHidInterface;  // the interface class of an interface set
  struct Item {
    std::string path;
    DWORD node;
    std::string record;  // a device pass's node record ("devnode node= ..."); empty in an interface set
  };
  std::vector<Item> items;
};

SimSet* SetOf(HDEVINFO h) {
  auto* s = static_cast<SimSet*>(h);
  if (h == nullptr || h == INVALID_HANDLE_VALUE || s->magic != kSetMagic) return nullptr;
  return s;
}

HDEVINFO WINAPI SimGetClassDevs(const GUID* guid, PCSTR, HWND, DWORD flags) {
  auto* set = new SimSet;
  const bool interfaces = (flags & DIGCF_DEVICEINTERFACE) != 0;
  // A pass over the devices of every class: every node the system knows,
  // present or (without DIGCF_PRESENT) not.
  if (!interfaces && (flags & DIGCF_ALLCLASSES)) {
    const Answer a = Ask("devnodes");
    if (!a.ok) {
      delete set;
      SetLastError(ERROR_NOT_READY);
      return INVALID_HANDLE_VALUE;
    }
    for (const std::string& l : a.lines)
      if (!(flags & DIGCF_PRESENT) || Field(l, "present") == "1")
        set->items.push_back({"", static_cast<DWORD>(Num(l, "node")), l});
    return set;
  }
  // A filter driver's class: its raw interfaces.
  const bool filter = interfaces && guid && !IsEqualGUID(*guid, kHidInterface);
  const bool wanted = filter || (flags & DIGCF_ALLCLASSES) ||
                      (guid && IsEqualGUID(*guid, interfaces ? kHidInterface : kHidSetupClass));
  if (filter) set->guid = *guid;
  if (wanted) {
    const Answer a = Ask(filter ? "interfaces " + zephsim::HexOf(reinterpret_cast<const uint8_t*>(guid), sizeof *guid)
                                : std::string("interfaces"));
    if (!a.ok) {
      delete set;
      SetLastError(ERROR_NOT_READY);
      return INVALID_HANDLE_VALUE;
    }
    for (const std::string& l : a.lines) {
      const size_t at = l.find(" path=");
      if (at != std::string::npos) set->items.push_back({l.substr(at + 6), static_cast<DWORD>(Num(l, "node")), ""});
    }
  }
  return set;
}

BOOL WINAPI SimDestroyDeviceInfoList(HDEVINFO h) {
  SimSet* s = SetOf(h);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  s->magic = 0;
  delete s;
  return TRUE;
}

BOOL WINAPI SimEnumDeviceInterfaces(HDEVINFO h, PSP_DEVINFO_DATA, const GUID* guid, DWORD index,
                                    PSP_DEVICE_INTERFACE_DATA data) {
  SimSet* s = SetOf(h);
  if (!s) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  if (!data || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) return SetLastError(ERROR_INVALID_USER_BUFFER), FALSE;
  if (!guid || !IsEqualGUID(*guid, s->guid) || index >= s->items.size())
    return SetLastError(ERROR_NO_MORE_ITEMS), FALSE;
  data->InterfaceClassGuid = s->guid;
  data->Flags = SPINT_ACTIVE;
  data->Reserved = index + 1;
  return TRUE;
}

void FillDevInfo(const SimSet::Item& item, DWORD index, PSP_DEVINFO_DATA info) {
  info->ClassGuid = kHidSetupClass;
  info->DevInst = item.node;
  info->Reserved = index + 1;
}

// The detail record of either character width: the path in its units.
template <class Detail>
BOOL InterfaceDetail(HDEVINFO h, PSP_DEVICE_INTERFACE_DATA data, Detail* detail, DWORD size, PDWORD required,
                     PSP_DEVINFO_DATA info) {
  using Unit = std::remove_reference_t<decltype(detail->DevicePath[0])>;
  SimSet* s = SetOf(h);
  if (!s) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  if (!data || data->Reserved == 0 || data->Reserved > s->items.size()) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  const DWORD index = static_cast<DWORD>(data->Reserved - 1);
  const SimSet::Item& item = s->items[index];
  const DWORD needed = static_cast<DWORD>(offsetof(Detail, DevicePath) + (item.path.size() + 1) * sizeof(Unit));
  if (required) *required = needed;
  if (!detail || size < needed) return SetLastError(ERROR_INSUFFICIENT_BUFFER), FALSE;
  if (detail->cbSize != sizeof(Detail)) return SetLastError(ERROR_INVALID_USER_BUFFER), FALSE;
  if (info && info->cbSize != sizeof(SP_DEVINFO_DATA)) return SetLastError(ERROR_INVALID_USER_BUFFER), FALSE;
  for (size_t i = 0; i <= item.path.size(); ++i) detail->DevicePath[i] = static_cast<Unit>(static_cast<unsigned char>(item.path.c_str()[i]));
  if (info) FillDevInfo(item, index, info);
  return TRUE;
}

BOOL WINAPI SimGetDeviceInterfaceDetail(HDEVINFO h, PSP_DEVICE_INTERFACE_DATA data,
                                        PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD size, PDWORD required,
                                        PSP_DEVINFO_DATA info) {
  return InterfaceDetail(h, data, detail, size, required, info);
}

HDEVINFO WINAPI SimGetClassDevsW(const GUID* guid, PCWSTR, HWND window, DWORD flags) {
  return SimGetClassDevs(guid, nullptr, window, flags);
}

BOOL WINAPI SimGetDeviceInterfaceDetailW(HDEVINFO h, PSP_DEVICE_INTERFACE_DATA data,
                                         PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD size, PDWORD required,
                                         PSP_DEVINFO_DATA info) {
  return InterfaceDetail(h, data, detail, size, required, info);
}

// No interface has registry keys in this world.
HKEY WINAPI SimOpenDeviceInterfaceRegKey(HDEVINFO, PSP_DEVICE_INTERFACE_DATA, DWORD, REGSAM) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  return static_cast<HKEY>(INVALID_HANDLE_VALUE);
}

BOOL WINAPI SimEnumDeviceInfo(HDEVINFO h, DWORD index, PSP_DEVINFO_DATA info) {
  SimSet* s = SetOf(h);
  if (!s) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  if (!info || info->cbSize != sizeof(SP_DEVINFO_DATA)) return SetLastError(ERROR_INVALID_USER_BUFFER), FALSE;
  if (index >= s->items.size()) return SetLastError(ERROR_NO_MORE_ITEMS), FALSE;
  FillDevInfo(s->items[index], index, info);
  return TRUE;
}

// The world's record of a device node: "ok node=.. parent=.. depth=..
// instance=.. hardware=a,b".
bool NodeInfo(const std::string& key, std::string* status) {
  const Answer a = Ask("node " + key);
  *status = a.status;
  return a.ok;
}

BOOL CopyText(const std::string& text, PSTR buffer, DWORD size, PDWORD required) {
  if (required) *required = static_cast<DWORD>(text.size() + 1);
  if (!buffer || size < text.size() + 1) return SetLastError(ERROR_INSUFFICIENT_BUFFER), FALSE;
  memcpy(buffer, text.c_str(), text.size() + 1);
  return TRUE;
}

// The node record of a set's device: the one the set holds (a device pass
// holds absent nodes too), else the world's record of the present node.
bool RecordOf(HDEVINFO h, PSP_DEVINFO_DATA info, std::string* record) {
  SimSet* s = SetOf(h);
  if (!s || !info) return SetLastError(ERROR_INVALID_HANDLE), false;
  if (info->Reserved >= 1 && info->Reserved <= s->items.size()) {
    const SimSet::Item& item = s->items[info->Reserved - 1];
    if (item.node == info->DevInst && !item.record.empty()) {
      *record = item.record;
      return true;
    }
  }
  if (!NodeInfo(std::to_string(info->DevInst), record)) return SetLastError(ERROR_NO_SUCH_DEVINST), false;
  return true;
}

// A list of texts, comma-separated in the world, as REG_MULTI_SZ: each
// ended, and one more end.
std::string MultiString(std::string list) {
  for (char& c : list)
    if (c == ',') c = '\0';
  list.push_back('\0');
  return list;
}

BOOL WINAPI SimGetDeviceInstanceId(HDEVINFO h, PSP_DEVINFO_DATA info, PSTR buffer, DWORD size, PDWORD required) {
  std::string node;
  if (!RecordOf(h, info, &node)) return FALSE;
  return CopyText(Field(node, "instance"), buffer, size, required);
}

BOOL WINAPI SimGetDeviceRegistryProperty(HDEVINFO h, PSP_DEVINFO_DATA info, DWORD property, PDWORD type, PBYTE buffer,
                                         DWORD size, PDWORD required) {
  std::string node;
  if (!RecordOf(h, info, &node)) return FALSE;
  std::string value;
  DWORD kind = REG_MULTI_SZ;
  switch (property) {
    case SPDRP_HARDWAREID: value = Field(node, "hardware"); break;
    case SPDRP_SERVICE: value = Field(node, "service"), kind = REG_SZ; break;
    case SPDRP_UPPERFILTERS: value = Field(node, "upper"); break;
    case SPDRP_LOWERFILTERS: value = Field(node, "lower"); break;
    default: return SetLastError(ERROR_INVALID_DATA), FALSE;
  }
  // A property the node does not have reads as the system's "invalid data".
  if (value.empty()) return SetLastError(ERROR_INVALID_DATA), FALSE;
  if (kind == REG_MULTI_SZ) value = MultiString(value);
  if (type) *type = kind;
  return CopyText(value, reinterpret_cast<PSTR>(buffer), size, required);
}

BOOL WINAPI SimGetDeviceRegistryPropertyW(HDEVINFO h, PSP_DEVINFO_DATA info, DWORD property, PDWORD type, PBYTE buffer,
                                          DWORD size, PDWORD required) {
  std::vector<char> narrow(size / sizeof(WCHAR) + 1);
  DWORD chars = 0;
  const BOOL ok = SimGetDeviceRegistryProperty(h, info, property, type, reinterpret_cast<PBYTE>(narrow.data()),
                                               static_cast<DWORD>(narrow.size() - 1), &chars);
  if (required) *required = chars * sizeof(WCHAR);
  if (!ok) return FALSE;
  auto* out = reinterpret_cast<WCHAR*>(buffer);
  for (DWORD i = 0; i < chars; ++i) out[i] = static_cast<unsigned char>(narrow[i]);
  return TRUE;
}

CONFIGRET WINAPI SimGetParent(PDEVINST parent, DEVINST node, ULONG) {
  std::string s;
  if (!parent) return CR_INVALID_POINTER;
  if (!NodeInfo(std::to_string(node), &s) || Num(s, "parent") == 0) return CR_NO_SUCH_DEVNODE;
  *parent = static_cast<DEVINST>(Num(s, "parent"));
  return CR_SUCCESS;
}

CONFIGRET WINAPI SimGetDepth(PULONG depth, DEVINST node, ULONG) {
  std::string s;
  if (!depth) return CR_INVALID_POINTER;
  if (!NodeInfo(std::to_string(node), &s)) return CR_NO_SUCH_DEVNODE;
  *depth = static_cast<ULONG>(Num(s, "depth"));
  return CR_SUCCESS;
}

CONFIGRET WINAPI SimGetDeviceId(DEVINST node, PSTR buffer, ULONG length, ULONG) {
  std::string s;
  if (!buffer) return CR_INVALID_POINTER;
  if (!NodeInfo(std::to_string(node), &s)) return CR_NO_SUCH_DEVNODE;
  const std::string id = Field(s, "instance");
  if (length < id.size()) return CR_BUFFER_SMALL;
  memcpy(buffer, id.data(), id.size());
  if (length > id.size()) buffer[id.size()] = '\0';
  return CR_SUCCESS;
}

CONFIGRET WINAPI SimLocateDevNode(PDEVINST node, DEVINSTID_A id, ULONG) {
  std::string s;
  if (!node) return CR_INVALID_POINTER;
  if (!id || !*id || strchr(id, ' ') || !NodeInfo(id, &s)) return CR_NO_SUCH_DEVNODE;
  *node = static_cast<DEVINST>(Num(s, "node"));
  return CR_SUCCESS;
}

// The world says whether a device installation is in progress; the wait
// ends when it is over, or after the time-out.
DWORD WINAPI SimWaitNoPendingInstallEvents(DWORD timeout) {
  const Answer a = Ask("installwait " + std::to_string(timeout == INFINITE ? 0xFFFFFFFEul : timeout));
  if (a.ok) return WAIT_OBJECT_0;
  return a.status.find("installing") != std::string::npos ? WAIT_TIMEOUT : WAIT_FAILED;
}

// The present nodes in the world's order, for the walks by child and sibling.
std::vector<std::string> PresentNodes() {
  std::vector<std::string> out;
  const Answer a = Ask("devnodes");
  for (const std::string& l : a.lines)
    if (Field(l, "present") == "1") out.push_back(l);
  return out;
}

CONFIGRET WINAPI SimGetChild(PDEVINST child, DEVINST node, ULONG) {
  if (!child) return CR_INVALID_POINTER;
  for (const std::string& l : PresentNodes())
    if (Num(l, "parent") == node && node != 0) return *child = static_cast<DEVINST>(Num(l, "node")), CR_SUCCESS;
  return CR_NO_SUCH_DEVNODE;
}

CONFIGRET WINAPI SimGetSibling(PDEVINST sibling, DEVINST node, ULONG) {
  if (!sibling) return CR_INVALID_POINTER;
  const std::vector<std::string> nodes = PresentNodes();
  unsigned long long parent = 0;
  bool found = false;
  for (const std::string& l : nodes) {
    if (!found) {
      if (Num(l, "node") == node) parent = Num(l, "parent"), found = true;
    } else if (Num(l, "parent") == parent) {
      *sibling = static_cast<DEVINST>(Num(l, "node"));
      return CR_SUCCESS;
    }
  }
  return CR_NO_SUCH_DEVNODE;
}

CONFIGRET WINAPI SimGetDevNodeStatus(PULONG status, PULONG problem, DEVINST node, ULONG) {
  std::string s;
  if (!status || !problem) return CR_INVALID_POINTER;
  if (!NodeInfo(std::to_string(node), &s)) return CR_NO_SUCH_DEVINST;
  *status = static_cast<ULONG>(Num(s, "status"));
  *problem = static_cast<ULONG>(Num(s, "problem"));
  return CR_SUCCESS;
}

// Only the bus relations of a present node: the ids of the nodes that name it
// as their parent and that it still lists (a stale device among them).
CONFIGRET WINAPI SimGetDeviceIdList(PCSTR filter, PCHAR buffer, ULONG length, ULONG flags) {
  if (!buffer) return CR_INVALID_POINTER;
  if (flags != CM_GETIDLIST_FILTER_BUSRELATIONS) return CR_INVALID_FLAG;
  if (!filter || !*filter || strchr(filter, ' ')) return CR_INVALID_DEVICE_ID;
  const Answer a = Ask("devnodes");
  unsigned long long node = 0;
  for (const std::string& l : a.lines)
    if (Field(l, "present") == "1" && _stricmp(Field(l, "instance").c_str(), filter) == 0) node = Num(l, "node");
  if (node == 0) return CR_NO_SUCH_DEVNODE;
  std::string list;
  for (const std::string& l : a.lines)
    if (Num(l, "parent") == node && Field(l, "listed") == "1") list += Field(l, "instance") + '\0';
  list.push_back('\0');
  if (list.size() > length) return CR_BUFFER_SMALL;
  memcpy(buffer, list.data(), list.size());
  return CR_SUCCESS;
}

// ---------------------------------------------------------------------------
// Opening an interface and I/O on it.

// Handles opened on a filter driver's raw interface: their requests are the
// world's, completed in this process's memory (SimProtocol.h).
std::mutex g_filterLock;  // requests of all filter handles take turns
uint64_t g_nextRequest = 0;
constexpr DWORD kFilterIoTimeoutMs = 30000;

bool EndsWithHidClass(const std::string& path) {
  static const char hid[] = "#{4d1e55b2-f16f-11cf-88cb-001111000030}";
  const size_t n = sizeof hid - 1;
  return path.size() >= n && _stricmp(path.c_str() + path.size() - n, hid) == 0;
}

// A set of handle values, each marked or cleared at every open.
class HandleSet {
 public:
  void Mark(HANDLE h, bool in) {
    std::lock_guard<std::mutex> l(lock_);
    if (in)
      handles_.insert(h);
    else
      handles_.erase(h);
  }
  bool Has(HANDLE h) {
    std::lock_guard<std::mutex> l(lock_);
    return handles_.count(h) != 0;
  }

 private:
  std::mutex lock_;
  std::set<HANDLE> handles_;
};

HandleSet g_filterHandles;
bool IsFilterHandle(HANDLE h) { return g_filterHandles.Has(h); }

// Handles on a boot loader's update-mode collection, whose every request
// the world answers at once (or, on a fault, never).
HandleSet g_answeringHandles;

// A boot loader answers within a USB frame, and its host's time-outs are
// that tight; the world is a process of its own that a loaded machine may
// leave waiting for longer. The write of a request therefore returns once
// the answer is in the pipe, so that the host's wait for it starts with
// the answer there. A device that goes ends the wait at once; a request
// the world leaves unanswered (a fault) after the bound, and the host then
// times out as it would.
constexpr DWORD kAnswerWaitMs = 1000;
void AwaitAnswer(HANDLE h) {
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr) || available != 0) return;
    if (GetTickCount() - start > kAnswerWaitMs) return;
    Sleep(1);
  }
}

// One request and the world's first answer, whole; requests of all handles
// take turns, so that two threads never read each other's answer.
DWORD FilterExchange(HANDLE h, zephsim::FilterRequest request, const void* in, std::vector<uint8_t>* answer) {
  std::vector<uint8_t> message(sizeof request);
  memcpy(message.data(), &request, sizeof request);
  if (in && request.inSize) message.insert(message.end(), static_cast<const uint8_t*>(in), static_cast<const uint8_t*>(in) + request.inSize);
  std::lock_guard<std::mutex> l(g_filterLock);
  // One event serves every exchange, since they take turns: a request
  // costs the host's thread no handle of its own to make and close.
  static HANDLE exchangeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!exchangeEvent) return ERROR_NO_SYSTEM_RESOURCES;
  DWORD done = 0;
  DWORD error = zephsim::PipeIo(h, true, message.data(), static_cast<DWORD>(message.size()), &done, nullptr,
                                kFilterIoTimeoutMs, exchangeEvent);
  if (error) return Translate(error);
  answer->assign(sizeof(zephsim::FilterAnswer) + zephsim::kFilterMaxData, 0);
  error = zephsim::PipeIo(h, false, answer->data(), static_cast<DWORD>(answer->size()), &done, nullptr,
                          kFilterIoTimeoutMs, exchangeEvent);
  if (error) return Translate(error);
  answer->resize(done);
  return done >= sizeof(zephsim::FilterAnswer) ? 0 : ERROR_GEN_FAILURE;
}

BOOL FilterIoctl(HANDLE h, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD returned,
                 LPOVERLAPPED caller) {
  if (inSize > zephsim::kFilterMaxData || outSize > zephsim::kFilterMaxData || (inSize && !in) || (outSize && !out))
    return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  // A caller without a record waits for the request here.
  OVERLAPPED own = {};
  LPOVERLAPPED ov = caller ? caller : &own;
  if (!caller) own.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ov->hEvent) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  ResetEvent(ov->hEvent);
  ov->InternalHigh = 0;
  InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&ov->Internal), reinterpret_cast<void*>(STATUS_PENDING));
  zephsim::FilterRequest r = {zephsim::kFilterMagic, zephsim::kFilterIoctl, 0, code, outSize,
                              reinterpret_cast<uintptr_t>(out), reinterpret_cast<uintptr_t>(ov),
                              reinterpret_cast<uintptr_t>(ov->hEvent), GetCurrentThreadId(), inSize};
  r.id = InterlockedIncrement64(reinterpret_cast<volatile LONG64*>(&g_nextRequest));
  std::vector<uint8_t> answer;
  DWORD error = FilterExchange(h, r, in, &answer);
  zephsim::FilterAnswer a = {};
  if (!error) memcpy(&a, answer.data(), sizeof a);
  if (!error && a.pending) {
    if (caller) return SetLastError(ERROR_IO_PENDING), FALSE;
    DWORD done = 0;
    WaitForSingleObject(own.hEvent, INFINITE);
    error = static_cast<DWORD>(own.Internal);
    done = static_cast<DWORD>(own.InternalHigh);
    CloseHandle(own.hEvent);
    if (returned) *returned = done;
    return error ? (SetLastError(error), FALSE) : TRUE;
  }
  DWORD bytes = 0;
  if (!error) {
    error = a.error;
    bytes = std::min<DWORD>(a.bytes, outSize);
    if (bytes) memcpy(out, answer.data() + sizeof a, bytes);
  }
  if (returned) *returned = bytes;
  ov->InternalHigh = bytes;
  InterlockedExchangePointer(reinterpret_cast<void* volatile*>(&ov->Internal), reinterpret_cast<void*>(static_cast<ULONG_PTR>(error)));
  SetEvent(ov->hEvent);
  if (!caller) CloseHandle(own.hEvent);
  return error ? (SetLastError(error), FALSE) : TRUE;
}

BOOL FilterResult(LPOVERLAPPED ov, LPDWORD done, BOOL wait) {
  if (!ov) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  for (;;) {
    const ULONG_PTR status = reinterpret_cast<ULONG_PTR>(
        InterlockedCompareExchangePointer(reinterpret_cast<void* volatile*>(&ov->Internal), nullptr, nullptr));
    if (status != STATUS_PENDING) {
      if (done) *done = static_cast<DWORD>(ov->InternalHigh);
      return status ? (SetLastError(static_cast<DWORD>(status)), FALSE) : TRUE;
    }
    if (!wait) return SetLastError(ERROR_IO_INCOMPLETE), FALSE;
    // The world sets the event after the record; a caller may have taken
    // the event's signal already, so look at the record again now and then.
    WaitForSingleObject(ov->hEvent, 50);
  }
}

// Ends the calling thread's requests on the handle, as the system's CancelIo does.
BOOL FilterCancel(HANDLE h) {
  zephsim::FilterRequest r = {zephsim::kFilterMagic, zephsim::kFilterCancel, 0, 0, 0, 0, 0, 0, GetCurrentThreadId(), 0};
  std::vector<uint8_t> answer;
  const DWORD error = FilterExchange(h, r, nullptr, &answer);
  return error ? (SetLastError(error), FALSE) : TRUE;
}

// One exchange of the open handshake, on a handle opened either way.
bool HandshakeIo(HANDLE h, bool overlapped, bool write, void* data, DWORD size, DWORD* done) {
  if (!overlapped)
    return write ? WriteFile(h, data, size, done, nullptr) != FALSE : ReadFile(h, data, size, done, nullptr) != FALSE;
  const DWORD error = zephsim::PipeIo(h, write, data, size, done, nullptr, kOpenTimeoutMs);
  SetLastError(error);
  return error == 0;
}

HANDLE WINAPI SimCreateFile(LPCSTR name, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD flags, HANDLE) {
  if (!name) return SetLastError(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
  std::string path = name;
  // A named control device opens the interface the world names for it.
  if (path.size() > 4 && path.compare(0, 4, "\\\\.\\") == 0) {
    const Answer a = Ask("namedpath " + path);
    if (!a.ok) return SetLastError(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
    path = Field(a.status, "path");
  }
  for (const char* known : {zephsim::kOpenSuffix, zephsim::kReceiverApiOpenSuffix, zephsim::kReceiverDriverOpenSuffix}) {
    const size_t suffix = strlen(known);
    if (path.size() > suffix && _stricmp(path.c_str() + path.size() - suffix, known) == 0) {
      path.erase(path.size() - suffix);
      break;
    }
  }
  if (path.size() < 5 || _strnicmp(path.c_str(), "\\\\?\\", 4) != 0 || path.find('\\', 4) != std::string::npos)
    return SetLastError(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
  const std::wstring pipe = zephsim::DevicePipeName(g_world, path);
  const bool overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
  const DWORD start = GetTickCount();
  HANDLE h;
  for (;;) {
    h = CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) break;
    const DWORD error = GetLastError();
    // Busy instances of a device just removed still hold the name.
    if (error == ERROR_PIPE_BUSY && !Ask("present " + path).ok) return SetLastError(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
    if (error != ERROR_PIPE_BUSY || GetTickCount() - start > kOpenTimeoutMs)
      return SetLastError(error == ERROR_PIPE_BUSY ? ERROR_TIMEOUT : ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
    WaitNamedPipeW(pipe.c_str(), 100);
  }
  DWORD mode = PIPE_READMODE_MESSAGE;
  zephsim::Hello hello = {zephsim::kHelloMagic, GetCurrentProcessId(), reinterpret_cast<uintptr_t>(h)};
  zephsim::HelloAnswer answer = {};
  DWORD done = 0;
  DWORD error = 0;
  if (!SetNamedPipeHandleState(h, &mode, nullptr, nullptr) || !HandshakeIo(h, overlapped, true, &hello, sizeof hello, &done) ||
      !HandshakeIo(h, overlapped, false, &answer, sizeof answer, &done))
    error = Translate(GetLastError());
  else if (done != sizeof answer || answer.magic != zephsim::kHelloMagic)
    error = ERROR_GEN_FAILURE;
  else
    error = answer.error;
  if (error != 0) {
    CloseHandle(h);
    SetLastError(error == ERROR_DEVICE_NOT_CONNECTED ? ERROR_FILE_NOT_FOUND : error);
    return INVALID_HANDLE_VALUE;
  }
  g_filterHandles.Mark(h, !EndsWithHidClass(path));
  g_answeringHandles.Mark(h, EndsWithHidClass(path) && Ask("answers " + path).ok);
  SetLastError(0);
  return h;
}

// Interface paths are plain ASCII; a name that is not opens nothing.
HANDLE WINAPI SimCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                             DWORD flags, HANDLE templateFile) {
  if (!name) return SetLastError(ERROR_INVALID_PARAMETER), INVALID_HANDLE_VALUE;
  std::string narrow;
  for (const wchar_t* c = name; *c; ++c) {
    if (*c > 0x7F) return SetLastError(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE;
    narrow.push_back(static_cast<char>(*c));
  }
  return SimCreateFile(narrow.c_str(), access, share, security, disposition, flags, templateFile);
}

BOOL WINAPI SimReadFile(HANDLE h, LPVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED ov) {
  return Translated(ReadFile(h, buffer, size, done, ov));
}
BOOL WINAPI SimWriteFile(HANDLE h, LPCVOID buffer, DWORD size, LPDWORD done, LPOVERLAPPED ov) {
  const BOOL ok = WriteFile(h, buffer, size, done, ov);
  if (!g_answeringHandles.Has(h) || (!ok && GetLastError() != ERROR_IO_PENDING)) return Translated(ok);
  DWORD written = done ? *done : 0;
  if (ov && !GetOverlappedResult(h, ov, &written, TRUE)) return Translated(FALSE);
  if (done) *done = written;
  AwaitAnswer(h);
  return TRUE;
}
BOOL WINAPI SimGetOverlappedResult(HANDLE h, LPOVERLAPPED ov, LPDWORD done, BOOL wait) {
  if (IsFilterHandle(h)) return FilterResult(ov, done, wait);
  return Translated(GetOverlappedResult(h, ov, done, wait));
}
BOOL WINAPI SimCancelIo(HANDLE h) { return IsFilterHandle(h) ? FilterCancel(h) : CancelIo(h); }
// Only the filter drivers' interfaces take requests.
BOOL WINAPI SimDeviceIoControl(HANDLE h, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                               LPDWORD returned, LPOVERLAPPED ov) {
  if (IsFilterHandle(h)) return FilterIoctl(h, code, in, inSize, out, outSize, returned, ov);
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

// ---------------------------------------------------------------------------
// Device-change notifications: kept by the world, which sends the messages.

HDEVNOTIFY WINAPI SimRegisterDeviceNotification(HANDLE recipient, LPVOID filter, DWORD flags) {
  auto* header = static_cast<DEV_BROADCAST_HDR*>(filter);
  if (!header || (flags & DEVICE_NOTIFY_SERVICE_HANDLE) || !IsWindow(static_cast<HWND>(recipient)))
    return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  const std::string who = std::to_string(GetCurrentProcessId()) + " " + std::to_string(reinterpret_cast<uintptr_t>(recipient));
  std::string line;
  if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE && header->dbch_size >= sizeof(DEV_BROADCAST_DEVICEINTERFACE_A)) {
    const GUID& guid = static_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(filter)->dbcc_classguid;
    line = "notify class " + who + " " + zephsim::HexOf(reinterpret_cast<const uint8_t*>(&guid), sizeof guid);
  } else if (header->dbch_devicetype == DBT_DEVTYP_HANDLE && header->dbch_size >= sizeof(DEV_BROADCAST_HANDLE)) {
    line = "notify handle " + who + " " +
           std::to_string(reinterpret_cast<uintptr_t>(static_cast<DEV_BROADCAST_HANDLE*>(filter)->dbch_handle));
  } else {
    return SetLastError(ERROR_INVALID_DATA), nullptr;
  }
  const Answer a = Ask(line);
  if (!a.ok) return SetLastError(ERROR_INVALID_HANDLE), nullptr;
  return reinterpret_cast<HDEVNOTIFY>(static_cast<uintptr_t>(Num(a.status, "id")));
}

BOOL WINAPI SimUnregisterDeviceNotification(HDEVNOTIFY h) {
  if (!h || !Ask("unnotify " + std::to_string(reinterpret_cast<uintptr_t>(h))).ok)
    return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  return TRUE;
}

// ---------------------------------------------------------------------------
// The HID library, answered from the collection's description.

struct HidInfo {
  USHORT vid, pid, release, page, usage;
  UCHAR id;
  USHORT in, out;
  std::wstring serial, product;
  zephsim::UsageLayout fields;
};

// A vendor collection and a consumer-control collection have one input
// button capability, carrying its report id; other collections have none.
bool HasInputButton(const HidInfo& info) { return info.page >= 0xFF00 || (info.page == 0x0C && info.usage == 1); }

bool Describe(HANDLE h, HidInfo* info) {
  const Answer a = Ask("hidinfo " + std::to_string(GetCurrentProcessId()) + " " + std::to_string(reinterpret_cast<uintptr_t>(h)));
  if (!a.ok) return false;
  const std::string& s = a.status;
  *info = {USHORT(Num(s, "vid")), USHORT(Num(s, "pid")), USHORT(Num(s, "release")), USHORT(Num(s, "page")),
           USHORT(Num(s, "usage")), UCHAR(Num(s, "id")), USHORT(Num(s, "in")), USHORT(Num(s, "out")), {}, {}};
  std::vector<uint8_t> bytes;
  zephsim::ParseHex(Field(s, "serial"), &bytes);
  info->serial.assign(bytes.begin(), bytes.end());
  zephsim::ParseHex(Field(s, "product"), &bytes);
  info->product.assign(bytes.begin(), bytes.end());
  info->fields = {info->id, info->in, static_cast<uint32_t>(Num(s, "cc")), USHORT(Num(s, "buttons"))};
  return true;
}

constexpr uint32_t kPreparsedMagic = 0x5050535A;  // "ZSPP"
struct SimPreparsed {
  uint32_t magic;
  HidInfo info;
};

const SimPreparsed* PreparsedOf(PHIDP_PREPARSED_DATA p) {
  auto* s = reinterpret_cast<const SimPreparsed*>(p);
  return s && s->magic == kPreparsedMagic ? s : nullptr;
}

BOOLEAN WINAPI SimGetAttributes(HANDLE h, PHIDD_ATTRIBUTES attributes) {
  HidInfo info;
  if (!attributes || !Describe(h, &info)) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  attributes->Size = sizeof(HIDD_ATTRIBUTES);
  attributes->VendorID = info.vid;
  attributes->ProductID = info.pid;
  attributes->VersionNumber = info.release;
  return TRUE;
}

BOOLEAN WINAPI SimGetPreparsedData(HANDLE h, PHIDP_PREPARSED_DATA* out) {
  HidInfo info;
  if (!out || !Describe(h, &info)) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  *out = reinterpret_cast<PHIDP_PREPARSED_DATA>(new SimPreparsed{kPreparsedMagic, info});
  return TRUE;
}

BOOLEAN WINAPI SimFreePreparsedData(PHIDP_PREPARSED_DATA p) {
  auto* s = const_cast<SimPreparsed*>(PreparsedOf(p));
  if (!s) return FALSE;
  s->magic = 0;
  delete s;
  return TRUE;
}

BOOLEAN StringOut(const std::wstring& text, PVOID buffer, ULONG bytes) {
  if (text.empty()) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  if (!buffer || bytes < (text.size() + 1) * sizeof(wchar_t)) return SetLastError(ERROR_INVALID_USER_BUFFER), FALSE;
  memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return TRUE;
}
BOOLEAN WINAPI SimGetSerial(HANDLE h, PVOID buffer, ULONG bytes) {
  HidInfo info;
  return Describe(h, &info) ? StringOut(info.serial, buffer, bytes) : (SetLastError(ERROR_INVALID_HANDLE), FALSE);
}
BOOLEAN WINAPI SimGetProduct(HANDLE h, PVOID buffer, ULONG bytes) {
  HidInfo info;
  return Describe(h, &info) ? StringOut(info.product, buffer, bytes) : (SetLastError(ERROR_INVALID_HANDLE), FALSE);
}
void WINAPI SimGetHidGuid(LPGUID guid) {
  if (guid) *guid = kHidInterface;
}
BOOLEAN WINAPI SimNoReport(HANDLE, PVOID, ULONG) { return SetLastError(ERROR_NOT_SUPPORTED), FALSE; }
BOOLEAN WINAPI SimNoIndexedString(HANDLE, ULONG, PVOID, ULONG) { return SetLastError(ERROR_NOT_SUPPORTED), FALSE; }

NTSTATUS WINAPI SimGetCaps(PHIDP_PREPARSED_DATA p, PHIDP_CAPS caps) {
  const SimPreparsed* s = PreparsedOf(p);
  if (!s || !caps) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  *caps = {};
  caps->UsagePage = s->info.page;
  caps->Usage = s->info.usage;
  caps->InputReportByteLength = s->info.in;
  caps->OutputReportByteLength = s->info.out;
  caps->NumberLinkCollectionNodes = 1;
  caps->NumberInputButtonCaps = HasInputButton(s->info) ? 1 : 0;
  caps->NumberInputValueCaps = 1;
  caps->NumberInputDataIndices = 1;
  caps->NumberOutputValueCaps = s->info.out ? 1 : 0;
  caps->NumberOutputDataIndices = s->info.out ? 1 : 0;
  return HIDP_STATUS_SUCCESS;
}

// The one capability a query answers: none when there is none (zero
// length), else the head every capability of the collection shares.
template <class Cap>
NTSTATUS OneCap(bool present, Cap* caps, PUSHORT length, const HidInfo& info) {
  if (!present) {
    *length = 0;
    return HIDP_STATUS_SUCCESS;
  }
  if (*length < 1 || !caps) return HIDP_STATUS_BUFFER_TOO_SMALL;
  *length = 1;
  caps[0] = {};
  caps[0].UsagePage = info.page;
  caps[0].ReportID = info.id;
  caps[0].LinkUsagePage = info.page;
  caps[0].LinkUsage = info.usage;
  return HIDP_STATUS_SUCCESS;
}

NTSTATUS WINAPI SimGetButtonCaps(HIDP_REPORT_TYPE type, PHIDP_BUTTON_CAPS caps, PUSHORT length, PHIDP_PREPARSED_DATA p) {
  const SimPreparsed* s = PreparsedOf(p);
  if (!s || !length) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  const NTSTATUS status = OneCap(type == HidP_Input && HasInputButton(s->info), caps, length, s->info);
  if (status == HIDP_STATUS_SUCCESS && *length) caps[0].NotRange.Usage = 1;
  return status;
}

// One value field filling each report after its id.
NTSTATUS WINAPI SimGetValueCaps(HIDP_REPORT_TYPE type, PHIDP_VALUE_CAPS caps, PUSHORT length, PHIDP_PREPARSED_DATA p) {
  const SimPreparsed* s = PreparsedOf(p);
  if (!s || !length) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  const USHORT bytes = type == HidP_Input ? s->info.in : type == HidP_Output ? s->info.out : 0;
  const NTSTATUS status = OneCap(bytes >= 2, caps, length, s->info);
  if (status != HIDP_STATUS_SUCCESS || *length == 0) return status;
  caps[0].BitSize = 8;
  caps[0].ReportCount = static_cast<USHORT>(bytes - 1);
  caps[0].LogicalMax = 255;
  caps[0].NotRange.Usage = s->info.usage;
  return HIDP_STATUS_SUCCESS;
}

NTSTATUS UsageStatus(zephsim::UsageResult r) {
  using zephsim::UsageResult;
  switch (r) {
    case UsageResult::Ok: return HIDP_STATUS_SUCCESS;
    case UsageResult::BufferTooSmall: return HIDP_STATUS_BUFFER_TOO_SMALL;
    case UsageResult::NotFound: return HIDP_STATUS_USAGE_NOT_FOUND;
    case UsageResult::BadReportId: return HIDP_STATUS_INCOMPATIBLE_REPORT_ID;
    case UsageResult::BadLength: return HIDP_STATUS_INVALID_REPORT_LENGTH;
    case UsageResult::NotPressed: return HIDP_STATUS_BUTTON_NOT_PRESSED;
  }
  return HIDP_STATUS_INTERNAL_ERROR;
}
// Only the input report's fields, of the top collection: read, or cleared.
NTSTATUS Usages(bool unset, HIDP_REPORT_TYPE type, USAGE page, USHORT link, PUSAGE list, PULONG length,
                PHIDP_PREPARSED_DATA p, PCHAR report, ULONG reportLength) {
  const SimPreparsed* s = PreparsedOf(p);
  if (!s || !length || !report) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  if (type != HidP_Input || link != 0) return HIDP_STATUS_USAGE_NOT_FOUND;
  auto* bytes = reinterpret_cast<uint8_t*>(report);
  if (unset) return UsageStatus(zephsim::LayoutUnsetUsages(s->info.fields, page, list, *length, bytes, reportLength));
  uint32_t count = *length;
  const zephsim::UsageResult r = zephsim::LayoutGetUsages(s->info.fields, page, list, &count, bytes, reportLength);
  *length = count;
  return UsageStatus(r);
}
NTSTATUS WINAPI SimGetUsages(HIDP_REPORT_TYPE type, USAGE page, USHORT link, PUSAGE list, PULONG length,
                             PHIDP_PREPARSED_DATA p, PCHAR report, ULONG reportLength) {
  return Usages(false, type, page, link, list, length, p, report, reportLength);
}
NTSTATUS WINAPI SimUnsetUsages(HIDP_REPORT_TYPE type, USAGE page, USHORT link, PUSAGE list, PULONG length,
                               PHIDP_PREPARSED_DATA p, PCHAR report, ULONG reportLength) {
  return Usages(true, type, page, link, list, length, p, report, reportLength);
}
NTSTATUS WINAPI SimSetUsages(HIDP_REPORT_TYPE, USAGE, USHORT, PUSAGE, PULONG, PHIDP_PREPARSED_DATA, PCHAR, ULONG) {
  return HIDP_STATUS_NOT_IMPLEMENTED;
}
NTSTATUS WINAPI SimGetUsagesEx(HIDP_REPORT_TYPE, USHORT, PUSAGE_AND_PAGE, ULONG*, PHIDP_PREPARSED_DATA, PCHAR, ULONG) {
  return HIDP_STATUS_NOT_IMPLEMENTED;
}
NTSTATUS WINAPI SimGetUsageValue(HIDP_REPORT_TYPE, USAGE, USHORT, USAGE, PULONG, PHIDP_PREPARSED_DATA, PCHAR, ULONG) {
  return HIDP_STATUS_NOT_IMPLEMENTED;
}
NTSTATUS WINAPI SimGetLinkCollectionNodes(PHIDP_LINK_COLLECTION_NODE nodes, PULONG length, PHIDP_PREPARSED_DATA p) {
  const SimPreparsed* s = PreparsedOf(p);
  if (!s || !length) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  if (*length < 1 || !nodes) return HIDP_STATUS_BUFFER_TOO_SMALL;
  *length = 1;
  nodes[0] = {};
  nodes[0].LinkUsagePage = s->info.page;
  nodes[0].LinkUsage = s->info.usage;
  nodes[0].CollectionType = 1;  // application
  return HIDP_STATUS_SUCCESS;
}
NTSTATUS WINAPI SimGetSpecificButtonCaps(HIDP_REPORT_TYPE, USAGE, USHORT, USAGE, PHIDP_BUTTON_CAPS, PUSHORT length,
                                         PHIDP_PREPARSED_DATA p) {
  if (!PreparsedOf(p) || !length) return HIDP_STATUS_INVALID_PREPARSED_DATA;
  *length = 0;
  return HIDP_STATUS_USAGE_NOT_FOUND;
}
NTSTATUS WINAPI SimTranslateUsages(PUSAGE, ULONG, HIDP_KEYBOARD_DIRECTION, PHIDP_KEYBOARD_MODIFIER_STATE,
                                   PHIDP_INSERT_SCANCODES, PVOID) {
  return HIDP_STATUS_NOT_IMPLEMENTED;
}

// ---------------------------------------------------------------------------
// Raw mouse input: the world tells which simulated mouse moved, and how far.
// Handles of raw input and of raw-input devices are the world's numbers.

UINT RawFailed(DWORD error) {
  SetLastError(error);
  return static_cast<UINT>(-1);
}

BOOL WINAPI SimRegisterRawInputDevices(PCRAWINPUTDEVICE devices, UINT count, UINT size) {
  if (!devices || count == 0 || size != sizeof(RAWINPUTDEVICE)) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  for (UINT i = 0; i < count; ++i) {
    const RAWINPUTDEVICE& d = devices[i];
    const Answer a = Ask("rawregister " + std::to_string(GetCurrentProcessId()) + " " +
                         std::to_string(reinterpret_cast<uintptr_t>(d.hwndTarget)) + " " + std::to_string(d.usUsagePage) +
                         " " + std::to_string(d.usUsage) + " " + std::to_string(d.dwFlags));
    if (!a.ok) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    // The world may make the call as slow as a system that hangs in it.
    if (const DWORD delay = static_cast<DWORD>(Num(a.status, "delay"))) Sleep(delay);
  }
  return TRUE;
}

UINT WINAPI SimGetRawInputData(HRAWINPUT input, UINT command, LPVOID data, PUINT size, UINT headerSize) {
  if (!size || headerSize != sizeof(RAWINPUTHEADER) || (command != RID_INPUT && command != RID_HEADER))
    return RawFailed(ERROR_INVALID_PARAMETER);
  const Answer a = Ask("rawread " + std::to_string(reinterpret_cast<uintptr_t>(input)));
  if (!a.ok) return RawFailed(ERROR_INVALID_HANDLE);
  const UINT needed = command == RID_HEADER ? sizeof(RAWINPUTHEADER) : sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE);
  if (!data) {
    *size = needed;
    return 0;
  }
  if (*size < needed) {
    *size = needed;
    return RawFailed(ERROR_INSUFFICIENT_BUFFER);
  }
  RAWINPUT raw = {};
  raw.header.dwType = RIM_TYPEMOUSE;
  raw.header.dwSize = sizeof(RAWINPUTHEADER) + sizeof(RAWMOUSE);
  raw.header.hDevice = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(Num(a.status, "device")));
  raw.data.mouse.usFlags = MOUSE_MOVE_RELATIVE;
  raw.data.mouse.lLastX = static_cast<LONG>(strtol(Field(a.status, "dx").c_str(), nullptr, 10));
  raw.data.mouse.lLastY = static_cast<LONG>(strtol(Field(a.status, "dy").c_str(), nullptr, 10));
  memcpy(data, &raw, needed);
  return needed;
}

UINT WINAPI SimGetRawInputDeviceInfo(HANDLE device, UINT command, LPVOID data, PUINT size) {
  if (!size || command != RIDI_DEVICENAME) return RawFailed(ERROR_INVALID_PARAMETER);
  const Answer a = Ask("rawname " + std::to_string(reinterpret_cast<uintptr_t>(device)));
  if (!a.ok) return RawFailed(ERROR_INVALID_HANDLE);
  const std::string name = Field(a.status, "name");
  const UINT needed = static_cast<UINT>(name.size() + 1);
  if (!data || *size < needed) {
    const bool asked = data == nullptr;
    *size = needed;
    return asked ? 0 : RawFailed(ERROR_INSUFFICIENT_BUFFER);
  }
  memcpy(data, name.c_str(), needed);
  return needed;
}

tDevPort g_table;
std::once_flag g_once;

void Fill() {
  tDevPort& t = g_table;
  t.pSetupDiGetClassDevsA = SimGetClassDevs;
  t.pSetupDiEnumDeviceInterfaces = SimEnumDeviceInterfaces;
  t.pSetupDiGetDeviceInterfaceDetailA = SimGetDeviceInterfaceDetail;
  t.pSetupDiEnumDeviceInfo = SimEnumDeviceInfo;
  t.pSetupDiGetDeviceInstanceIdA = SimGetDeviceInstanceId;
  t.pSetupDiGetDeviceRegistryPropertyA = SimGetDeviceRegistryProperty;
  t.pSetupDiDestroyDeviceInfoList = SimDestroyDeviceInfoList;
  t.pSetupDiGetClassDevsW = SimGetClassDevsW;
  t.pSetupDiGetDeviceInterfaceDetailW = SimGetDeviceInterfaceDetailW;
  t.pSetupDiGetDeviceRegistryPropertyW = SimGetDeviceRegistryPropertyW;
  t.pSetupDiOpenDeviceInterfaceRegKey = SimOpenDeviceInterfaceRegKey;
  t.pCM_Get_Parent = SimGetParent;
  t.pCM_Get_Depth = SimGetDepth;
  t.pCM_Get_Device_IDA = SimGetDeviceId;
  t.pCM_Locate_DevNodeA = SimLocateDevNode;
  t.pCMP_WaitNoPendingInstallEvents = SimWaitNoPendingInstallEvents;
  t.pCM_Get_Child = SimGetChild;
  t.pCM_Get_Sibling = SimGetSibling;
  t.pCM_Get_DevNode_Status = SimGetDevNodeStatus;
  t.pCM_Get_Device_ID_ListA = SimGetDeviceIdList;
  t.pCreateFileA = SimCreateFile;
  t.pCreateFileW = SimCreateFileW;
  t.pReadFile = SimReadFile;
  t.pWriteFile = SimWriteFile;
  t.pDeviceIoControl = SimDeviceIoControl;
  t.pGetOverlappedResult = SimGetOverlappedResult;
  t.pCancelIo = SimCancelIo;
  t.pRegisterDeviceNotificationA = SimRegisterDeviceNotification;
  t.pRegisterDeviceNotificationW = SimRegisterDeviceNotification;
  t.pUnregisterDeviceNotification = SimUnregisterDeviceNotification;
  t.pHidD_GetPreparsedData = SimGetPreparsedData;
  t.pHidD_FreePreparsedData = SimFreePreparsedData;
  t.pHidD_GetAttributes = SimGetAttributes;
  t.pHidD_GetSerialNumberString = SimGetSerial;
  t.pHidD_GetProductString = SimGetProduct;
  t.pHidD_GetIndexedString = SimNoIndexedString;
  t.pHidD_GetHidGuid = SimGetHidGuid;
  t.pHidD_GetFeature = SimNoReport;
  t.pHidD_SetFeature = SimNoReport;
  t.pHidD_SetOutputReport = SimNoReport;
  t.pHidD_GetInputReport = SimNoReport;
  t.pHidP_GetCaps = SimGetCaps;
  t.pHidP_GetButtonCaps = SimGetButtonCaps;
  t.pHidP_GetValueCaps = SimGetValueCaps;
  t.pHidP_GetUsages = SimGetUsages;
  t.pHidP_SetUsages = SimSetUsages;
  t.pHidP_UnsetUsages = SimUnsetUsages;
  t.pHidP_GetUsagesEx = SimGetUsagesEx;
  t.pHidP_GetUsageValue = SimGetUsageValue;
  t.pHidP_GetLinkCollectionNodes = SimGetLinkCollectionNodes;
  t.pHidP_GetSpecificButtonCaps = SimGetSpecificButtonCaps;
  t.pHidP_TranslateUsagesToI8042ScanCodes = SimTranslateUsages;
  t.pRegisterRawInputDevices = SimRegisterRawInputDevices;
  t.pGetRawInputData = SimGetRawInputData;
  t.pGetRawInputDeviceInfoA = SimGetRawInputDeviceInfo;
}

}  // namespace

// Whether the world's plugged keyboard of that vendor and product has its
// display child reported before it (`arrival display-first`): asked by the
// debugging module, which holds the keyboard's arrival back for it.
extern "C" __declspec(dllexport) BOOL ZephSimDisplayFirst(ULONG vendorId, ULONG productId) {
  if (g_world.empty()) return FALSE;
  const Answer a = Ask("arrivalorder " + std::to_string(vendorId) + " " + std::to_string(productId));
  return a.ok && a.Detail() == "display-first";
}

// The table for a port of this layout, bound to the world named by
// `argument`; null when the layout differs or the name is not a world's.
// One world per process: a second call must name the same world.
extern "C" __declspec(dllexport) const tDevPort* ZephSimPortTable(ULONG cbTable, ULONG layout, const char* argument) {
  if (cbTable != sizeof(tDevPort) || layout != DevPortLayout() || !argument || !zephsim::ValidWorldName(argument)) return nullptr;
  std::call_once(g_once, [&] {
    g_world = argument;
    Fill();
  });
  return g_world == argument ? &g_table : nullptr;
}
