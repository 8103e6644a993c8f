// ZEPHSIM.exe: the simulated device world. One process holds the devices so
// that every process that opens one (the driver main process, other
// programs, the tests) sees the same world. Each plugged collection is a
// message-mode named pipe, one message a report; every opener gets every
// input report. The world is steered over its control pipe (README.md).
//
//   ZEPHSIM.exe --world NAME [--load FILE]... [--plug NAME]... [--log FILE]
#include <windows.h>
#include <dbt.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <queue>
#include <sstream>
#include <system_error>

#include "DbgControl.h"
#include "HidKeys.h"
#include "ReceiverProducts.h"
#include "SimFilter.h"
#include "SimHold.h"
#include "SimHot.h"
#include "SimMemory.h"
#include "SimNotify.h"
#include "SimProtocol.h"
#include "SimPs2.h"
#include "SimRecovery.h"
#include "SimUpdateLite.h"
#include "SimWorld.h"

using namespace zephsim;

namespace {

// The interface class of HID collections.
constexpr GUID kHidInterface = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr size_t kQueueLimit = 65536;  // reports waiting for one opener
constexpr DWORD kSendTimeoutMs = 30000;

std::string g_world;
SECURITY_ATTRIBUTES g_security;
LARGE_INTEGER g_start, g_frequency;

double NowMs() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return double(now.QuadPart - g_start.QuadPart) * 1000.0 / double(g_frequency.QuadPart);
}

// The log given by --log: what went wrong in the world itself (its pipes,
// an exception) and its control clients, for the test that finds the world
// gone or silent.
HANDLE g_log = INVALID_HANDLE_VALUE;
std::mutex g_logLock;

void Log(const char* format, ...) {
  if (g_log == INVALID_HANDLE_VALUE) return;
  char text[1024];
  const int head = snprintf(text, sizeof text, "%.3f [%lu] ", NowMs(), GetCurrentThreadId());
  va_list args;
  va_start(args, format);
  vsnprintf(text + head, sizeof text - head, format, args);
  va_end(args);
  std::lock_guard<std::mutex> l(g_logLock);
  DWORD n = 0;
  WriteFile(g_log, text, static_cast<DWORD>(strlen(text)), &n, nullptr);
}

// Every thread body of the world runs through this, so that an exception
// escaping one names its thread before the process ends.
void RunGuarded(const char* name, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& x) {
    Log("thread %s: uncaught exception: %s\n", name, x.what());
    std::terminate();
  } catch (...) {
    Log("thread %s: uncaught exception: not a standard exception\n", name);
    std::terminate();
  }
}

// Every thread of the world is a Win32 thread running `body` guarded, none a
// std::thread: under Wine, winpthreads was seen to lose about one detached
// thread in 20000 (created, but its body never ran; a control client then
// waited for an answer that never came), and to fail a join with "Resource
// deadlock avoided" (the joiner taken for the thread it joins). Wait for the
// thread with WaitForSingleObject, then CloseHandle.
HANDLE SpawnWaitable(const char* name, std::function<void()> body) {
  struct Start {
    const char* name;
    std::function<void()> body;
  };
  auto* start = new Start{name, std::move(body)};
  HANDLE h = CreateThread(nullptr, 0, [](void* p) -> DWORD {
    std::unique_ptr<Start> s(static_cast<Start*>(p));
    RunGuarded(s->name, s->body);
    return 0;
  }, start, 0, nullptr);
  if (!h) {
    delete start;
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "CreateThread");
  }
  return h;
}

// A thread that nobody waits for.
void Spawn(const char* name, std::function<void()> body) { CloseHandle(SpawnWaitable(name, std::move(body))); }

LONG WINAPI LogCrash(EXCEPTION_POINTERS* e) {
  HMODULE module = nullptr;
  const void* at = e->ExceptionRecord->ExceptionAddress;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<const char*>(at), &module);
  Log("exception 0x%08lX at %p (module %p + 0x%llx)\n", e->ExceptionRecord->ExceptionCode, at, module,
      (unsigned long long)(static_cast<const char*>(at) - reinterpret_cast<const char*>(module)));
  return EXCEPTION_CONTINUE_SEARCH;
}

std::string Fmt(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// ---------------------------------------------------------------------------
// The world's state, under one lock.

struct Opener {
  uint64_t id = 0;
  DWORD pid = 0;
  uint64_t handle = 0;
  std::string device;
  size_t collection = 0;
  HANDLE pipe = INVALID_HANDLE_VALUE;
  HANDLE stop = nullptr;  // manual reset: disconnect this opener
  std::mutex m;
  std::deque<std::vector<uint8_t>> queue;
  HANDLE queued = nullptr;  // auto reset
  uint64_t sent = 0, lost = 0;
  // The performance counter just before each report's write, the latest
  // kStampLimit (`stamps`): a benchmark times a report from its write on.
  std::deque<LONGLONG> stamps;
  uint64_t stamped = 0;
};

constexpr size_t kStampLimit = 1024;

// Set by `countmarks on`: a writer brackets its write with the marks of a
// request count (DbgCountMark "write"), which a server's request log shows.
std::atomic<bool> g_countMarks{false};

// A bound on a listener's close at an unplug, so that a stuck thread cannot
// hold the world (the log then says so).
constexpr DWORD kListenerCloseWaitMs = 10000;

struct Listener {
  std::string device;
  size_t collection = 0;
  uint32_t writeBuffer = 4096;  // bytes of host writes its pipes buffer
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Set once its thread closed its last waiting instance: no open can reach
  // this plug of the collection any more.
  HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Listener() = default;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  ~Listener() {
    CloseHandle(stop);
    CloseHandle(closed);
  }
};

struct WriteRecord {
  double ms;
  size_t collection;
  DWORD pid;
  std::vector<uint8_t> bytes;
};

struct Registration {
  uint32_t id;
  DWORD pid;
  HWND hwnd;
  bool byHandle;
  GUID guid;
  uint64_t handle;
};

struct Scheduled {
  double due;
  uint64_t seq;
  std::string owner;
  size_t collection;
  std::vector<uint8_t> bytes;
  uint32_t lockEpoch;
  bool operator<(const Scheduled& o) const { return due != o.due ? due > o.due : seq > o.seq; }
};

std::mutex g_lock;
std::map<std::string, std::unique_ptr<Device>> g_devices;
std::map<uint64_t, std::shared_ptr<Opener>> g_openers;
std::vector<std::shared_ptr<Listener>> g_listeners;
std::map<std::string, std::vector<WriteRecord>> g_writes;
std::vector<Registration> g_registrations;
uint64_t g_nextOpener = 1, g_seq = 0;
uint32_t g_nextRegistration = 1, g_nextNode = 0x100;
constexpr uint32_t kHubNode = 0x10;
const char kHubInstance[] = "USB\\ROOT_HUB30\\4&2B1A5C3E&0&0";

// Raw mouse input: the moves of simulated mice as the port's raw-input calls
// read them (the newest kRawMovesKept), and the processes registered for it.
struct RawMove {
  uint64_t device;
  long dx, dy;
};
struct RawRegistration {
  DWORD pid;
  uint64_t hwnd;
  unsigned page, usage;
  unsigned long flags;
};
constexpr uint64_t kRawDeviceBase = 0x52000000;
constexpr uint64_t kRawInputBase = 0x49000000;
constexpr size_t kRawMovesKept = 4096;
std::map<uint64_t, RawMove> g_rawMoves;
uint64_t g_nextRawInput = 1;
std::vector<RawRegistration> g_rawRegistrations;
uint32_t g_rawDelayMs = 0;

std::priority_queue<Scheduled> g_schedule;
std::condition_variable g_scheduleChanged;

// Work done in order outside the lock: window messages and disconnections.
std::mutex g_notifyLock;
std::condition_variable g_notifyChanged;
std::deque<std::function<void()>> g_notify;

void Notify(std::function<void()> item) {
  {
    std::lock_guard<std::mutex> l(g_notifyLock);
    g_notify.push_back(std::move(item));
  }
  g_notifyChanged.notify_one();
}

void NotifierThread() {
  // The window station is set up at the first window call: not at the first
  // message a test waits for.
  IsWindow(GetDesktopWindow());
  for (;;) {
    std::function<void()> item;
    {
      std::unique_lock<std::mutex> l(g_notifyLock);
      g_notifyChanged.wait(l, [] { return !g_notify.empty(); });
      item = std::move(g_notify.front());
      g_notify.pop_front();
    }
    item();
  }
}

// Sends WM_DEVICECHANGE with a time-out, so that a hung window cannot stall
// the world; a window that is gone loses its registration. Not
// SMTO_ABORTIFHUNG: a thread counts as hung after 5 s without reading its
// messages, which a loaded test thread busy between two pumps easily is, and
// its message would be dropped rather than waited for.
void SendDeviceChange(uint32_t registration, HWND hwnd, WPARAM event, std::vector<uint8_t> broadcast) {
  Notify([=]() mutable {
    DWORD_PTR result = 0;
    if (!IsWindow(hwnd)) {
      std::lock_guard<std::mutex> l(g_lock);
      std::erase_if(g_registrations, [&](const Registration& r) { return r.id == registration; });
      return;
    }
    SendMessageTimeoutA(hwnd, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(broadcast.data()),
                        SMTO_BLOCK, kSendTimeoutMs, &result);
  });
}

std::vector<uint8_t> InterfaceBroadcast(const std::string& path, const GUID& guid = kHidInterface) {
  std::vector<uint8_t> b(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + path.size() + 1, 0);
  auto* p = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(b.data());
  p->dbcc_size = static_cast<DWORD>(b.size());
  p->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  p->dbcc_classguid = guid;
  memcpy(p->dbcc_name, path.c_str(), path.size() + 1);
  return b;
}

std::vector<uint8_t> HandleBroadcast(uint64_t handle, uint32_t registration) {
  std::vector<uint8_t> b(sizeof(DEV_BROADCAST_HANDLE), 0);
  auto* p = reinterpret_cast<DEV_BROADCAST_HANDLE*>(b.data());
  p->dbch_size = sizeof(DEV_BROADCAST_HANDLE);
  p->dbch_devicetype = DBT_DEVTYP_HANDLE;
  p->dbch_handle = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle));
  p->dbch_hdevnotify = reinterpret_cast<HDEVNOTIFY>(static_cast<uintptr_t>(registration));
  return b;
}

Device* Find(const std::string& name) {
  auto it = g_devices.find(name);
  return it == g_devices.end() ? nullptr : it->second.get();
}

// The device whose collections carry `d`'s reports: itself, or its receiver.
Device* OwnerOf(Device& d) { return d.receiver.empty() ? &d : Find(d.receiver); }

bool Live(const Device& d) {
  if (d.receiver.empty()) return d.plugged;
  const Device* r = Find(d.receiver);
  return r && r->plugged;
}

// Openers of a filter interface have this added to the filter's index in
// place of a collection.
constexpr size_t kFilterBase = 0x1000;

GUID FilterGuid(const FilterDesc& f) {
  GUID g = {};
  std::string driver;
  FilterKind(f.kind, reinterpret_cast<uint8_t*>(&g), &driver);
  return g;
}

// The interface paths of a device with the class of each.
std::vector<std::pair<std::string, GUID>> InterfacesOf(const Device& d) {
  std::vector<std::pair<std::string, GUID>> out;
  for (const std::string& path : d.paths) out.push_back({path, kHidInterface});
  for (size_t i = 0; i < d.filterPaths.size(); ++i) out.push_back({d.filterPaths[i], FilterGuid(d.desc.filters[i])});
  return out;
}

void Broadcast(const std::string& owner, size_t collection, const std::vector<uint8_t>& bytes) {
  for (auto& [id, o] : g_openers) {
    if (o->device != owner || o->collection != collection) continue;
    {
      std::lock_guard<std::mutex> l(o->m);
      if (o->queue.size() >= kQueueLimit) {
        ++o->lost;
        continue;
      }
      o->queue.push_back(bytes);
    }
    SetEvent(o->queued);
  }
}

// Under g_lock. A report due now with nothing before it goes to the
// openers at once: the scheduler would only hand it on, a thread later.
void Schedule(const Device& owner, const Outgoing& o) {
  if (o.delayMs == 0 && g_schedule.empty()) {
    if (owner.plugged) Broadcast(owner.desc.name, o.collection, o.bytes);
    return;
  }
  g_schedule.push({NowMs() + o.delayMs, ++g_seq, owner.desc.name, o.collection, o.bytes, o.lockEpoch});
  g_scheduleChanged.notify_one();
}

void SchedulerThread() {
  std::unique_lock<std::mutex> l(g_lock);
  for (;;) {
    if (g_schedule.empty()) {
      g_scheduleChanged.wait(l);
      continue;
    }
    const double wait = g_schedule.top().due - NowMs();
    if (wait > 0) {
      g_scheduleChanged.wait_for(l, std::chrono::microseconds(static_cast<long long>(wait * 1000) + 1));
      continue;
    }
    Scheduled s = g_schedule.top();
    g_schedule.pop();
    Device* owner = Find(s.owner);
    if (owner && s.lockEpoch) {
      // A timed lock close that a later lock change made moot.
      if (owner->lockEpoch != s.lockEpoch || !owner->lockOpen) continue;
      Outgoing o{s.collection, 0, s.bytes};
      LockExpired(*owner, &o);
      s.bytes = o.bytes;
    }
    if (owner && owner->plugged) Broadcast(s.owner, s.collection, s.bytes);
  }
}

// ---------------------------------------------------------------------------
// Device pipes.

// The writer of one opener: its queue, in order.
void WriterLoop(Opener& o, HANDLE written) {
  for (;;) {
    HANDLE waits[2] = {o.stop, o.queued};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
    for (;;) {
      std::vector<uint8_t> report;
      {
        std::lock_guard<std::mutex> l(o.m);
        if (o.queue.empty()) break;
        report = std::move(o.queue.front());
        o.queue.pop_front();
      }
      DWORD done = 0;
      const bool marks = g_countMarks.load();
      if (marks) DbgCountMark(true, "write");
      // Kept before the write: its reader may ask for it before this
      // thread runs again.
      {
        LARGE_INTEGER stamp;
        QueryPerformanceCounter(&stamp);
        std::lock_guard<std::mutex> l(o.m);
        if (o.stamps.size() >= kStampLimit) o.stamps.pop_front();
        o.stamps.push_back(stamp.QuadPart);
        ++o.stamped;
      }
      const DWORD error = PipeIo(o.pipe, true, report.data(), static_cast<DWORD>(report.size()), &done, o.stop, INFINITE, written);
      if (marks) DbgCountMark(false, "write");
      if (error != 0) return;
      std::lock_guard<std::mutex> l(o.m);
      ++o.sent;
    }
  }
}

void WriterThread(std::shared_ptr<Opener> o) {
  HANDLE written = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  WriterLoop(*o, written);
  CloseHandle(written);
}

std::vector<const Device*> ConnectedChildren(const Device& receiver) {
  std::vector<const Device*> out;
  for (auto& [name, d] : g_devices)
    if (d->receiver == receiver.desc.name && !d->recovery) out.push_back(d.get());
  std::sort(out.begin(), out.end(), [](const Device* a, const Device* b) { return a->slot < b->slot; });
  return out;
}

// A receiver drops the device of a slot: it tells the host (0x40, reason 2).
bool UnpairSlot(Device& r, uint8_t slot, uint32_t delay) {
  Device* held = nullptr;
  for (auto& [name, x] : g_devices)
    if (x->receiver == r.desc.name && x->slot == slot) held = x.get();
  if (!held) return false;
  if (r.plugged)
    if (auto n = Notification(r, *held, 0x40, 2, 0, 0)) {
      n->delayMs = delay;
      Schedule(r, *n);
    }
  held->receiver.clear();
  held->slot = 0;
  return true;
}

void BootSwitched(const std::string& receiver, uint32_t delay);
void BootCut(Device& boot);
void UnplugLater(const std::string& device);
void BootRestarted(const std::string& bootDevice, uint32_t delay);
void LinkDropped(const std::string& receiver, const std::string& device, uint32_t after, uint32_t awayMs);

// A receiver's own short write of the update-mode key word into 0xF0.
bool IsBootKeyWrite(const Device& owner, const std::vector<uint8_t>& bytes) {
  static const char key[] = QJ_UPDATE_KEY_10;
  return owner.desc.kind == Kind::Receiver && !owner.desc.boot.device.empty() && bytes.size() >= 7 &&
         bytes[2] == 0x80 && bytes[3] == 0xF0 && bytes[4] == uint8_t(key[0]) && bytes[5] == uint8_t(key[1]) &&
         bytes[6] == uint8_t(key[2]);
}

// A report the host wrote: logged, then answered.
void HostWrote(Opener& o, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> l(g_lock);
  Device* owner = Find(o.device);
  // An open of a device that was reset and loaded again from another
  // description may name a collection it no longer has.
  if (!owner || !owner->plugged || owner->cutting || o.collection >= owner->desc.collections.size()) return;
  const WriteRecord record{NowMs(), o.collection, o.pid, bytes};
  g_writes[owner->desc.name].push_back(record);
  const CollectionDesc& c = owner->desc.collections[o.collection];
  if (bytes.size() == c.outLength) {
    std::vector<Outgoing> boot;
    const uint32_t restarts = owner->restarts;
    if (BootLoaderAnswer(*owner, o.collection, bytes, &boot)) {
      for (const Outgoing& out : boot) Schedule(*owner, out);
      if (owner->bootCut) BootCut(*owner);
      if (owner->restarts != restarts) BootRestarted(owner->desc.name, owner->desc.delayMs);
      return;
    }
  }
  // Only whole output reports of a vendor collection are requests.
  if (c.usagePage != 0xFF00 || bytes.size() != c.outLength || bytes.size() < 4 || bytes[0] != c.reportId) return;
  Device* target = owner;
  bool inRange = true;
  if (owner->desc.kind == Kind::Receiver && bytes[1] != owner->desc.index) {
    target = nullptr;
    for (auto& [name, d] : g_devices)
      if (d->receiver == owner->desc.name && d->slot == bytes[1]) target = d.get();
    if (target) {
      inRange = target->inRange;
      g_writes[target->desc.name].push_back(record);
    }
  }
  LiteOutcome lite;
  if (target && target != owner) lite = LiteHostWrote(*owner, *target, inRange, bytes);
  if (lite.answered) {
    for (const Outgoing& out : lite.out) Schedule(*owner, out);
    if (lite.dropLinkMs >= 0) LinkDropped(owner->desc.name, target->desc.name, 0, static_cast<uint32_t>(lite.dropLinkMs));
    return;
  }
  if (lite.dropLinkMs >= 0)
    LinkDropped(owner->desc.name, target->desc.name, std::max(owner->desc.delayMs, target->desc.delayMs) + 5,
                static_cast<uint32_t>(lite.dropLinkMs));
  std::vector<Outgoing> hot;
  if (target && HotHostWrote(*owner, *target, inRange, o.collection, bytes, &hot)) {
    if (MemoryCutDue(*target)) return UnplugLater(owner->desc.name);
    for (const Outgoing& out : hot) Schedule(*owner, out);
    return;
  }
  // A request answered with an error (a fault the test ordered) does nothing.
  bool refused = false;
  const std::vector<Outgoing> answers = Answer(*owner, target, inRange, o.collection, bytes, ConnectedChildren(*owner));
  // A display memory asked to go at this step goes before it answers.
  if (target && MemoryCutDue(*target)) return UnplugLater(owner->desc.name);
  for (const Outgoing& out : answers) {
    refused = refused || (out.bytes.size() > 2 && out.bytes[2] == 0x8F);
    Schedule(*owner, out);
  }
  if (target == owner && !refused)
    if (const uint8_t slot = UnpairRequest(*owner, bytes)) UnpairSlot(*owner, slot, owner->desc.delayMs);
  if (target == owner) {
    std::vector<Device*> all;
    for (auto& [name, d] : g_devices) all.push_back(d.get());
    for (const Outgoing& out : RecoveryHostWrote(*owner, all, bytes)) Schedule(*owner, out);
  }
  if (target == owner && IsBootKeyWrite(*owner, bytes)) {
    if (owner->bootStays)
      owner->bootStays = false;
    else
      BootSwitched(owner->desc.name, owner->desc.delayMs);
  }
}

// One connection on a device pipe: the open handshake, then the host's
// writes until the opener closes or the device goes.
void OpenerThread(std::shared_ptr<Opener> o) {
  Hello hello = {};
  DWORD done = 0;
  DWORD error = PipeIo(o->pipe, false, &hello, sizeof hello, &done, o->stop, 10000);
  if (error == 0 && (done != sizeof hello || hello.magic != kHelloMagic)) error = ERROR_INVALID_DATA;
  HelloAnswer answer = {kHelloMagic, 0};
  bool registered = false;
  if (error == 0) {
    std::lock_guard<std::mutex> l(g_lock);
    Device* d = Find(o->device);
    if (!d || !d->plugged || WaitForSingleObject(o->stop, 0) == WAIT_OBJECT_0) {
      answer.error = ERROR_FILE_NOT_FOUND;
    } else if (d->denyOpens > 0) {
      --d->denyOpens;
      answer.error = ERROR_ACCESS_DENIED;
    } else {
      o->pid = hello.processId;
      o->handle = hello.handle;
      o->id = g_nextOpener++;
      g_openers[o->id] = o;
      registered = true;
    }
  }
  if (error == 0) PipeIo(o->pipe, true, &answer, sizeof answer, &done, o->stop, 10000);
  if (registered && o->collection >= kFilterBase) {
    std::string kind;
    {
      std::lock_guard<std::mutex> l(g_lock);
      Device* d = Find(o->device);
      if (d && o->collection - kFilterBase < d->desc.filters.size()) kind = d->desc.filters[o->collection - kFilterBase].kind;
    }
    std::weak_ptr<Opener> weak = o;
    FilterOpened({o->id, o->pid, o->device, kind, [weak](std::vector<uint8_t> message) {
                    auto self = weak.lock();
                    if (!self) return;
                    {
                      std::lock_guard<std::mutex> l(self->m);
                      self->queue.push_back(std::move(message));
                    }
                    SetEvent(self->queued);
                  }});
    HANDLE writer = SpawnWaitable("writer", [o] { WriterThread(o); });
    std::vector<uint8_t> buffer(kFilterMaxData + sizeof(FilterRequest));
    HANDLE readDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (;;) {
      error = PipeIo(o->pipe, false, buffer.data(), static_cast<DWORD>(buffer.size()), &done, o->stop, INFINITE, readDone);
      if (error == ERROR_MORE_DATA) continue;  // too long for a request: dropped
      if (error != 0) break;
      FilterHostWrote(o->id, std::vector<uint8_t>(buffer.begin(), buffer.begin() + done));
    }
    FilterClosed(o->id);
    CloseHandle(readDone);
    SetEvent(o->stop);
    WaitForSingleObject(writer, INFINITE);
    CloseHandle(writer);
    std::lock_guard<std::mutex> l(g_lock);
    g_openers.erase(o->id);
  } else if (registered) {
    HANDLE writer = SpawnWaitable("writer", [o] { WriterThread(o); });
    std::vector<uint8_t> buffer(4096);
    std::vector<uint8_t> message;
    HANDLE readDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    for (;;) {
      error = ReadHostWrite(o->device, o->pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &done, o->stop, readDone);
      if (error == ERROR_MORE_DATA) {  // longer than any report: read it whole, log it
        message.insert(message.end(), buffer.begin(), buffer.begin() + done);
        continue;
      }
      if (error != 0) break;
      message.insert(message.end(), buffer.begin(), buffer.begin() + done);
      HostWrote(*o, message);
      message.clear();
    }
    CloseHandle(readDone);
    SetEvent(o->stop);
    WaitForSingleObject(writer, INFINITE);
    CloseHandle(writer);
    std::lock_guard<std::mutex> l(g_lock);
    g_openers.erase(o->id);
  } else if (error == 0) {
    // The opener reads the refusal, then closes its end: wait for that (a
    // little), so that the refusal is not thrown away with the pipe.
    uint8_t ignored[16];
    PipeIo(o->pipe, false, ignored, sizeof ignored, &done, o->stop, 5000);
  }
  DisconnectNamedPipe(o->pipe);
  CloseHandle(o->pipe);
  CloseHandle(o->stop);
  CloseHandle(o->queued);
}

HANDLE CreateDevicePipe(const std::string& path, uint32_t writeBuffer) {
  const std::wstring name = DevicePipeName(g_world, path);
  return CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                          PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                          PIPE_UNLIMITED_INSTANCES, 64 * 1024, writeBuffer, 0, &g_security);
}

// Keeps one instance of a collection's pipe waiting for the next opener,
// until its stop; then it closes that instance and sets its `closed`.
void ListenerThread(std::shared_ptr<Listener> listener, std::string path, HANDLE pipe) {
  struct Closed {
    HANDLE event;
    ~Closed() { SetEvent(event); }
  } closed{listener->closed};
  while (pipe != INVALID_HANDLE_VALUE) {
    OVERLAPPED ov = {};
    ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool connected = ConnectNamedPipe(pipe, &ov) != FALSE;
    DWORD error = connected ? 0 : GetLastError();
    if (error == ERROR_PIPE_CONNECTED) {
      connected = true;
    } else if (error == ERROR_IO_PENDING) {
      HANDLE waits[2] = {ov.hEvent, listener->stop};
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
        DWORD n = 0;
        connected = GetOverlappedResult(pipe, &ov, &n, FALSE) != FALSE;
      } else {
        CancelIo(pipe);
        DWORD n = 0;
        GetOverlappedResult(pipe, &ov, &n, TRUE);
      }
    }
    CloseHandle(ov.hEvent);
    if (WaitForSingleObject(listener->stop, 0) == WAIT_OBJECT_0) {
      CloseHandle(pipe);
      return;
    }
    // As for the control pipe: the next instance first.
    HANDLE next = CreateDevicePipe(path, listener->writeBuffer);
    if (next == INVALID_HANDLE_VALUE) Log("%s: no next instance (%lu)\n", path.c_str(), GetLastError());
    if (connected) {
      auto o = std::make_shared<Opener>();
      o->device = listener->device;
      o->collection = listener->collection;
      o->pipe = pipe;
      o->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
      o->queued = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      Spawn("opener", [o] { OpenerThread(o); });
    } else {
      CloseHandle(pipe);
    }
    pipe = next;
  }
}

// ---------------------------------------------------------------------------
// Plugging and unplugging.

std::string Hex4(unsigned v) { return Fmt("%04X", v); }

// The instance ids of a device's composite USB node and its interface node.
std::string NodeInstance(const Device& d, const std::string& part) {
  const std::string vp = "VID_" + Hex4(d.desc.vendorId) + "&PID_" + Hex4(d.desc.productId);
  if (part == "usb") return "USB\\" + vp + "\\" + (d.desc.serial.empty() ? Fmt("5&%08X&0&1", d.compositeNode) : d.desc.serial);
  if (part == "interface") return "USB\\" + vp + "&MI_00\\" + Fmt("7&%08X&0&0000", d.interfaceNode);
  return d.instanceIds[std::stoul(part.substr(3))];
}

// The node a filter line names.
uint32_t FilteredNode(const Device& d, const FilterDesc& f) {
  return f.on == "usb" ? d.compositeNode : f.on == "interface" ? d.interfaceNode : d.collectionNodes[std::stoul(f.on.substr(3))];
}

// Paths, instance ids and device nodes of a device, made once at load.
void Name(Device& d) {
  uint32_t hash = 2166136261u;
  for (char c : g_world + "/" + d.desc.name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  const std::string vp = "VID_" + Hex4(d.desc.vendorId) + "&PID_" + Hex4(d.desc.productId);
  d.compositeNode = g_nextNode++;
  d.interfaceNode = g_nextNode++;
  const size_t n = d.desc.collections.size();
  for (size_t i = 0; i < n; ++i) {
    std::string id = "HID\\" + vp + "&MI_00";
    if (n > 1) id += Fmt("&COL%02u", unsigned(i + 1));
    id += Fmt("\\8&%08X&0&%04u", hash, unsigned(i));
    std::string path = "\\\\?\\" + id;
    std::replace(path.begin() + 4, path.end(), '\\', '#');
    path += "#{4d1e55b2-f16f-11cf-88cb-001111000030}";
    std::transform(path.begin(), path.end(), path.begin(), [](char c) { return char(tolower(c)); });
    d.instanceIds.push_back(id);
    d.paths.push_back(path);
    d.collectionNodes.push_back(g_nextNode++);
  }
  // A filter's raw interface: a node of its own below the filtered node,
  // whose id carries the filtered node's identity. The keyboard filter's
  // interface is the filtered node's own; the receiver driver's is a second
  // interface node of the composite device.
  for (size_t i = 0; i < d.desc.filters.size(); ++i) {
    const FilterDesc& f = d.desc.filters[i];
    std::string driver;
    uint8_t guid[16];
    FilterKind(f.kind, guid, &driver);
    std::string id = f.instance;
    uint32_t node = 0;
    if (f.kind == "tccfltr") {
      node = FilteredNode(d, f);
      if (id.empty()) id = NodeInstance(d, f.on);
    } else if (f.kind == "thidusbk") {
      node = g_nextNode++;
      if (id.empty()) id = "USB\\" + vp + "&MI_01\\" + Fmt("7&%08X&0&0001", node);
    } else {
      node = g_nextNode++;
    }
    if (id.empty()) {
      id = driver + "\\" + vp + "&REV_" + Hex4(d.desc.release);
      if (f.on != "usb") id += "&MI_00";
      if (f.on.compare(0, 3, "col") == 0 && n > 1) id += Fmt("&COL%02u", unsigned(std::stoul(f.on.substr(3)) + 1));
      id += Fmt("\\9&%08X&0&%04u", hash, unsigned(i));
    }
    std::string path = "\\\\?\\" + id;
    std::replace(path.begin() + 4, path.end(), '\\', '#');
    const GUID& g = *reinterpret_cast<const GUID*>(guid);
    path += Fmt("#{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", static_cast<unsigned long>(g.Data1), g.Data2,
                g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    std::transform(path.begin(), path.end(), path.begin(), [](char c) { return char(tolower(c)); });
    d.filterInstanceIds.push_back(id);
    d.filterPaths.push_back(path);
    d.filterNodes.push_back(node);
    d.filterNames.push_back(!f.name.empty() ? f.name : KbdControlName(f.kind, path));
  }
  FilterDescribed(d.desc.name, d.desc.vendorId, d.desc.productId, d.desc.kbd);
  LegacyDescribed(d.desc.name, d.desc.legacy);
  UsbFilterDescribed(d.desc.name, d.desc.usb);
}

// Device node states of the configuration manager (DN_ flags).
constexpr uint32_t kStarted = 0x0180600A;     // loaded, started, NT enumerator and driver, removable
constexpr uint32_t kHubStarted = 0x0180200A;  // the same, not removable

struct Node {
  uint32_t node, parent, depth;
  std::string instance;
  std::vector<std::string> hardware;
  bool present = true;
  bool listed = true;  // named by its parent's bus relations
  uint32_t status = kStarted, problem = 0;
  std::string service, upper, lower;
};

void Apply(const Device& d, const std::string& part, Node* n) {
  auto it = d.nodeStates.find(part);
  if (it == d.nodeStates.end()) return;
  const NodeState& s = it->second;
  if (s.status) n->status = *s.status;
  if (s.problem) n->problem = *s.problem;
  if (s.service) n->service = *s.service;
  if (s.upper) n->upper = *s.upper;
  if (s.lower) n->lower = *s.lower;
}

// The device nodes: the hub, then per device its composite USB node, its
// interface node and one node per collection. With `all`, also the nodes of
// devices known to the system but not plugged (not present).
std::vector<Node> Nodes(bool all = false) {
  std::vector<Node> out;
  out.push_back({kHubNode, 0, 1, kHubInstance, {"USB\\ROOT_HUB30"}, true, true, kHubStarted, 0, "USBHUB3", "", ""});
  for (auto& [name, d] : g_devices) {
    if (!d->plugged && !(all && d->known)) continue;
    const bool present = d->plugged;
    const std::string vp = "VID_" + Hex4(d->desc.vendorId) + "&PID_" + Hex4(d->desc.productId);
    const std::string rev = "&REV_" + Hex4(d->desc.release);
    Node usb{d->compositeNode, kHubNode, 2, NodeInstance(*d, "usb"), {"USB\\" + vp + rev, "USB\\" + vp}};
    usb.present = present;
    usb.listed = present || d->stale;
    usb.service = "usbccgp";
    Apply(*d, "usb", &usb);
    out.push_back(usb);
    Node mi{d->interfaceNode, d->compositeNode, 3, NodeInstance(*d, "interface"),
            {"USB\\" + vp + rev + "&MI_00", "USB\\" + vp + "&MI_00"}};
    mi.present = mi.listed = present;
    mi.service = "HidUsb";
    Apply(*d, "interface", &mi);
    out.push_back(mi);
    for (size_t i = 0; i < d->paths.size(); ++i) {
      const CollectionDesc& c = d->desc.collections[i];
      std::string col = d->paths.size() > 1 ? Fmt("&Col%02u", unsigned(i + 1)) : "";
      Node h{d->collectionNodes[i], d->interfaceNode, 4, d->instanceIds[i],
             {"HID\\" + vp + rev + "&MI_00" + col, "HID\\" + vp + "&MI_00" + col,
              Fmt("HID_DEVICE_UP:%04X_U:%04X", c.usagePage, c.usage), "HID_DEVICE"}};
      h.present = h.listed = present;
      h.service = c.usagePage == 1 && c.usage == 2 ? "mouhid" : c.usagePage == 1 && c.usage == 6 ? "kbdhid" : "";
      Apply(*d, Fmt("col%u", unsigned(i)), &h);
      out.push_back(h);
    }
    for (size_t i = 0; i < d->filterNodes.size(); ++i) {
      const FilterDesc& f = d->desc.filters[i];
      std::string driver;
      uint8_t guid[16];
      FilterKind(f.kind, guid, &driver);
      if (f.kind == "thidusbk") {
        // The receiver driver's own interface node beside the HID interface.
        Node r{d->filterNodes[i], d->compositeNode, 3, d->filterInstanceIds[i],
               {"USB\\" + vp + rev + "&MI_01", "USB\\" + vp + "&MI_01"}};
        r.present = r.listed = present;
        r.service = driver;
        out.push_back(r);
        continue;
      }
      const uint32_t filtered = FilteredNode(*d, f);
      uint32_t depth = 0;
      for (Node& parent : out)
        if (parent.node == filtered) {
          depth = parent.depth + 1;
          // The filtered node names the driver among its upper filters,
          // unless a test set them.
          const auto set = d->nodeStates.find(f.on);
          if ((set == d->nodeStates.end() || !set->second.upper) &&
              ("," + parent.upper + ",").find("," + driver + ",") == std::string::npos)
            parent.upper += (parent.upper.empty() ? "" : ",") + driver;
        }
      if (f.kind == "tccfltr") continue;  // its interface is the filtered node's own
      Node r{d->filterNodes[i], filtered, depth, d->filterInstanceIds[i], {driver + "\\RAW_PDO"}};
      r.present = r.listed = present;
      r.service = driver;
      out.push_back(r);
    }
  }
  return out;
}

std::string NodeLine(const Node& n) {
  std::string hardware;
  for (const std::string& h : n.hardware) hardware += (hardware.empty() ? "" : ",") + h;
  return Fmt("node=%u parent=%u depth=%u present=%d listed=%d status=%u problem=%u instance=", n.node, n.parent, n.depth,
             n.present ? 1 : 0, n.listed ? 1 : 0, n.status, n.problem) +
         n.instance + " hardware=" + hardware + " service=" + n.service + " upper=" + n.upper + " lower=" + n.lower;
}

void Plug(Device& d) {
  d.plugged = true;
  d.known = true;
  d.stale = false;
  for (size_t i = 0; i < d.paths.size(); ++i) {
    auto listener = std::make_shared<Listener>();
    listener->device = d.desc.name;
    listener->collection = i;
    listener->writeBuffer = d.desc.writeBuffer;
    // The first instance exists before the plug is answered.
    HANDLE pipe = CreateDevicePipe(d.paths[i], d.desc.writeBuffer);
    g_listeners.push_back(listener);
    Spawn("listener", [listener, path = d.paths[i], pipe] { ListenerThread(listener, path, pipe); });
  }
  for (size_t i = 0; i < d.filterPaths.size(); ++i) {
    auto listener = std::make_shared<Listener>();
    listener->device = d.desc.name;
    listener->collection = kFilterBase + i;
    HANDLE pipe = CreateDevicePipe(d.filterPaths[i], listener->writeBuffer);
    g_listeners.push_back(listener);
    Spawn("listener", [listener, path = d.filterPaths[i], pipe] { ListenerThread(listener, path, pipe); });
  }
  for (const Registration& r : g_registrations)
    if (!r.byHandle)
      for (const auto& [path, guid] : InterfacesOf(d))
        if (IsEqualGUID(r.guid, guid)) SendDeviceChange(r.id, r.hwnd, DBT_DEVICEARRIVAL, InterfaceBroadcast(path, guid));
}

// How a device goes: an orderly removal queries its handles first, a
// surprise one does not, and an unnoticed one is a surprise removal whose
// open handles hear nothing of it (only the class registrations do), as
// when a stack loses the handle notifications.
// A silent one tells no one at all, as a device that went while nobody
// listened.
enum class Removal { Surprise, Orderly, Unnoticed, Silent };

void Unplug(Device& d, Removal removal) {
  const bool orderly = removal == Removal::Orderly;
  d.plugged = false;
  std::vector<std::shared_ptr<Listener>> going;
  for (auto& l : g_listeners)
    if (l->device == d.desc.name) {
      SetEvent(l->stop);
      going.push_back(l);
    }
  std::erase_if(g_listeners, [&](const std::shared_ptr<Listener>& l) { return l->device == d.desc.name; });
  // The waiting instances go before the removal is answered: one a listener
  // has not closed yet still takes a connection (the system's pipes even
  // prefer an instance with a connect pending to a newer one), so an open
  // right after the device is plugged again would reach the old plug and
  // fail with "device not connected". Listeners take no lock of the world.
  const DWORD since = GetTickCount();
  for (const auto& l : going) {
    const DWORD spent = GetTickCount() - since;
    if (WaitForSingleObject(l->closed, spent < kListenerCloseWaitMs ? kListenerCloseWaitMs - spent : 0) != WAIT_OBJECT_0)
      Log("%s: the listener of collection %zu did not close its pipe within %lu ms\n", d.desc.name.c_str(),
          l->collection, GetTickCount() - since);
  }
  std::vector<std::pair<DWORD, uint64_t>> handles;
  std::vector<HANDLE> stops;
  for (auto& [id, o] : g_openers)
    if (o->device == d.desc.name) {
      handles.push_back({o->pid, o->handle});
      HANDLE stop = nullptr;
      DuplicateHandle(GetCurrentProcess(), o->stop, GetCurrentProcess(), &stop, 0, FALSE, DUPLICATE_SAME_ACCESS);
      stops.push_back(stop);
    }
  auto handleRegistrations = [&](WPARAM event) {
    for (const Registration& r : g_registrations)
      if (r.byHandle)
        for (auto& [pid, handle] : handles)
          if (r.pid == pid && r.handle == handle) SendDeviceChange(r.id, r.hwnd, event, HandleBroadcast(handle, r.id));
  };
  // The pipes go after the removal queries of an orderly removal; at once in
  // a surprise one, however long the messages of busy windows take.
  auto disconnect = [stops] {
    for (HANDLE s : stops) {
      SetEvent(s);
      CloseHandle(s);
    }
  };
  // The filters' pending requests end as the device goes; its queued packets
  // and the reports it had not sent yet go with it.
  FilterDeviceGone(d.desc.name);
  std::priority_queue<Scheduled> keep;
  for (; !g_schedule.empty(); g_schedule.pop())
    if (g_schedule.top().owner != d.desc.name) keep.push(g_schedule.top());
  g_schedule.swap(keep);
  if (orderly) {
    handleRegistrations(DBT_DEVICEQUERYREMOVE);
    Notify(disconnect);
  } else {
    disconnect();
  }
  if (removal == Removal::Silent) return;
  for (const Registration& r : g_registrations)
    if (!r.byHandle)
      for (const auto& [path, guid] : InterfacesOf(d))
        if (IsEqualGUID(r.guid, guid))
          SendDeviceChange(r.id, r.hwnd, DBT_DEVICEREMOVECOMPLETE, InterfaceBroadcast(path, guid));
  if (removal != Removal::Unnoticed) handleRegistrations(DBT_DEVICEREMOVECOMPLETE);
}

// The collection whose raw input a move of the device is: its mouse
// collection, else its first.
size_t RawCollection(const Device& d) {
  for (size_t i = 0; i < d.desc.collections.size(); ++i)
    if (d.desc.collections[i].usagePage == 1 && d.desc.collections[i].usage == 2) return i;
  return 0;
}

// The raw-input device name: the collection's path under the mouse class.
std::string RawDeviceName(const Device& d) {
  std::string path = d.paths[RawCollection(d)];
  const size_t guid = path.rfind("#{");
  if (guid != std::string::npos) path = path.substr(0, guid) + "#{378de44c-56ef-11d1-bc8c-00a0c91405dd}";
  return path;
}

// The key word restarts a receiver in its boot loader: the receiver goes
// (its paired devices with it) and its update-mode device arrives, after the
// answer to the write.
void BootSwitched(const std::string& receiver, uint32_t delay) {
  Spawn("boot-switch", [receiver, delay] {
    Sleep(delay + 20);
    std::lock_guard<std::mutex> l(g_lock);
    Device* r = Find(receiver);
    Device* boot = r ? Find(r->desc.boot.device) : nullptr;
    if (!r || !boot || !r->plugged) return;
    Unplug(*r, Removal::Surprise);
    boot->bootOf = receiver;
    if (!boot->plugged) Plug(*boot);
  });
}

// Under g_lock: a paired device's link drops `after` ms from now (a
// connection notice out of range) and returns `awayMs` later, unless it was
// unpaired meanwhile.
void LinkDropped(const std::string& receiver, const std::string& device, uint32_t after, uint32_t awayMs) {
  Device* r = Find(receiver);
  Device* d = Find(device);
  if (!r || !d) return;
  d->inRange = false;
  if (r->plugged)
    if (auto n = ConnectNotification(*r, *d)) {
      n->delayMs = after;
      Schedule(*r, *n);
    }
  Spawn("link-return", [receiver, device, wait = after + awayMs] {
    Sleep(wait);
    std::lock_guard<std::mutex> l(g_lock);
    Device* r = Find(receiver);
    Device* d = Find(device);
    if (!r || !d || d->receiver != receiver || d->inRange) return;
    d->inRange = true;
    if (r->plugged)
      if (auto n = ConnectNotification(*r, *d)) Schedule(*r, *n);
  });
}

// Under g_lock: the cut a boot loader's line write asked for, before any
// answer: the process named is ended, or the boot loader is unplugged (as a
// user pulls it out; it stays a boot loader when plugged again).
void BootCut(Device& boot) {
  const int cut = boot.bootCut;
  boot.bootCut = 0;
  if (cut == Device::kBootKill) {
    if (HANDLE p = OpenProcess(PROCESS_TERMINATE, FALSE, boot.bootCutPid)) {
      TerminateProcess(p, 1);
      CloseHandle(p);
    }
    return;
  }
  UnplugLater(boot.desc.name);
}

// Under g_lock: the device is pulled out (a surprise removal) once the
// request that asked for it has returned, so that it reads no more writes
// of the host meanwhile.
void UnplugLater(const std::string& device) {
  if (Device* d = Find(device)) d->cutting = true;
  Spawn("cut", [device] {
    std::lock_guard<std::mutex> l(g_lock);
    Device* d = Find(device);
    if (!d) return;
    d->cutting = false;
    if (d->plugged) Unplug(*d, Removal::Surprise);
  });
}

// A restart of a boot loader whose flash holds a reset vector (and, for the
// second kind, whose checksum passed) brings its receiver back, edited with
// the line `bootnext` named; else it stays the boot loader.
void BootRestarted(const std::string& bootDevice, uint32_t delay) {
  Device* boot = Find(bootDevice);
  if (!boot || boot->bootOf.empty() || boot->flash.empty() || boot->flash[0] == 0xFF) return;
  if (boot->desc.boot.kind == 2 && !boot->checksumPassed) return;
  Spawn("boot-restart", [bootDevice, delay] {
    Sleep(delay + 20);
    std::lock_guard<std::mutex> l(g_lock);
    Device* b = Find(bootDevice);
    Device* r = b ? Find(b->bootOf) : nullptr;
    if (!b || !r || !b->plugged || r->plugged) return;
    Unplug(*b, Removal::Surprise);
    b->bootOf.clear();
    if (!r->bootNext.empty()) {
      std::string text, why;
      auto dev = std::make_unique<Device>();
      if (EditDescription(r->desc.text, r->bootNext, false, &text) && ParseDescription(text, &dev->desc, &why)) {
        Name(*dev);
        const std::string name = r->desc.name;
        g_devices[name] = std::move(dev);
        r = Find(name);
      }
    }
    Plug(*r);
  });
}

// ---------------------------------------------------------------------------
// Control requests.

struct Reply {
  std::vector<std::string> lines;
  std::string status = "ok";
};
Reply Error(const std::string& why) { return {{}, "error " + why}; }

bool Byte(const std::string& text, unsigned long long max, unsigned long long* v) {
  return ParseNumber(text, v) && *v <= max;
}

std::string KindName(Kind k) {
  switch (k) {
    case Kind::Mouse: return "mouse";
    case Kind::Keyboard: return "keyboard";
    case Kind::Receiver: return "receiver";
    default: return "other";
  }
}

// Sends a report of `d` on the collection that carries it.
Reply SendReport(Device& d, std::vector<uint8_t> bytes, int collection) {
  Device* owner = OwnerOf(d);
  if (!owner || !Live(d)) return Error("not-plugged " + d.desc.name);
  if (bytes.empty()) return Error("empty-report");
  if (collection < 0) {
    for (size_t i = 0; i < owner->desc.collections.size() && collection < 0; ++i)
      if (owner->desc.collections[i].reportId == bytes[0]) collection = static_cast<int>(i);
    if (collection < 0) return Error("no-collection-with-report-id " + Fmt("0x%02x", bytes[0]));
  }
  if (static_cast<size_t>(collection) >= owner->desc.collections.size()) return Error("no-collection");
  const CollectionDesc& c = owner->desc.collections[collection];
  if (bytes.size() > c.inLength) return Error(Fmt("too-long %u>%u", unsigned(bytes.size()), c.inLength));
  bytes.resize(c.inLength);
  Schedule(*owner, {static_cast<size_t>(collection), 0, bytes});
  return {};
}

Reply SendNotification(Device& d, uint8_t sub, uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3 = 0) {
  Device* owner = OwnerOf(d);
  if (!owner || !Live(d)) return Error("not-plugged " + d.desc.name);
  auto n = Notification(*owner, d, sub, p0, p1, p2, p3);
  if (!n) return Error("no-short-collection");
  Schedule(*owner, *n);
  return {};
}

// An audio device's jacks: `jacks <device> [headset=in|out] [mic=in|out]
// [index=<n>]` changes bits 0 (headset) and 1 (microphone) of byte 1 of its
// register 0x08 and sends one notification 0x08 with the register's bytes,
// at the device's index or the one given (a declared child's).
Reply Jacks(const std::vector<std::string>& w) {
  Device* d = w.size() >= 2 ? Find(w[1]) : nullptr;
  if (!d) return Error("unknown-device");
  auto reg = d->desc.registers.find(0x08);
  if (reg == d->desc.registers.end() || reg->second.size() != 3) return Error("no-register-0x08");
  std::vector<uint8_t> value = reg->second;
  uint8_t index = d->receiver.empty() ? d->desc.index : d->slot;
  unsigned long long n = 0;
  for (size_t i = 2; i < w.size(); ++i) {
    const size_t eq = w[i].find('=');
    const std::string key = w[i].substr(0, eq), v = eq == std::string::npos ? "" : w[i].substr(eq + 1);
    const uint8_t bit = key == "headset" ? 0x01 : key == "mic" ? 0x02 : 0;
    if (bit && (v == "in" || v == "out")) {
      value[1] = static_cast<uint8_t>(v == "in" ? value[1] | bit : value[1] & ~bit);
    } else if (key == "index" && Byte(v, 0xFF, &n)) {
      index = static_cast<uint8_t>(n);
    } else {
      return Error("usage: jacks <device> [headset=in|out] [mic=in|out] [index=<n>]");
    }
  }
  Device* owner = OwnerOf(*d);
  if (!owner || !Live(*d)) return Error("not-plugged " + d->desc.name);
  auto report = Notification(*owner, *d, 0x08, value[0], value[1], value[2], 0);
  if (!report) return Error("no-short-collection");
  report->bytes[1] = index;
  reg->second = value;
  Schedule(*owner, *report);
  return {};
}

// An event report of a 2.0 feature, software id 0.
Reply SendFeatureEvent(Device& d, const FeatureDesc& f, uint8_t event, const std::vector<uint8_t>& payload) {
  Device* owner = OwnerOf(d);
  if (!owner || !Live(d)) return Error("not-plugged " + d.desc.name);
  auto report = FeatureEvent(*owner, d, f, event, payload);
  if (!report) return Error("no-collection");
  Schedule(*owner, *report);
  return {};
}

// The notification requests of SimNotify.h on a plugged (or paired) device.
Reply SendNotificationRequest(const std::vector<std::string>& w) {
  Device* d = w.size() > 1 ? Find(w[1]) : nullptr;
  if (!d) return Error("unknown-device");
  Device* owner = OwnerOf(*d);
  if (!owner || !Live(*d)) return Error("not-plugged " + d->desc.name);
  std::vector<Outgoing> out;
  const std::string why = NotifyRequest(w, *owner, *d, &out);
  if (!why.empty()) return Error(why);
  for (const Outgoing& o : out) Schedule(*owner, o);
  return {};
}

std::atomic<bool> g_quit{false};

constexpr char kFaultUsage[] =
    "usage: fault <device> <n> busy|silence|deny|error <code>|late <ms>|early [alone] [reg=<address>]";

// The world as the receiver commands of SimReceiver.cpp reach it.
WorldAccess Access() {
  return {Find, [](const Device& owner, const Outgoing& o) { Schedule(owner, o); }, [] {
            std::vector<Device*> all;
            for (auto& [name, d] : g_devices) all.push_back(d.get());
            return all;
          }};
}

// A device installation in progress (`installing`): the port's wait for
// pending installations blocks until it ends, within its time-out.
std::mutex g_installLock;
std::condition_variable g_installChanged;
bool g_installing = false;

using FilterKinds = std::function<bool(const std::string&, std::vector<std::string>*)>;
Reply Handle(const std::string& line);

// Keys by their HID usages into the desktop by SendInput, pressed in order or
// let go in reverse; the scan codes are the onboard translator's. How many
// went in, or -1 with the usage the table lacks.
int SendUsages(std::vector<int> usages, bool down, int* unknown) {
  std::vector<INPUT> inputs;
  for (int usage : usages) {
    unsigned char scan = 0, flag = 0;
    if (!profilevault::ScanFromUsage(usage, &scan, &flag)) {
      *unknown = usage;
      return -1;
    }
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wScan = scan;
    in.ki.wVk = static_cast<WORD>(MapVirtualKeyW(flag & 2 ? 0xE000u | scan : scan, MAPVK_VSC_TO_VK_EX));
    in.ki.dwFlags = (flag & 2 ? KEYEVENTF_EXTENDEDKEY : 0) | (down ? 0 : KEYEVENTF_KEYUP);
    inputs.push_back(in);
  }
  if (!down) std::reverse(inputs.begin(), inputs.end());
  return inputs.empty() ? 0 : static_cast<int>(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)));
}

std::vector<int> ModifierUsages(uint8_t mask) {
  std::vector<int> usages;
  for (int bit = 0; bit < 8; ++bit)
    if (mask & (1 << bit)) usages.push_back(224 + bit);
  return usages;
}

// Plain buttons of a 16-bit mask as the filter driver's usage presses.
std::string PressButtons(const std::string& device, unsigned mask, bool down, const FilterKinds& kinds,
                         std::vector<std::string>* lines) {
  for (unsigned b = 0; b < 16; ++b) {
    if (!(mask & (1u << b))) continue;
    const auto why = FilterCommand({"usage", device, "hid-mouse", "9", std::to_string(b + 1), down ? "1" : "0"}, kinds, lines);
    if (!why) return "no-filter";
    if (!why->empty()) return *why;
  }
  return {};
}

// A macro the mouse plays from its memory while its button is held: the
// player's thread waits on the release where the code asks for it.
struct MacroPlay {
  std::mutex m;
  std::condition_variable changed;
  bool held = true;
  bool ended = false;
  std::vector<std::string> lines;  // what it did, and why it stopped
};
std::mutex g_macroLock;
std::map<std::string, std::shared_ptr<MacroPlay>> g_macroPlays;  // by "<device> <button>"

// The bytecode from (sector, word) over a copy of the memory, timed by the
// world's clock, on a thread of its own that takes the world's lock for each
// thing it does: keys, modifiers, delays, mouse buttons, wheel steps, jumps,
// waits for the release and repeats while held; movements and consumer keys
// end it as unsupported.
void PlayMacro(std::string device, std::vector<std::vector<uint8_t>> sectors, unsigned sector, unsigned word,
               std::shared_ptr<MacroPlay> play, FilterKinds kinds) {
  auto note = [&](const std::string& line) {
    std::lock_guard<std::mutex> l(play->m);
    play->lines.push_back(line);
  };
  auto held = [&] {
    std::lock_guard<std::mutex> l(play->m);
    return play->held;
  };
  // Waits up to ms (forever for -1) for the release; whether it came.
  auto released = [&](long long ms) {
    std::unique_lock<std::mutex> l(play->m);
    auto gone = [&] { return !play->held; };
    if (ms < 0) {
      play->changed.wait(l, gone);
      return true;
    }
    return play->changed.wait_for(l, std::chrono::milliseconds(ms), gone);
  };
  const unsigned startSector = sector, startOffset = 2 * word;
  unsigned at = startOffset;
  auto byte = [&](unsigned offset) -> int {
    if (sector >= sectors.size() || offset >= sectors[sector].size()) return -1;
    return sectors[sector][offset];
  };
  std::string why;
  for (unsigned steps = 0; why.empty(); ++steps) {
    if (steps > 100000) {
      why = "too-long";
      break;
    }
    const int op = byte(at);
    if (op < 0) {
      why = Fmt("outside sector=%u offset=%u", sector, at);
      break;
    }
    const unsigned length = op < 0x20 ? 1 : op < 0x40 ? 2 : op < 0x60 ? 3 : op < 0x80 ? 5 : 1;
    uint8_t a[4] = {};
    for (unsigned i = 1; i < length; ++i) {
      const int v = byte(at + i);
      if (v < 0) {
        why = "cut-instruction";
        break;
      }
      a[i - 1] = static_cast<uint8_t>(v);
    }
    if (!why.empty()) break;
    unsigned next = at + length;
    int unknown = 0;
    auto keys = [&](std::vector<int> usages, bool down) {
      if (SendUsages(std::move(usages), down, &unknown) < 0) why = Fmt("unknown-usage %d", unknown);
    };
    auto jump = [&](uint8_t toSector, uint8_t toWord) {
      sector = toSector;
      next = 2u * toWord;
    };
    if (op == 0xFF) {
      why = "end";
    } else if (op == 0x00) {
    } else if (op == 0x01) {
      released(-1);
    } else if (op == 0x02 || op == 0x03) {
      if (held()) {
        sector = startSector;
        next = startOffset;
      }
    } else if (op == 0x20 || op == 0x21) {
      keys({a[0]}, op == 0x20);
    } else if (op == 0x22 || op == 0x23) {
      keys(ModifierUsages(a[0]), op == 0x22);
    } else if (op == 0x24) {
      const Reply r = Handle(Fmt("wheel %s %d", device.c_str(), a[0] == 0xFF ? -1 : 1));
      if (r.status != "ok") why = "wheel " + r.status;
    } else if (op == 0x40 || op == 0x41) {
      std::vector<std::string> lines;
      std::lock_guard<std::mutex> world(g_lock);  // as a request's press has it
      why = PressButtons(device, a[0] | a[1] << 8, op == 0x40, kinds, &lines);
    } else if (op == 0x43) {
      Sleep(static_cast<DWORD>(a[0] << 8 | a[1]));
    } else if (op == 0x44) {
      jump(a[0], a[1]);
    } else if (op == 0x45) {
      if (held()) jump(a[0], a[1]);
    } else if (op == 0x61) {
      if (released(a[0] << 8 | a[1])) jump(a[2], a[3]);
    } else if (op >= 0x80) {
      const unsigned n = static_cast<unsigned>(op);
      Sleep(n <= 0x9F ? 4 * (n - 0x7F) : n <= 0xBF ? 128 + 8 * (n - 0x9F) : n <= 0xDF ? 384 + 16 * (n - 0xBF)
                                                                           : 896 + 32 * (n - 0xDF));
    } else {
      why = Fmt("unsupported-op %02X", op);
    }
    at = next;
  }
  note("macro ended=" + why);
  std::lock_guard<std::mutex> l(play->m);
  play->ended = true;
  play->changed.notify_all();
}

// `memory <device> press <button> <1|0>`: the mouse plays the button's entry
// of the running profile's header by itself. A plain button is the filter
// driver's usage press (as `usage` makes it); a key with its modifiers goes
// into the desktop by SendInput (the modifiers first down and last up); a
// macro address or a built-in macro of sector 1 plays its bytecode from the
// press on (`macro <device> <button>` tells how it went); an entry of nothing
// does nothing.
Reply MemoryPress(const std::vector<std::string>& w, const FilterKinds& kinds) {
  const Device* d = Find(w[1]);
  if (!d) return Error("unknown-device");
  unsigned long long button = 0, value = 0;
  if (w.size() != 5 || !Byte(w[3], 16, &button) || button == 0 || !Byte(w[4], 1, &value))
    return Error("usage: memory <device> press <button> <1|0>");
  uint8_t e[3] = {};
  if (!MemoryButtonEntry(*d, static_cast<unsigned>(button), e)) return Error("no-entry");
  Reply r;
  if (e[0] == 0x81) {
    const unsigned mask = e[1] | e[2] << 8;
    r.lines.push_back(Fmt("press played=button mask=%04X", mask));
    const std::string why = PressButtons(w[1], mask, value != 0, kinds, &r.lines);
    if (!why.empty()) return Error(why);
    return r;
  }
  if (e[0] == 0x8F) {
    r.lines.push_back("press played=nothing");
    return r;
  }
  if (e[0] <= 0x7F) {
    const std::string key = w[1] + " " + w[3];
    std::lock_guard<std::mutex> l(g_macroLock);
    std::shared_ptr<MacroPlay>& play = g_macroPlays[key];
    if (!value) {
      if (play) {
        std::lock_guard<std::mutex> pl(play->m);
        play->held = false;
        play->changed.notify_all();
      }
      r.lines.push_back("press released=macro");
      return r;
    }
    std::vector<std::vector<uint8_t>> sectors;
    if (!MemorySectors(*d, &sectors)) return Error("no-memory");
    const unsigned sector = e[0] == 0x7F ? 1 : e[0], word = e[1];
    if (play) {
      std::lock_guard<std::mutex> pl(play->m);
      play->held = false;
      play->changed.notify_all();
    }
    play = std::make_shared<MacroPlay>();
    Spawn("macro", [device = w[1], sectors = std::move(sectors), sector, word, p = play, kinds]() mutable {
      PlayMacro(device, std::move(sectors), sector, word, p, kinds);
    });
    r.lines.push_back(Fmt("press played=macro sector=%u word=%u", sector, word));
    return r;
  }
  if (e[0] != 0x82) return Error(Fmt("unsupported-entry %02X", e[0]));
  std::vector<int> usages = ModifierUsages(e[1]);
  if (e[2]) usages.push_back(e[2]);
  int unknown = 0;
  const int sent = SendUsages(usages, value != 0, &unknown);
  if (sent < 0) return Error(Fmt("unknown-usage %d", unknown));
  r.lines.push_back(Fmt("press played=key modifiers=%02X usage=%02X sent=%d", e[1], e[2], sent));
  return r;
}

// `macro <device> <button> [wait <ms>]`: how the button's last macro went:
// `macro playing` or its lines (`macro ended=end` after its end byte); with
// a wait, answers once it has ended (or the time has passed).
Reply MacroState(const std::vector<std::string>& w) {
  unsigned long long ms = 0;
  if (w.size() != 3 && !(w.size() == 5 && w[3] == "wait" && ParseNumber(w[4], &ms)))
    return Error("usage: macro <device> <button> [wait <ms>]");
  std::shared_ptr<MacroPlay> play;
  {
    std::lock_guard<std::mutex> l(g_macroLock);
    const auto it = g_macroPlays.find(w[1] + " " + w[2]);
    if (it != g_macroPlays.end()) play = it->second;
  }
  if (!play) return Error("no-macro");
  std::unique_lock<std::mutex> l(play->m);
  if (w.size() == 5) play->changed.wait_for(l, std::chrono::milliseconds(ms), [&] { return play->ended; });
  Reply r;
  if (!play->ended) r.lines.push_back("macro playing");
  r.lines.insert(r.lines.end(), play->lines.begin(), play->lines.end());
  return r;
}

Reply Handle(const std::string& line) {
  const std::vector<std::string> w = Words(line);
  if (w.empty()) return Error("empty-request");
  const std::string& verb = w[0];
  if (verb == "installwait") {
    unsigned long long ms = 0;
    if (w.size() != 2 || !ParseNumber(w[1], &ms)) return Error("usage: installwait <ms>");
    std::unique_lock<std::mutex> l(g_installLock);
    return g_installChanged.wait_for(l, std::chrono::milliseconds(ms), [] { return !g_installing; }) ? Reply{}
                                                                                                    : Error("installing");
  }
  if (verb == "broadcastwait") {
    // Answers once every device-change broadcast sent before it was handled
    // (they go out one after the other, in order).
    unsigned long long ms = 0;
    if (w.size() != 2 || !ParseNumber(w[1], &ms)) return Error("usage: broadcastwait <ms>");
    auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    auto sent = std::make_shared<bool>(false);
    Notify([done, sent] {
      std::lock_guard<std::mutex> l(done->first);
      *sent = true;
      done->second.notify_one();
    });
    std::unique_lock<std::mutex> l(done->first);
    return done->second.wait_for(l, std::chrono::milliseconds(ms), [&] { return *sent; }) ? Reply{}
                                                                                          : Error("broadcasting");
  }
  if (verb == "installing") {
    if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return Error("usage: installing on|off");
    {
      std::lock_guard<std::mutex> l(g_installLock);
      g_installing = w[1] == "on";
    }
    g_installChanged.notify_all();
    return {};
  }
  // It may wait for a macro, which takes the world's lock for what it does.
  if (verb == "macro") return MacroState(w);
  std::lock_guard<std::mutex> l(g_lock);
  if (auto r = ReceiverCommand(w, Access())) return r->empty() ? Reply{} : Error(*r);
  if (auto r = RecoveryCommand(w, Access())) return r->empty() ? Reply{} : Error(*r);
  auto device = [&](size_t i, Device** d) -> bool { return i < w.size() && (*d = Find(w[i])) != nullptr; };
  Device* d = nullptr;
  unsigned long long a = 0, b = 0;

  if (auto held = HoldRequest(w, [](const std::string& n) { return Find(n) != nullptr; })) return {{}, *held};
  if (verb == "load") {
    if (w.size() != 2) return Error("usage: load <description file>");
    std::ifstream file(w[1], std::ios::binary);
    if (!file) return Error("cannot-read " + w[1]);
    std::stringstream text;
    text << file.rdbuf();
    auto dev = std::make_unique<Device>();
    std::string why;
    if (!ParseDescription(text.str(), &dev->desc, &why)) return Error("bad-description " + why);
    if (Device* old = Find(dev->desc.name)) {
      if (old->plugged || !old->receiver.empty()) return Error("in-use " + dev->desc.name);
    }
    Name(*dev);
    const std::string name = dev->desc.name;
    g_devices[name] = std::move(dev);
    MemoryForget(name);
    LiteForget(name);
    FilterDropPackets(name);
    return {{}, "ok name=" + name};
  }
  if (verb == "plug") {
    if (!device(1, &d) || w.size() != 2) return Error("unknown-device");
    if (d->plugged || !d->receiver.empty()) return Error("already-plugged " + d->desc.name);
    Plug(*d);
    return {};
  }
  if (verb == "unplug") {
    if (!device(1, &d) || w.size() > 3) return Error("unknown-device");
    Removal removal = Removal::Surprise;
    if (w.size() == 3 && w[2] == "orderly")
      removal = Removal::Orderly;
    else if (w.size() == 3 && w[2] == "unnoticed")
      removal = Removal::Unnoticed;
    else if (w.size() == 3 && w[2] == "silent")
      removal = Removal::Silent;
    else if (w.size() == 3 && w[2] != "surprise")
      return Error("usage: unplug <device> [orderly|surprise|unnoticed|silent]");
    if (!d->plugged) return Error("not-plugged " + d->desc.name);
    Unplug(*d, removal);
    return {};
  }
  if (verb == "renotify") {
    // A filter interface's class notification once more, its path
    // upper-cased if asked.
    if (!device(1, &d) || w.size() < 4 || w.size() > 5 || (w[3] != "arrival" && w[3] != "removal") ||
        (w.size() == 5 && w[4] != "upper"))
      return Error("usage: renotify <device> <kind> arrival|removal [upper]");
    auto f = std::find_if(d->desc.filters.begin(), d->desc.filters.end(), [&](const FilterDesc& x) { return x.kind == w[2]; });
    if (f == d->desc.filters.end()) return Error("no-such-filter");
    std::string path = d->filterPaths[static_cast<size_t>(f - d->desc.filters.begin())];
    if (w.size() == 5) std::transform(path.begin(), path.end(), path.begin(), [](char c) { return char(toupper(c)); });
    const GUID guid = FilterGuid(*f);
    for (const Registration& r : g_registrations)
      if (!r.byHandle && IsEqualGUID(r.guid, guid))
        SendDeviceChange(r.id, r.hwnd, w[3] == "arrival" ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                         InterfaceBroadcast(path, guid));
    return {};
  }
  if (verb == "queryremove") {
    // The removal query to the handle registrations of the device's opens;
    // with `fail`, the query's failure after it. The device stays.
    if (!device(1, &d) || w.size() > 3 || (w.size() == 3 && w[2] != "fail"))
      return Error("usage: queryremove <device> [fail]");
    for (auto& [id, o] : g_openers)
      if (o->device == d->desc.name)
        for (const Registration& r : g_registrations)
          if (r.byHandle && r.pid == o->pid && r.handle == o->handle) {
            SendDeviceChange(r.id, r.hwnd, DBT_DEVICEQUERYREMOVE, HandleBroadcast(o->handle, r.id));
            if (w.size() == 3) SendDeviceChange(r.id, r.hwnd, DBT_DEVICEQUERYREMOVEFAILED, HandleBroadcast(o->handle, r.id));
          }
    return {};
  }
  if (verb == "send") {
    if (!device(1, &d)) return Error("unknown-device");
    std::vector<uint8_t> bytes;
    int collection = -1;
    std::string hex;
    for (size_t i = 2; i < w.size(); ++i) {
      if (w[i].rfind("col=", 0) == 0) {
        if (!Byte(w[i].substr(4), 5, &a)) return Error("bad-collection");
        collection = static_cast<int>(a);
      } else
        hex += w[i];
    }
    if (!ParseHex(hex, &bytes)) return Error("bad-hex");
    return SendReport(*d, bytes, collection);
  }
  if (verb == "display") {
    std::vector<Outgoing> reports;
    std::string why;
    if (!device(1, &d)) return Error("unknown-device");
    if (!DisplayReports(*d, w, &reports, &why)) return Error(why);
    for (const Outgoing& r : reports)
      if (Reply sent = SendReport(*d, r.bytes, static_cast<int>(r.collection)); sent.status != "ok") return sent;
    return {};
  }
  if (verb == "pair" || verb == "unpair" || verb == "range") {
    Device* r = nullptr;
    if (verb == "range") {
      if (!device(1, &d) || d->receiver.empty() || w.size() != 3 || (w[2] != "in" && w[2] != "out"))
        return Error("usage: range <paired device> in|out");
      r = Find(d->receiver);
      d->inRange = w[2] == "in";
      if (!r || !r->plugged) return {};
      auto n = ConnectNotification(*r, *d);
      if (n) Schedule(*r, *n);
      return {};
    }
    if (!device(1, &r) || r->desc.kind != Kind::Receiver) return Error("unknown-receiver");
    if (w.size() < 3 || !Byte(w[2], 15, &a) || a == 0 || a > r->desc.slots) return Error("bad-slot");
    const uint8_t slot = static_cast<uint8_t>(a);
    Device* held = nullptr;
    for (auto& [name, x] : g_devices)
      if (x->receiver == r->desc.name && x->slot == slot) held = x.get();
    if (verb == "pair") {
      if (!device(3, &d) || w.size() != 4) return Error("unknown-device");
      if (held) return Error("slot-taken");
      if (d->plugged || !d->receiver.empty() || d == r) return Error("in-use " + d->desc.name);
      d->receiver = r->desc.name;
      d->slot = slot;
      d->inRange = true;
      if (r->plugged)
        if (auto n = ConnectNotification(*r, *d)) Schedule(*r, *n);
      // A pairing closes an open lock, with the codes set.
      if (auto closed = LockClosedByPairing(*r))
        if (r->plugged) Schedule(*r, *closed);
      return {};
    }
    if (!UnpairSlot(*r, slot, 0)) return Error("slot-empty");
    return {};
  }
  if (verb == "bootnext") {
    if (!device(1, &d) || w.size() < 3) return Error("usage: bootnext <receiver> <description line>");
    d->bootNext = Rest(line, 2);
    return {};
  }
  if (verb == "flash" || verb == "bootfault" || verb == "bootcheck" || verb == "bootmemory") {
    Reply r;
    device(1, &d);
    if (const auto why = BootControl(w, d, &r.lines); why && !why->empty()) return Error(*why);
    return r;
  }
  if (verb == "lite") {
    Reply r;
    device(1, &d);
    if (const auto why = LiteControl(w, d, &r.lines); why && !why->empty()) return Error(*why);
    return r;
  }
  if (verb == "lockcodes" || verb == "modechange") {
    std::vector<Outgoing> out;
    device(1, &d);
    if (const auto why = ReceiverControl(w, d, &out); why && !why->empty()) return Error(*why);
    for (const Outgoing& o : out)
      if (d->plugged) Schedule(*d, o);
    return {};
  }
  if (verb == "arrival") {
    if (!device(1, &d) || w.size() != 3 || (w[2] != "keyboard-first" && w[2] != "display-first"))
      return Error("usage: arrival <device> keyboard-first|display-first");
    d->desc.displayFirst = w[2] == "display-first";
    return {};
  }
  if (verb == "delay") {
    if (!device(1, &d) || w.size() != 3 || !Byte(w[2], 600000, &a)) return Error("usage: delay <device> <ms>");
    d->desc.delayMs = static_cast<uint32_t>(a);
    return {};
  }
  if (verb == "fault") {
    if (!device(1, &d)) return Error("unknown-device");
    Fault f;
    std::vector<std::string> fw = w;
    if (fw.size() > 4 && fw.back().rfind("reg=", 0) == 0) {
      if (!Byte(fw.back().substr(4), 0xFF, &b)) return Error(kFaultUsage);
      f.reg = static_cast<int>(b);
      fw.pop_back();
    }
    if (fw.size() < 4 || !Byte(fw[2], 100000, &a) || a == 0) return Error(kFaultUsage);
    if (fw[3] == "busy" && fw.size() == 4)
      f.type = Fault::Busy;
    else if (fw[3] == "silence" && fw.size() == 4)
      f.type = Fault::Silence;
    else if (fw[3] == "deny" && fw.size() == 4) {
      d->denyOpens += static_cast<uint32_t>(a);
      return {};
    } else if (fw[3] == "error" && fw.size() == 5 && Byte(fw[4], 0xFF, &b)) {
      f.type = Fault::Error;
      f.code = static_cast<uint8_t>(b);
    } else if (fw[3] == "late" && fw.size() == 5 && Byte(fw[4], 600000, &b)) {
      f.type = Fault::Late;
      f.lateMs = static_cast<uint32_t>(b);
    } else if (fw[3] == "early" && (fw.size() == 4 || (fw.size() == 5 && fw[4] == "alone"))) {
      f.type = Fault::Early;
      f.alone = fw.size() == 5;
    } else
      return Error(kFaultUsage);
    for (unsigned long long i = 0; i < a; ++i) d->faults.push_back(f);
    return {};
  }
  if (verb == "set") {
    std::vector<uint8_t> bytes;
    if (!device(1, &d)) return Error("unknown-device");
    std::string hex;
    for (size_t i = 3; i < w.size(); ++i) hex += w[i];
    if (w.size() < 4 || !Byte(w[2], 0xFF, &a) || !ParseHex(hex, &bytes)) return Error("usage: set <device> <address> <hex>");
    if (auto bank = d->desc.instanced.find(static_cast<uint8_t>(a)); bank != d->desc.instanced.end()) {
      if (bytes.size() != 3) return Error("bad-size");
      bank->second[bytes[0] & 0x0F] = bytes;
      return {};
    }
    auto reg = d->desc.registers.find(static_cast<uint8_t>(a));
    if (reg != d->desc.registers.end() && bytes.size() != reg->second.size()) return Error("bad-size");
    if (reg == d->desc.registers.end() && bytes.size() != 3 && bytes.size() != 16) return Error("bad-size");
    d->desc.registers[static_cast<uint8_t>(a)] = bytes;
    return {};
  }
  if (verb == "readback") {
    if (!device(1, &d) || w.size() < 4 || !Byte(w[2], 0xFF, &a)) return Error("usage: readback <device> <address> <hex>|off");
    const uint8_t address = static_cast<uint8_t>(a);
    if (w.size() == 4 && w[3] == "off") {
      d->readBack.erase(address);
      return {};
    }
    std::string hex;
    for (size_t i = 3; i < w.size(); ++i) hex += w[i];
    std::vector<uint8_t> bytes;
    if (!ParseHex(hex, &bytes)) return Error("usage: readback <device> <address> <hex>|off");
    auto reg = d->desc.registers.find(address);
    const size_t size = d->desc.instanced.count(address) ? 3 : reg != d->desc.registers.end() ? reg->second.size() : 0;
    if (size == 0) return Error("unknown-register");
    if (bytes.size() != size) return Error("bad-size");
    d->readBack[address] = bytes;
    return {};
  }
  if (verb == "notification" || verb == "radio") return SendNotificationRequest(w);
  if (verb == "eeprom") {
    if (!device(1, &d)) return Error("unknown-device");
    const std::string why = EepromRequest(w, *d);
    return why.empty() ? Reply{} : Error(why);
  }
  if (verb == "wheel") {
    long long v = 0, h = 0;
    if (!device(1, &d) || w.size() < 3 || w.size() > 4) return Error("usage: wheel <device> <vertical> [horizontal]");
    v = strtoll(w[2].c_str(), nullptr, 0);
    if (w.size() == 4) h = strtoll(w[3].c_str(), nullptr, 0);
    if (v < -128 || v > 127 || h < -128 || h > 127) return Error("out-of-range");
    ++d->activity;
    return SendNotification(*d, 0x05, static_cast<uint8_t>(v), static_cast<uint8_t>(h), 0);
  }
  if (verb == "wheelrun") {
    // wheelrun <device> <count> <per second>: a wheel spun at an even pace,
    // report i sent i/rate seconds after the request with the horizontal
    // step (i % 100) + 1, so that a reader can tell losses and order.
    if (!device(1, &d) || w.size() != 4 || !Byte(w[2], 1000000, &a) || !Byte(w[3], 1000, &b) || b == 0)
      return Error("usage: wheelrun <device> <count> <per second, at most 1000>");
    Device* owner = OwnerOf(*d);
    if (!owner || !Live(*d)) return Error("not-plugged " + d->desc.name);
    ++d->activity;
    for (unsigned long long i = 0; i < a; ++i) {
      auto n = Notification(*owner, *d, 0x05, 0, static_cast<uint8_t>(i % 100 + 1), 0);
      if (!n) return Error("no-short-collection");
      n->delayMs = static_cast<uint32_t>(i * 1000 / b);
      Schedule(*owner, *n);
    }
    return {};
  }
  if (verb == "button") {
    if (!device(1, &d) || w.size() != 3 || !Byte(w[2], 0xFFFF, &a)) return Error("usage: button <device> <mask>");
    ++d->activity;
    return SendNotification(*d, 0x06, static_cast<uint8_t>(a), static_cast<uint8_t>(a >> 8), 0);
  }
  if (verb == "battery") {
    if (!device(1, &d) || w.size() < 3 || w.size() > 4 || !Byte(w[2], 100, &a) || (w.size() == 4 && !Byte(w[3], 0xFF, &b)))
      return Error("usage: battery <device> <percent> [status]");
    d->battery = static_cast<uint8_t>(a);
    d->batteryStatus = static_cast<uint8_t>(b);
    if (d->desc.protocol2) {
      const FeatureDesc* f = FeatureWithId(*d, 0x1000);
      if (!f) return Error("no-battery-feature");
      return SendFeatureEvent(*d, *f, 0, {d->battery, 0, d->batteryStatus});
    }
    return SendNotification(*d, 0x07, d->battery, static_cast<uint8_t>(b), 0);
  }
  if (verb == "event" || verb == "controls") {
    // event <device> <feature id> [event=<n>] <hex> | controls <device> [<control id>...]
    constexpr char usage[] = "usage: event <device> <feature id> [event=<n>] <hex> | controls <device> [<id>]...";
    if (!device(1, &d)) return Error("unknown-device");
    unsigned long long event = 0;
    std::vector<uint8_t> payload;
    uint16_t id = 0x1B00;
    if (verb == "event") {
      if (w.size() < 3 || !Byte(w[2], 0xFFFF, &a)) return Error(usage);
      id = static_cast<uint16_t>(a);
      std::string hex;
      for (size_t i = 3; i < w.size(); ++i) {
        if (w[i].rfind("event=", 0) == 0) {
          if (!Byte(w[i].substr(6), 15, &event)) return Error(usage);
        } else {
          hex += w[i];
        }
      }
      if (!ParseHex(hex, &payload) || payload.size() > 16) return Error(usage);
    } else {
      if (w.size() > 6) return Error(usage);
      for (size_t i = 2; i < w.size(); ++i) {
        if (!Byte(w[i], 0xFFFF, &a)) return Error(usage);
        payload.insert(payload.end(), {static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)});
      }
      payload.resize(8);
    }
    const FeatureDesc* f = FeatureWithId(*d, id);
    if (!d->desc.protocol2 || !f) return Error(Fmt("no-feature 0x%04x", id));
    return SendFeatureEvent(*d, *f, static_cast<uint8_t>(event), payload);
  }
  if (verb == "fail") {
    // fail <device> <feature id> <function>[/<parameter hex>] <code> | fail <device> clear
    constexpr char usage[] = "usage: fail <device> <feature id> <function>[/<parameter hex>] <code> | fail <device> clear";
    if (!device(1, &d)) return Error("unknown-device");
    if (w.size() == 3 && w[2] == "clear") {
      d->failures.clear();
      return {};
    }
    CallFailure c;
    const size_t slash = w.size() > 3 ? w[3].find('/') : std::string::npos;
    if (w.size() != 5 || !Byte(w[2], 0xFFFF, &a) || !Byte(w[3].substr(0, slash), 15, &b) ||
        (slash != std::string::npos && (!ParseHex(w[3].substr(slash + 1), &c.params) || c.params.empty())))
      return Error(usage);
    unsigned long long code = 0;
    if (!Byte(w[4], 0xFF, &code)) return Error(usage);
    c.featureId = static_cast<uint16_t>(a);
    c.function = static_cast<uint8_t>(b);
    c.code = static_cast<uint8_t>(code);
    d->failures.push_back(c);
    return {};
  }
  if (verb == "features") {
    if (!device(1, &d) || w.size() != 2) return Error("usage: features <device>");
    Reply r;
    for (const FeatureDesc& f : d->desc.features) {
      auto written = d->written.find(f.id);
      r.lines.push_back(Fmt("feature index=%u id=0x%04x flags=0x%02x info=0x%04x written=", f.index, f.id, f.flags, f.info) +
                        (written != d->written.end() ? HexOf(written->second) : std::string()));
    }
    return r;
  }
  if (verb == "edit") {
    // edit <device> <description line> | edit <device> drop <key> [<slot words>]
    if (!device(1, &d) || w.size() < 3) return Error("usage: edit <device> [drop] <description line>");
    if (d->plugged || !d->receiver.empty()) return Error("in-use " + d->desc.name);
    const bool drop = w[2] == "drop";
    if (drop && w.size() < 4) return Error("usage: edit <device> drop <key> [<slot words>]");
    std::string text, why;
    if (!EditDescription(d->desc.text, Rest(line, drop ? 3 : 2), drop, &text)) return Error("bad-edit");
    auto dev = std::make_unique<Device>();
    if (!ParseDescription(text, &dev->desc, &why)) return Error("bad-description " + why);
    Name(*dev);
    g_devices[dev->desc.name] = std::move(dev);
    return {};
  }
  if (verb == "jacks") return Jacks(w);
  if (verb == "burst") {
    if (!device(1, &d) || w.size() != 3 || !Byte(w[2], 10000000, &a)) return Error("usage: burst <device> <n>");
    Device* owner = OwnerOf(*d);
    if (!owner || !Live(*d)) return Error("not-plugged " + d->desc.name);
    for (unsigned long long i = 0; i < a; ++i) {
      const uint32_t n = d->burstCounter++;
      auto out = Notification(*owner, *d, 0x7E, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24));
      if (!out) return Error("no-short-collection");
      Schedule(*owner, *out);
    }
    return {};
  }
  if (verb == "noise") {
    unsigned long long seed = 1;
    if (!device(1, &d) || w.size() < 3 || w.size() > 4 || !Byte(w[2], 10000000, &a) ||
        (w.size() == 4 && (w[3].rfind("seed=", 0) != 0 || !ParseNumber(w[3].substr(5), &seed))))
      return Error("usage: noise <device> <n> [seed=<number>]");
    Device* owner = OwnerOf(*d);
    if (!owner || !Live(*d)) return Error("not-plugged " + d->desc.name);
    std::vector<size_t> vendor;
    for (size_t i = 0; i < owner->desc.collections.size(); ++i)
      if (owner->desc.collections[i].usagePage == 0xFF00 && owner->desc.collections[i].inLength > 0) vendor.push_back(i);
    if (vendor.empty()) return Error("no-collection");
    for (const Outgoing& o : Noise(*owner, *d, vendor, static_cast<size_t>(a), static_cast<uint32_t>(seed))) Schedule(*owner, o);
    return {};
  }
  if (verb == "hot") {
    if (!device(1, &d)) return Error("unknown-device");
    Reply r;
    std::vector<Outgoing> out;
    HotControl(w, *d, &r.lines, &r.status, &out);
    for (const Outgoing& o : out) Schedule(*d, o);
    return r;
  }
  if (verb == "writes") {
    if (!device(1, &d) || w.size() > 3 || (w.size() == 3 && w[2] != "clear")) return Error("usage: writes <device> [clear]");
    Reply r;
    auto& log = g_writes[d->desc.name];
    Device* owner = OwnerOf(*d);
    for (size_t i = 0; i < log.size(); ++i) {
      const WriteRecord& x = log[i];
      const unsigned usage = owner && x.collection < owner->desc.collections.size() ? owner->desc.collections[x.collection].usage : 0;
      r.lines.push_back(Fmt("write seq=%u t=%.3f col=%u usage=%u pid=%lu hex=", unsigned(i + 1), x.ms, unsigned(x.collection),
                            usage, x.pid) + HexOf(x.bytes));
    }
    if (w.size() == 3) log.clear();
    return r;
  }
  {
    std::vector<std::string> lines;
    auto kinds = [](const std::string& name, std::vector<std::string>* out) {
      const Device* x = Find(name);
      if (!x) return false;
      for (const FilterDesc& f : x->desc.filters) out->push_back(f.kind);
      return true;
    };
    if (w.size() > 2 && w[0] == "memory" && w[2] == "press") return MemoryPress(w, kinds);
    if (auto why = FilterCommand(w, kinds, &lines)) {
      if (!why->empty()) return Error(*why);
      Reply r;
      r.lines = std::move(lines);
      return r;
    }
  }
  if (auto why = LegacyCommand(w)) {
    if (!why->empty()) return Error(*why);
    return Reply{};
  }
  {
    const Device* x = w.size() > 1 ? Find(w[1]) : nullptr;
    const bool has = x && std::any_of(x->desc.filters.begin(), x->desc.filters.end(),
                                      [](const FilterDesc& f) { return f.kind == "t8042kbd"; });
    Reply r;
    if (auto why = Ps2Command(w, has, &r.lines)) {
      if (!why->empty()) return Error(*why);
      return r;
    }
  }
  if (verb == "configchanged") {
    // The system's configuration change, to every window that takes
    // device-change broadcasts (each once).
    if (w.size() != 1) return Error("usage: configchanged");
    std::vector<HWND> windows;
    for (const Registration& r : g_registrations)
      if (std::find(windows.begin(), windows.end(), r.hwnd) == windows.end()) windows.push_back(r.hwnd);
    for (HWND hwnd : windows)
      Notify([hwnd] {
        DWORD_PTR result = 0;
        if (IsWindow(hwnd)) SendMessageTimeoutA(hwnd, WM_DEVICECHANGE, DBT_CONFIGCHANGED, 0, SMTO_BLOCK, kSendTimeoutMs, &result);
      });
    return Reply{};
  }
  if (verb == "list") {
    Reply r;
    for (auto& [name, x] : g_devices) {
      std::string state = x->plugged ? "plugged" : "unplugged";
      if (!x->receiver.empty()) state = Fmt("paired receiver=%s slot=%u range=%s", x->receiver.c_str(), x->slot, x->inRange ? "in" : "out");
      unsigned openers = 0;
      for (auto& [id, o] : g_openers) openers += o->device == name;
      r.lines.push_back("device name=" + name + " kind=" + KindName(x->desc.kind) + " state=" + state +
                        Fmt(" openers=%u faults=%u", openers, unsigned(x->faults.size())));
    }
    for (auto& [id, o] : g_openers) {
      std::lock_guard<std::mutex> lo(o->m);
      r.lines.push_back(Fmt("open id=%llu device=%s col=%u pid=%lu handle=0x%llx sent=%llu lost=%llu", (unsigned long long)id,
                            o->device.c_str(), unsigned(o->collection), o->pid, (unsigned long long)o->handle,
                            (unsigned long long)o->sent, (unsigned long long)o->lost));
    }
    return r;
  }
  if (verb == "memory") {
    if (!device(1, &d)) return Error("unknown-device");
    Reply r;
    MemoryControl(w, *d, &r.lines, &r.status);
    return r;
  }
  if (verb == "stamps") {
    if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && w[2] != "clear")) return Error("usage: stamps <device> [clear]");
    if (!Find(w[1])) return Error("unknown-device");
    Reply r;
    for (auto& [id, o] : g_openers) {
      if (o->device != w[1]) continue;
      std::lock_guard<std::mutex> lo(o->m);
      const uint64_t first = o->stamped - o->stamps.size();
      for (size_t i = 0; i < o->stamps.size(); ++i)
        r.lines.push_back(Fmt("stamp open=%llu col=%u pid=%lu n=%llu t=%lld", (unsigned long long)id, unsigned(o->collection),
                              o->pid, (unsigned long long)(first + i + 1), (long long)o->stamps[i]));
      if (w.size() == 3) o->stamps.clear();
    }
    FilterStamps(w[1], w.size() == 3, &r.lines);
    return r;
  }
  if (verb == "countmarks") {
    if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return Error("usage: countmarks on|off");
    g_countMarks = w[1] == "on";
    return {};
  }
  if (verb == "reset") {
    if (w.size() != 1) return Error("usage: reset");
    HotForget();
    MemoryForgetAll();
    LiteForgetAll();
    for (auto& [name, x] : g_devices)
      if (x->plugged) Unplug(*x, Removal::Surprise);
    g_devices.clear();
    g_writes.clear();
    g_rawMoves.clear();
    g_rawDelayMs = 0;
    while (!g_schedule.empty()) g_schedule.pop();
    ReleaseHolds();
    FilterReset();
    return {};
  }
  if (verb == "phantom") {
    if (!device(1, &d) || w.size() != 2) return Error("usage: phantom <device>");
    if (d->plugged || !d->receiver.empty()) return Error("in-use " + d->desc.name);
    d->known = d->stale = true;
    return {};
  }
  if (verb == "devnode") {
    constexpr char kUsage[] =
        "usage: devnode <device> usb|interface|col<n> [status=<n>] [problem=<n>] [service=<s>] [upper=<a,b>] [lower=<a,b>]";
    if (!device(1, &d) || w.size() < 4) return Error(kUsage);
    const std::string& part = w[2];
    const bool collection = part.rfind("col", 0) == 0 && ParseNumber(part.substr(3), &a) && a < d->desc.collections.size();
    if (part != "usb" && part != "interface" && !collection) return Error(kUsage);
    NodeState s = d->nodeStates[part];
    for (size_t i = 3; i < w.size(); ++i) {
      const size_t eq = w[i].find('=');
      const std::string key = w[i].substr(0, eq), value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
      if (eq == std::string::npos) return Error(kUsage);
      if ((key == "status" || key == "problem") && ParseNumber(value, &b) && b <= 0xFFFFFFFFull)
        (key == "status" ? s.status : s.problem) = static_cast<uint32_t>(b);
      else if (key == "service")
        s.service = value;
      else if (key == "upper")
        s.upper = value;
      else if (key == "lower")
        s.lower = value;
      else
        return Error(kUsage);
    }
    d->nodeStates[part] = s;
    return {};
  }
  if (verb == "quit") {
    // Said before it is set: another client's thread may end the world at
    // its next answer, before this request's own line is written.
    Log("control: quit asked\n");
    g_quit = true;
    return {};
  }
  if (verb == "move") {
    if (!device(1, &d) || w.size() < 3 || w.size() > 4) return Error("usage: move <device> <dx> [dy]");
    if (!d->receiver.empty()) {
      // A paired device's movement reaches no raw input here; it counts as use.
      ++d->activity;
      return {};
    }
    if (!d->plugged || d->paths.empty()) return Error("not-plugged " + d->desc.name);
    const long dx = strtol(w[2].c_str(), nullptr, 0), dy = w.size() == 4 ? strtol(w[3].c_str(), nullptr, 0) : 0;
    const uint64_t input = kRawInputBase + g_nextRawInput++;
    g_rawMoves[input] = {kRawDeviceBase + d->compositeNode, dx, dy};
    if (g_rawMoves.size() > kRawMovesKept) g_rawMoves.erase(g_rawMoves.begin());
    const size_t c = RawCollection(*d);
    return {{}, Fmt("ok input=%llu device=%llu", (unsigned long long)input,
                    (unsigned long long)(kRawDeviceBase + d->compositeNode)) +
                    " name=" + RawDeviceName(*d) + " instance=" + d->instanceIds[c]};
  }
  if (verb == "rawdelay") {
    if (w.size() != 2 || !Byte(w[1], 600000, &a)) return Error("usage: rawdelay <ms>");
    g_rawDelayMs = static_cast<uint32_t>(a);
    return {};
  }
  if (verb == "rawregistrations") {
    Reply r;
    for (const RawRegistration& x : g_rawRegistrations)
      r.lines.push_back(Fmt("raw pid=%lu hwnd=%llu page=%u usage=%u flags=0x%lx", x.pid, (unsigned long long)x.hwnd,
                            x.page, x.usage, x.flags));
    return r;
  }

  // What the port library asks.
  if (verb == "interfaces") {
    // Without a class: the HID collections; with one (32 hex digits of the
    // GUID's bytes): the filter interfaces of that class.
    std::vector<uint8_t> guid;
    if (w.size() > 2 || (w.size() == 2 && (!ParseHex(w[1], &guid) || guid.size() != sizeof(GUID))))
      return Error("usage: interfaces [<class>]");
    Reply r;
    for (const Node& n : Nodes())
      for (auto& [name, x] : g_devices) {
        if (!x->plugged) continue;
        if (guid.empty()) {
          for (size_t i = 0; i < x->collectionNodes.size(); ++i)
            if (x->collectionNodes[i] == n.node)
              r.lines.push_back(Fmt("interface node=%u device=", n.node) + name + " path=" + x->paths[i]);
          continue;
        }
        for (size_t i = 0; i < x->filterNodes.size(); ++i) {
          const GUID g = FilterGuid(x->desc.filters[i]);
          if (x->filterNodes[i] == n.node && memcmp(&g, guid.data(), sizeof g) == 0)
            r.lines.push_back(Fmt("interface node=%u device=", n.node) + name + " path=" + x->filterPaths[i]);
        }
      }
    return r;
  }
  if (verb == "named") {
    // The named control devices: a filter's own name or its kind's.
    if (w.size() != 1) return Error("usage: named");
    Reply r;
    for (auto& [name, x] : g_devices)
      for (size_t i = 0; i < x->filterNames.size(); ++i)
        if (!x->filterNames[i].empty())
          r.lines.push_back("named name=" + x->filterNames[i] + " device=" + name + " kind=" + x->desc.filters[i].kind +
                            Fmt(" plugged=%d path=", x->plugged ? 1 : 0) + x->filterPaths[i]);
    return r;
  }
  if (verb == "namedpath") {
    // The port's open of a named control device: the interface it opens.
    if (w.size() != 2) return Error("usage: namedpath <name>");
    for (auto& [name, x] : g_devices)
      for (size_t i = 0; i < x->filterNames.size(); ++i)
        if (x->plugged && !x->filterNames[i].empty() && _stricmp(x->filterNames[i].c_str(), w[1].c_str()) == 0)
          return {{}, "ok path=" + x->filterPaths[i]};
    return Error("not-present");
  }
  if (verb == "registrations") {
    // Device-change registrations: by class, or by an open handle of a device.
    if (w.size() != 1) return Error("usage: registrations");
    Reply r;
    for (const Registration& reg : g_registrations) {
      std::string line = Fmt("registration id=%u pid=%lu hwnd=0x%llx ", reg.id, static_cast<unsigned long>(reg.pid),
                             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(reg.hwnd)));
      if (!reg.byHandle) {
        line += "class=" + HexOf(reinterpret_cast<const uint8_t*>(&reg.guid), sizeof reg.guid);
      } else {
        std::string device;
        for (auto& [id, o] : g_openers)
          if (o->pid == reg.pid && o->handle == reg.handle) device = o->device;
        line += Fmt("handle=0x%llx device=", static_cast<unsigned long long>(reg.handle)) + device;
      }
      r.lines.push_back(line);
    }
    return r;
  }
  if (verb == "present") {
    if (w.size() != 2) return Error("usage: present <interface path>");
    for (auto& [name, x] : g_devices)
      for (const auto& [path, guid] : InterfacesOf(*x))
        if (x->plugged && _stricmp(path.c_str(), w[1].c_str()) == 0) return {};
    return Error("not-present");
  }
  if (verb == "arrivalorder") {
    if (w.size() != 3 || !ParseNumber(w[1], &a) || !ParseNumber(w[2], &b)) return Error("usage: arrivalorder <vid> <pid>");
    for (auto& [name, x] : g_devices)
      if (x->plugged && x->desc.vendorId == a && x->desc.productId == b)
        return {{}, x->desc.displayFirst && x->desc.displayIndex >= 0 ? "ok display-first" : "ok keyboard-first"};
    return Error("not-present");
  }
  if (verb == "answers") {
    if (w.size() != 2) return Error("usage: answers <interface path>");
    for (auto& [name, x] : g_devices)
      for (size_t i = 0; i < x->paths.size() && i < x->desc.collections.size(); ++i)
        if (x->plugged && x->desc.boot.kind != 0 && x->desc.collections[i].usagePage == 0xFFB0 &&
            _stricmp(x->paths[i].c_str(), w[1].c_str()) == 0)
          return {};
    return Error("no");
  }
  if (verb == "node") {
    if (w.size() != 2) return Error("usage: node <device node>|<instance id>");
    const bool byNumber = ParseNumber(w[1], &a);
    for (const Node& n : Nodes())
      if (byNumber ? n.node == a : _stricmp(n.instance.c_str(), w[1].c_str()) == 0) return {{}, "ok " + NodeLine(n)};
    return Error("no-such-node");
  }
  if (verb == "devnodes") {
    if (w.size() != 1) return Error("usage: devnodes");
    Reply r;
    for (const Node& n : Nodes(true)) r.lines.push_back("devnode " + NodeLine(n));
    return r;
  }
  if (verb == "hidinfo") {
    if (w.size() != 3 || !ParseNumber(w[1], &a) || !ParseNumber(w[2], &b)) return Error("usage: hidinfo <pid> <handle>");
    // The newest open of that handle value: an older one is a closed handle
    // whose value the process has used again, on its way out.
    for (auto it = g_openers.rbegin(); it != g_openers.rend(); ++it)
      if (const auto& o = it->second; o->pid == a && o->handle == b) {
        Device* x = Find(o->device);
        if (!x || o->collection >= x->desc.collections.size()) break;
        const CollectionDesc& c = x->desc.collections[o->collection];
        const std::vector<uint8_t> serial(x->desc.serial.begin(), x->desc.serial.end());
        const std::vector<uint8_t> product(x->desc.product.begin(), x->desc.product.end());
        return {{}, Fmt("ok vid=%u pid=%u release=%u page=%u usage=%u id=%u in=%u out=%u cc=%u buttons=%u", x->desc.vendorId,
                        x->desc.productId, x->desc.release, c.usagePage, c.usage, c.reportId, c.inLength, c.outLength,
                        c.ccBytes, c.firstButton) +
                        " serial=" + HexOf(serial) + " product=" + HexOf(product)};
      }
    return Error("unknown-handle");
  }
  if (verb == "notify") {
    // notify class <pid> <hwnd> <guid as 32 hex digits> | notify handle <pid> <hwnd> <handle>
    unsigned long long hwnd = 0;
    if (w.size() != 5 || (w[1] != "class" && w[1] != "handle") || !ParseNumber(w[2], &a) || !ParseNumber(w[3], &hwnd))
      return Error("usage: notify class|handle <pid> <hwnd> <guid hex>|<handle>");
    Registration reg = {g_nextRegistration, static_cast<DWORD>(a), reinterpret_cast<HWND>(static_cast<uintptr_t>(hwnd)),
                        w[1] == "handle", {}, 0};
    if (reg.byHandle) {
      if (!ParseNumber(w[4], &b)) return Error("bad-handle");
      bool known = false;
      for (auto& [id, o] : g_openers) known = known || (o->pid == a && o->handle == b);
      if (!known) return Error("unknown-handle");
      reg.handle = b;
    } else {
      std::vector<uint8_t> guid;
      if (!ParseHex(w[4], &guid) || guid.size() != sizeof(GUID)) return Error("bad-guid");
      memcpy(&reg.guid, guid.data(), sizeof(GUID));
    }
    ++g_nextRegistration;
    g_registrations.push_back(reg);
    return {{}, Fmt("ok id=%u", reg.id)};
  }
  if (verb == "rawregister") {
    unsigned long long hwnd = 0, page = 0, usage = 0, flags = 0;
    if (w.size() != 6 || !ParseNumber(w[1], &a) || !ParseNumber(w[2], &hwnd) || !ParseNumber(w[3], &page) ||
        !ParseNumber(w[4], &usage) || !ParseNumber(w[5], &flags))
      return Error("usage: rawregister <pid> <hwnd> <page> <usage> <flags>");
    std::erase_if(g_rawRegistrations, [&](const RawRegistration& x) {
      return x.pid == a && x.page == page && x.usage == usage;
    });
    if (!(flags & RIDEV_REMOVE))
      g_rawRegistrations.push_back({static_cast<DWORD>(a), hwnd, static_cast<unsigned>(page),
                                    static_cast<unsigned>(usage), static_cast<unsigned long>(flags)});
    return {{}, Fmt("ok delay=%u", g_rawDelayMs)};
  }
  if (verb == "rawread") {
    if (w.size() != 2 || !ParseNumber(w[1], &a)) return Error("usage: rawread <input>");
    auto it = g_rawMoves.find(a);
    if (it == g_rawMoves.end()) return Error("unknown-input");
    return {{}, Fmt("ok device=%llu dx=%ld dy=%ld", (unsigned long long)it->second.device, it->second.dx, it->second.dy)};
  }
  if (verb == "rawname") {
    if (w.size() != 2 || !ParseNumber(w[1], &a)) return Error("usage: rawname <device>");
    for (auto& [name, x] : g_devices)
      if (kRawDeviceBase + x->compositeNode == a && !x->paths.empty()) return {{}, "ok name=" + RawDeviceName(*x)};
    return Error("unknown-device");
  }
  if (verb == "unnotify") {
    if (w.size() != 2 || !ParseNumber(w[1], &a)) return Error("usage: unnotify <id>");
    const size_t before = g_registrations.size();
    std::erase_if(g_registrations, [&](const Registration& r) { return r.id == a; });
    return before == g_registrations.size() ? Error("unknown-registration") : Reply{};
  }
  return Error("unknown-verb " + verb);
}

// One client of the control pipe: lines in, answers out, until it goes.
void ControlThread(HANDLE pipe) {
  std::string pending;
  char buffer[4096];
  // One event for the connection's transfers: a client keeps its
  // connection for many requests.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  for (;;) {
    DWORD done = 0;
    if (const DWORD error = PipeIo(pipe, false, buffer, sizeof buffer, &done, nullptr, INFINITE, event)) {
      // A client that went after its answer ends its connection so (109).
      if (error != ERROR_BROKEN_PIPE) Log("control: read failed (%lu)\n", error);
      break;
    }
    pending.append(buffer, done);
    size_t nl;
    bool close = false;
    while ((nl = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, nl);
      pending.erase(0, nl + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      Reply r = Handle(line);
      Log("control: %.60s -> %s\n", line.c_str(), r.status.c_str());
      std::string text;
      for (const std::string& l : r.lines) text += l + "\n";
      text += r.status + "\n";
      if (PipeIo(pipe, true, text.data(), static_cast<DWORD>(text.size()), &done, nullptr, INFINITE, event) != 0) close = true;
      if (g_quit) {
        FlushFileBuffers(pipe);
        ExitProcess(0);
      }
    }
    if (!close && pending.size() > kMaxLine) {
      const std::string text = "error line-too-long\n";
      PipeIo(pipe, true, const_cast<char*>(text.data()), static_cast<DWORD>(text.size()), &done, nullptr);
      FlushFileBuffers(pipe);
      close = true;
    }
    if (close) break;
  }
  // A line cut off by a client that went is dropped.
  DisconnectNamedPipe(pipe);
  CloseHandle(pipe);
  if (event) CloseHandle(event);
}

HANDLE CreateControlPipe(bool first) {
  return CreateNamedPipeW(ControlPipeName(g_world).c_str(),
                          PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                          PIPE_UNLIMITED_INSTANCES, 64 * 1024, 64 * 1024, 0, &g_security);
}

int Usage() {
  fprintf(stderr, "usage: ZEPHSIM.exe --world NAME [--load FILE]... [--plug NAME]... [--log FILE]\n");
  return 2;
}

int WorldMain(int argc, char** argv) {
  QueryPerformanceFrequency(&g_frequency);
  QueryPerformanceCounter(&g_start);
  SetUnhandledExceptionFilter(LogCrash);
  std::set_terminate([] {
    // What it was, for the test that finds the world gone.
    std::string what = "not a standard exception";
    if (std::exception_ptr e = std::current_exception()) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        what = x.what();
      } catch (...) {
      }
    }
    Log("terminated by an uncaught exception: %s\n", what.c_str());
    abort();
  });
  std::vector<std::string> loads, plugs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    if (a == "--world")
      g_world = argv[++i];
    else if (a == "--load")
      loads.push_back(argv[++i]);
    else if (a == "--plug")
      plugs.push_back(argv[++i]);
    else if (a == "--log")
      g_log = CreateFileA(argv[++i], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    else
      return Usage();
  }
  if (!ValidWorldName(g_world)) return Usage();
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!DbgMakeCurrentUserSecurity(&g_security, &descriptor)) {
    fprintf(stderr, "ZEPHSIM: no security descriptor (%lu)\n", GetLastError());
    return 1;
  }
  HANDLE pipe = CreateControlPipe(true);
  if (pipe == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "ZEPHSIM: world '%s' is taken or its pipe cannot be made (%lu)\n", g_world.c_str(), GetLastError());
    return 1;
  }
  for (const std::string& f : loads) {
    Reply r = Handle("load " + f);
    if (r.status.rfind("ok", 0) != 0) {
      fprintf(stderr, "ZEPHSIM: %s: %s\n", f.c_str(), r.status.c_str());
      return 1;
    }
  }
  for (const std::string& p : plugs) {
    Reply r = Handle("plug " + p);
    if (r.status.rfind("ok", 0) != 0) {
      fprintf(stderr, "ZEPHSIM: plug %s: %s\n", p.c_str(), r.status.c_str());
      return 1;
    }
  }
  Spawn("scheduler", SchedulerThread);
  Spawn("notifier", NotifierThread);
  Spawn("filter", FilterTimerThread);
  for (;;) {
    OVERLAPPED ov = {};
    ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    BOOL connected = ov.hEvent && ConnectNamedPipe(pipe, &ov);
    DWORD error = connected ? 0 : GetLastError();
    if (ov.hEvent && error == ERROR_IO_PENDING) {
      DWORD n = 0;
      WaitForSingleObject(ov.hEvent, INFINITE);
      connected = GetOverlappedResult(pipe, &ov, &n, FALSE);
      error = connected ? 0 : GetLastError();
    } else if (error == ERROR_PIPE_CONNECTED) {
      connected = TRUE;
    }
    // ERROR_NO_DATA: a client that came and went before the connect.
    if (!connected && error != ERROR_NO_DATA) Log("control pipe: connect failed (%lu)\n", error);
    if (ov.hEvent) CloseHandle(ov.hEvent);
    // The next instance exists before this one can go, so that the name
    // never lapses between two clients; one that cannot be made now is
    // made again until it can, the world never stops listening.
    HANDLE next = CreateControlPipe(false);
    if (connected) {
      Log("control: a client connected\n");
      Spawn("control", [pipe] { ControlThread(pipe); });
    }
    else
      CloseHandle(pipe);
    for (int tries = 0; next == INVALID_HANDLE_VALUE; ++tries) {
      if (tries == 0) Log("control pipe: no next instance (%lu)\n", GetLastError());
      Sleep(20);
      next = CreateControlPipe(false);
    }
    pipe = next;
  }
}

}  // namespace

int main(int argc, char** argv) {
  int code = 0;
  RunGuarded("main", [&] { code = WorldMain(argc, argv); });
  return code;
}
