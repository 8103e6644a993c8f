// The simulated filter drivers (SimFilter.h).
#include "SimFilter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "SimProtocol.h"
#include "SimKbdState.h"
#include "SimLegacy.h"
#include "SimPs2.h"
#include "SimUsbFilter.h"

namespace zephsim {

namespace {

constexpr DWORD kReadEvent = 0x22040C;
constexpr DWORD kGet = 0x220410;
constexpr DWORD kRegister = 0x220404;
constexpr DWORD kUnregister = 0x220408;
constexpr DWORD kSet = 0x220414;
constexpr DWORD kUsbExecute = 0x220400;
constexpr uint32_t kTimeStamp = 4000;
// The keyboard drivers' requests (functions 0x901 to 0x907).
constexpr DWORD kKbd901 = 0x222404, kKbd902 = 0x222408, kKbd903 = 0x22240C, kKbd905 = 0x222414, kKbd906 = 0x222418,
                kKbd907 = 0x22241C;
constexpr size_t kKbdRecord = 24, kKbdStatusRecord = 20, kKbdNotification = 5;
constexpr size_t kMaxPacket = 100;
constexpr size_t kMaxFaults = 64;

struct Opener {
  FilterOpen open;
  HANDLE process = nullptr;
};

struct Log {
  uint64_t seq;
  std::string kind;
  uint32_t code;
  std::vector<uint8_t> in;
  uint32_t outSize;
  uint32_t result;  // 997 while pending
  bool cancelled;
  DWORD pid;
};

// A request left pending: completed by a packet (a read), by its time (a
// held request), by a cancel or by the device's removal.
struct Pending {
  uint64_t opener;
  FilterRequest request;
  std::vector<uint8_t> in;
  HANDLE event;     // duplicated from the opener
  size_t log;       // index in its device's log
  double due;       // held until then; 0: waits for a packet
  uint32_t error;   // a held failure's error, 0 for the request's own answer
};

struct Fault {
  uint32_t left;
  uint32_t code;  // 0: any request
  int command;    // of a 24-byte record; -1: any
  bool pending;   // held for ms, else failed with error
  uint32_t error;
  bool atOnce;
  uint32_t ms;
};

// Ids of the HID filter's lists: what it watches, the key sequences it
// plays, its power button; the usage map is parameter 2100.
constexpr uint32_t kWatchList = 2000, kSequenceList = 2001, kUsageMap = 2100, kPowerButton = 2310;
constexpr size_t kWatchItem = 12, kMapItem = 8;

// Packets handed out whose time stamps a benchmark may read (`stamps`).
constexpr size_t kStampLimit = 1024;

struct State {
  std::deque<std::vector<uint8_t>> packets;
  // The performance counter as each read got its packet, with the reader's
  // process; `stamped` counts them all.
  std::deque<std::pair<DWORD, LONGLONG>> stamps;
  uint64_t stamped = 0;
  std::map<uint32_t, std::vector<uint8_t>> params;
  std::deque<Fault> faults;
  std::map<uint32_t, std::vector<uint8_t>> lists;  // registered lists by id, without the id
};

uint32_t U32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
uint16_t U16(const uint8_t* p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}

void Stamp(State& s, DWORD pid) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  if (s.stamps.size() >= kStampLimit) s.stamps.pop_front();
  s.stamps.push_back({pid, now.QuadPart});
  ++s.stamped;
}

std::mutex g_m;
std::condition_variable g_timer;
std::map<uint64_t, Opener> g_openers;
std::map<std::pair<std::string, std::string>, State> g_states;  // (device, kind)
std::map<std::string, std::vector<Log>> g_logs;
// The keyboard drivers of a device: its identity and state.
struct KbdDevice {
  uint16_t vid = 0, pid = 0;
  KbdDriverState state;
};
std::map<std::string, KbdDevice> g_kbd;
std::vector<Pending> g_pending;
uint64_t g_seq = 0;
const auto g_start = std::chrono::steady_clock::now();

double Now() { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_start).count(); }

std::string Hex(const std::vector<uint8_t>& b) {
  std::string s;
  char t[4];
  for (uint8_t x : b) {
    snprintf(t, sizeof t, "%02X", x);
    s += t;
  }
  return s;
}

void Reply(const Opener& o, uint32_t error, const std::vector<uint8_t>& data, bool pending) {
  FilterAnswer a = {kFilterMagic, error, static_cast<uint32_t>(data.size()), pending ? 1u : 0u};
  std::vector<uint8_t> m(sizeof a);
  memcpy(m.data(), &a, sizeof a);
  m.insert(m.end(), data.begin(), data.end());
  o.open.reply(std::move(m));
}

uint16_t Word(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
void PutWord(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  (*b)[at] = static_cast<uint8_t>(v);
  (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The keyboard filter on a keyboard's control device: the product id,
// notifications on and off, their read, the F-Lock query and the vendor
// request that sets F-Lock.
uint32_t ServeKeyboardFilter(KbdDevice& k, const FilterRequest& r, const std::vector<uint8_t>& in,
                             std::vector<uint8_t>* out, bool* wait) {
  switch (r.code) {
    case kKbd903:
      if (r.outSize < 4) return ERROR_INSUFFICIENT_BUFFER;
      out->assign(4, 0);
      PutWord(out, 0, k.pid);
      return 0;
    case kKbd901:
      if (in.size() != 1) return ERROR_INVALID_PARAMETER;
      k.state.notify = in[0];
      *out = in;
      return 0;
    case kKbd902:
      if (r.outSize == kKbdNotification) return *wait = true, 0;
      if (in.size() != kKbdRecord || Word(in, 2) != 31) return ERROR_INVALID_PARAMETER;
      *out = in;
      (*out)[6] = k.state.flock != 0 ? 1 : 0;
      return 0;
    case kKbd905: {
      if (in.size() != 16) return ERROR_INVALID_PARAMETER;
      uint64_t data = 0;
      memcpy(&data, in.data() + 8, sizeof data);
      if (data == 0) return ERROR_INVALID_PARAMETER;
      k.state.flock = Word(in, 4);
      return 0;
    }
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

// The receiver driver: 24-byte records by command; the status read stays
// pending.
uint32_t ServeReceiverDriver(KbdDevice& k, const FilterRequest& r, const std::vector<uint8_t>& in,
                             std::vector<uint8_t>* out, bool* wait) {
  if (r.code == kKbd907) {
    if (in.size() != kKbdStatusRecord) return ERROR_INVALID_PARAMETER;
    return *wait = true, 0;
  }
  if (in.size() != kKbdRecord || r.outSize < kKbdRecord) return ERROR_INVALID_PARAMETER;
  KbdDriverState& s = k.state;
  *out = in;
  const uint16_t command = Word(in, 2);
  switch (r.code << 8 | command) {
    case kKbd901 << 8 | 20: PutWord(out, 6, k.vid), PutWord(out, 8, k.pid); return 0;
    case kKbd901 << 8 | 29: (*out)[6] = static_cast<uint8_t>(s.secured), (*out)[7] = static_cast<uint8_t>(s.valid); return 0;
    case kKbd903 << 8 | 25: (*out)[6] = static_cast<uint8_t>(s.id); return 0;
    case kKbd903 << 8 | 24: PutWord(out, 6, s.subid); return 0;
    case kKbd903 << 8 | 26: (*out)[6] = static_cast<uint8_t>(s.battery); return 0;
    case kKbd903 << 8 | 27: (*out)[6] = static_cast<uint8_t>(s.channel); return 0;
    case kKbd902 << 8 | 11: s.channel = in[6]; return 0;
    case kKbd902 << 8 | 1: s.lock = in[6]; return 0;
    case kKbd906 << 8 | 23: memcpy(out->data() + 6, s.key, sizeof s.key); return 0;
    case kKbd906 << 8 | 30: s.flock = in[6]; return 0;
    default: return ERROR_INVALID_PARAMETER;
  }
}

// The read that a `packet` of the kind completes.
bool IsRead(const std::string& kind, const FilterRequest& r) {
  if (kind == "tccfltr") return r.code == kKbd902 && r.outSize == kKbdNotification;
  if (kind == "thidusbk") return r.code == kKbd907;
  return r.code == kReadEvent;
}

// What the log keeps of a request's input: of the vendor request, its eight
// bytes before the data reference.
std::vector<uint8_t> Logged(const std::string& kind, const FilterRequest& r, const std::vector<uint8_t>& in) {
  if (kind == "tccfltr" && r.code == kKbd905 && in.size() > 8) return {in.begin(), in.begin() + 8};
  return in;
}

// A read takes the oldest queued packet, if there is one.
bool TakePacket(State& s, DWORD pid, const FilterRequest& r, std::vector<uint8_t>* out, uint32_t* error) {
  if (s.packets.empty()) return false;
  *out = s.packets.front();
  s.packets.pop_front();
  *error = 0;
  if (out->size() > r.outSize) return out->clear(), *error = ERROR_INSUFFICIENT_BUFFER, true;
  Stamp(s, pid);
  return true;
}

std::vector<uint8_t> StatusRecord(const KbdDriverState& k, const std::vector<std::string>& fields) {
  std::vector<std::string> words = {"secure", ""};
  words.insert(words.end(), fields.begin(), fields.end());
  std::vector<uint8_t> record;
  KbdStatusRecord(words, k.id, &record);
  return record;
}

bool Deliver(const std::string& device, const std::string& kind, State& s, const std::vector<uint8_t>& bytes);

// The receiver's lock opened while its keyboard asks to secure the link:
// it reports the lock and the keyboard's secure lock request.
void LockOpened(const std::string& device, KbdDevice& k) {
  if (k.state.asking != 1) return;
  k.state.asking = 2;
  Deliver(device, "thidusbk", g_states[{device, "thidusbk"}], StatusRecord(k.state, {"LockState=01", "SecLockReq=01"}));
}

// The request's own answer: its error and output.
uint32_t Serve(State& s, HANDLE process, DWORD pid, const std::string& device, const std::string& kind,
               const FilterRequest& r, const std::vector<uint8_t>& in, std::vector<uint8_t>* out, bool* wait) {
  *wait = false;
  if (kind == "tccfltr" || kind == "thidusbk") {
    KbdDevice& k = g_kbd[device];
    uint32_t error = kind == "tccfltr" ? ServeKeyboardFilter(k, r, in, out, wait) : ServeReceiverDriver(k, r, in, out, wait);
    if (*wait && TakePacket(s, pid, r, out, &error)) *wait = false;
    if (kind == "thidusbk" && error == 0 && r.code == kKbd902 && Word(in, 2) == 1 && in[6] == 1) LockOpened(device, k);
    return error;
  }
  if (kind == "tmouke") return ServeLegacyDriver(device, process, r.code, in, r.outSize, out);
  if (kind == "t8042kbd") return ServePs2Driver(device, process, r.code, in, r.outSize, out);
  if (r.code == kUsbExecute && UsbFilterInterface(kind) >= 0)
    return ServeUsbFilterExecute(device, UsbFilterInterface(kind), in, r.outSize, out);
  switch (r.code) {
    case kReadEvent: {
      uint32_t error = 0;
      *wait = !TakePacket(s, pid, r, out, &error);
      return error;
    }
    case kGet: {
      if (in.size() < 4) return ERROR_INVALID_PARAMETER;
      uint32_t id = 0;
      memcpy(&id, in.data(), 4);
      auto it = s.params.find(id);
      if (it != s.params.end()) {
        *out = it->second;
      } else {
        out->assign(r.outSize, 0);
        if (id == kTimeStamp) {
          const uint64_t ms = static_cast<uint64_t>(Now());
          memcpy(out->data(), &ms, std::min<size_t>(8, out->size()));
        }
      }
      if (out->size() > r.outSize) out->resize(r.outSize);
      return 0;
    }
    case kSet:
      // A parameter set is what a later get of it answers, as in the driver.
      if (in.size() >= 4) {
        uint32_t id = 0;
        memcpy(&id, in.data(), 4);
        s.params[id].assign(in.begin() + 4, in.end());
      }
      return 0;
    case kRegister:
    case kUnregister:
      // The last list of each id is kept, as the driver does.
      if (in.size() >= 4) {
        const uint32_t id = U32(in.data());
        if (r.code == kRegister)
          s.lists[id].assign(in.begin() + 4, in.end());
        else
          s.lists.erase(id);
      }
      return 0;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

// Completes a pending request in its opener's memory; never again after.
void Complete(Pending& p, uint32_t error, const std::vector<uint8_t>& data) {
  auto it = g_openers.find(p.opener);
  if (it != g_openers.end() && it->second.process) {
    HANDLE process = it->second.process;
    SIZE_T done = 0;
    const size_t n = error == 0 ? std::min<size_t>(data.size(), p.request.outSize) : 0;
    if (n) WriteProcessMemory(process, reinterpret_cast<void*>(p.request.outAddress), data.data(), n, &done);
    const ULONG_PTR high = n, status = error;
    WriteProcessMemory(process, reinterpret_cast<char*>(p.request.overlappedAddress) + offsetof(OVERLAPPED, InternalHigh),
                       &high, sizeof high, &done);
    WriteProcessMemory(process, reinterpret_cast<char*>(p.request.overlappedAddress) + offsetof(OVERLAPPED, Internal),
                       &status, sizeof status, &done);
    if (p.event) SetEvent(p.event);
    Log& l = g_logs[it->second.open.device][p.log];
    l.result = error;
  }
  if (p.event) CloseHandle(p.event);
  p.event = nullptr;
}

State& StateOf(const Opener& o) { return g_states[{o.open.device, o.open.kind}]; }

// A held request whose time came: failed, or served as if it came now.
void Due(Pending& p, std::vector<Pending>* keep) {
  const Opener& o = g_openers.at(p.opener);
  if (p.error) return Complete(p, p.error, {});
  std::vector<uint8_t> out;
  bool wait = false;
  const uint32_t error =
      Serve(StateOf(o), o.process, o.open.pid, o.open.device, o.open.kind, p.request, p.in, &out, &wait);
  if (wait) {
    p.due = 0;
    keep->push_back(p);
    return;
  }
  Complete(p, error, out);
}

void Request(Opener& o, const FilterRequest& r, const std::vector<uint8_t>& in) {
  std::vector<Log>& log = g_logs[o.open.device];
  log.push_back({++g_seq, o.open.kind, r.code, Logged(o.open.kind, r, in), r.outSize, ERROR_IO_PENDING, false, o.open.pid});
  const size_t at = log.size() - 1;
  State& s = StateOf(o);
  Pending p = {o.open.opener, r, in, nullptr, at, 0, 0};
  auto pend = [&]() -> bool {
    HANDLE dup = nullptr;
    if (!DuplicateHandle(o.process, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(r.event)), GetCurrentProcess(),
                         &dup, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
      log[at].result = ERROR_INVALID_HANDLE;
      Reply(o, ERROR_INVALID_HANDLE, {}, false);
      return false;
    }
    p.event = dup;
    Reply(o, 0, {}, true);
    return true;
  };
  // A fault of the request's code (or of any) takes it first.
  auto f = std::find_if(s.faults.begin(), s.faults.end(), [&](const Fault& x) {
    return (x.code == 0 || x.code == r.code) &&
           (x.command < 0 || (in.size() == kKbdRecord && Word(in, 2) == static_cast<uint16_t>(x.command)));
  });
  if (f != s.faults.end()) {
    const Fault fault = *f;
    if (--f->left == 0) s.faults.erase(f);
    if (!fault.pending && fault.atOnce) {
      log[at].result = fault.error;
      return Reply(o, fault.error, {}, false);
    }
    if (!pend()) return;
    if (!fault.pending) return Complete(p, fault.error, {});
    p.due = Now() + fault.ms;
    g_pending.push_back(p);
    g_timer.notify_one();
    return;
  }
  std::vector<uint8_t> out;
  bool wait = false;
  const uint32_t error = Serve(s, o.process, o.open.pid, o.open.device, o.open.kind, r, in, &out, &wait);
  if (!wait) {
    log[at].result = error;
    return Reply(o, error, out, false);
  }
  if (pend()) g_pending.push_back(p);
}

void Cancel(Opener& o, uint32_t threadId) {
  std::vector<Pending> keep;
  for (Pending& p : g_pending) {
    if (p.opener != o.open.opener || p.request.threadId != threadId) {
      keep.push_back(p);
      continue;
    }
    g_logs[o.open.device][p.log].cancelled = true;
    Complete(p, ERROR_OPERATION_ABORTED, {});
  }
  g_pending.swap(keep);
  Reply(o, 0, {}, false);
}

bool Number(const std::string& s, unsigned long long max, unsigned long long* v) {
  return ParseNumber(s, v) && *v <= max;
}

// The oldest read of the filter that waits for a packet takes it (true);
// else it is queued.
bool Deliver(const std::string& device, const std::string& kind, State& s, const std::vector<uint8_t>& bytes) {
  for (auto it = g_pending.begin(); it != g_pending.end(); ++it) {
    auto o = g_openers.find(it->opener);
    if (it->due == 0 && o != g_openers.end() && o->second.open.device == device && o->second.open.kind == kind &&
        IsRead(kind, it->request)) {
      Pending p = *it;
      g_pending.erase(it);
      if (bytes.size() > p.request.outSize) {
        Complete(p, ERROR_INSUFFICIENT_BUFFER, {});
      } else {
        Stamp(s, o->second.open.pid);
        Complete(p, 0, bytes);
      }
      return true;
    }
  }
  s.packets.push_back(bytes);
  return false;
}

void FilterSetLines(const State& s, std::vector<std::string>* lines) {
  char t[128];
  if (auto it = s.lists.find(kWatchList); it != s.lists.end())
    for (size_t i = 0; i + kWatchItem <= it->second.size(); i += kWatchItem) {
      const uint8_t* p = it->second.data() + i;
      snprintf(t, sizeof t, "watch action=%u page=0x%X first=0x%X last=0x%X type=0x%X", U16(p), U16(p + 2), U16(p + 4),
               U16(p + 6), U32(p + 8));
      lines->push_back(t);
    }
  if (auto it = s.params.find(kUsageMap); it != s.params.end())
    for (size_t i = 0; i + kMapItem <= it->second.size(); i += kMapItem) {
      const uint8_t* p = it->second.data() + i;
      snprintf(t, sizeof t, "map action=%u page=0x%X usage=0x%X target=0x%X", U16(p), U16(p + 2), U16(p + 4),
               U16(p + 6));
      lines->push_back(t);
    }
  if (auto it = s.lists.find(kSequenceList); it != s.lists.end()) lines->push_back("sequences " + Hex(it->second));
  if (s.lists.count(kPowerButton)) lines->push_back("power armed=1");
}

// A 2000 packet of one usage's change, as the driver sends it: only when
// the set watches the usage for that change (press for a value not 0,
// release for 0, any value for a value watch), with the watch item's event
// type; a remapped button is reported as its target. Empty when nothing is
// watched.
std::vector<uint8_t> UsagePacket(const State& s, uint16_t page, uint16_t usage, int32_t value) {
  constexpr uint16_t kPress = 1, kRelease = 2, kValue = 4, kRemap = 32;
  if (auto it = s.params.find(kUsageMap); it != s.params.end())
    for (size_t i = 0; i + kMapItem <= it->second.size(); i += kMapItem) {
      const uint8_t* p = it->second.data() + i;
      if (U16(p) == kRemap && U16(p + 2) == page && U16(p + 4) == usage) usage = U16(p + 6);
    }
  auto it = s.lists.find(kWatchList);
  if (it == s.lists.end()) return {};
  for (size_t i = 0; i + kWatchItem <= it->second.size(); i += kWatchItem) {
    const uint8_t* p = it->second.data() + i;
    const uint16_t action = U16(p), first = U16(p + 4), last = std::max(U16(p + 4), U16(p + 6));
    const bool change = (action == kPress && value != 0) || (action == kRelease && value == 0) || action == kValue;
    if (!change || U16(p + 2) != page || usage < first || usage > last) continue;
    std::vector<uint8_t> packet(4 + kWatchItem);
    memcpy(packet.data(), &kWatchList, 4);
    memcpy(packet.data() + 4, &page, 2);
    memcpy(packet.data() + 6, &usage, 2);
    memcpy(packet.data() + 8, &value, 4);
    memcpy(packet.data() + 12, p + 8, 4);
    return packet;
  }
  return {};
}

}  // namespace

void FilterOpened(const FilterOpen& open) {
  std::lock_guard<std::mutex> l(g_m);
  Opener o;
  o.open = open;
  o.process = OpenProcess(PROCESS_VM_WRITE | PROCESS_VM_OPERATION | PROCESS_DUP_HANDLE | PROCESS_QUERY_INFORMATION,
                          FALSE, open.pid);
  g_openers[open.opener] = o;
}

void FilterClosed(uint64_t opener) {
  std::lock_guard<std::mutex> l(g_m);
  // The system cancels a closed handle's pending requests: they end with
  // 995 in the opener's memory, which stays its own until they did.
  std::vector<Pending> keep;
  for (Pending& p : g_pending) {
    if (p.opener != opener) {
      keep.push_back(p);
      continue;
    }
    auto o = g_openers.find(opener);
    if (o != g_openers.end()) g_logs[o->second.open.device][p.log].cancelled = true;
    Complete(p, ERROR_OPERATION_ABORTED, {});
  }
  g_pending.swap(keep);
  auto it = g_openers.find(opener);
  if (it == g_openers.end()) return;
  if (it->second.process) CloseHandle(it->second.process);
  g_openers.erase(it);
}

void FilterHostWrote(uint64_t opener, const std::vector<uint8_t>& message) {
  std::lock_guard<std::mutex> l(g_m);
  auto it = g_openers.find(opener);
  if (it == g_openers.end()) return;
  FilterRequest r;
  if (message.size() < sizeof r) return Reply(it->second, ERROR_INVALID_PARAMETER, {}, false);
  memcpy(&r, message.data(), sizeof r);
  if (r.magic != kFilterMagic || message.size() != sizeof r + r.inSize || r.outSize > kFilterMaxData)
    return Reply(it->second, ERROR_INVALID_PARAMETER, {}, false);
  if (r.op == kFilterCancel) return Cancel(it->second, r.threadId);
  Request(it->second, r, std::vector<uint8_t>(message.begin() + sizeof r, message.end()));
}

namespace {

// Under g_m.
void DropPackets(const std::string& device) {
  for (auto& [key, s] : g_states)
    if (key.first == device) s.packets.clear();
}

}  // namespace

void FilterStamps(const std::string& device, bool clear, std::vector<std::string>* lines) {
  std::lock_guard<std::mutex> l(g_m);
  for (auto& [key, s] : g_states) {
    if (key.first != device) continue;
    const uint64_t first = s.stamped - s.stamps.size();
    for (size_t i = 0; i < s.stamps.size(); ++i) {
      char line[160];
      snprintf(line, sizeof line, "stamp filter=%s pid=%lu n=%llu t=%lld", key.second.c_str(),
               static_cast<unsigned long>(s.stamps[i].first), static_cast<unsigned long long>(first + i + 1),
               static_cast<long long>(s.stamps[i].second));
      lines->push_back(line);
    }
    if (clear) s.stamps.clear();
  }
}

void FilterDropPackets(const std::string& device) {
  std::lock_guard<std::mutex> l(g_m);
  DropPackets(device);
}

void FilterDeviceGone(const std::string& device) {
  Ps2DriverReset(device);
  std::lock_guard<std::mutex> l(g_m);
  DropPackets(device);
  // A keyboard's request to secure its link goes with it.
  if (auto k = g_kbd.find(device); k != g_kbd.end()) k->second.state.asking = 0;
  std::vector<Pending> keep;
  for (Pending& p : g_pending) {
    auto it = g_openers.find(p.opener);
    // The keyboard filter ends its requests as cancelled.
    if (it != g_openers.end() && it->second.open.device == device)
      Complete(p, it->second.open.kind == "tccfltr" ? ERROR_OPERATION_ABORTED : ERROR_DEVICE_NOT_CONNECTED, {});
    else
      keep.push_back(p);
  }
  g_pending.swap(keep);
}

void FilterReset() {
  std::lock_guard<std::mutex> l(g_m);
  for (Pending& p : g_pending)
    if (p.event) CloseHandle(p.event);
  g_pending.clear();
  g_states.clear();
  g_logs.clear();
  for (auto& [name, k] : g_kbd) k.state = KbdDriverState{};
}

void FilterDescribed(const std::string& device, uint16_t vendorId, uint16_t productId, const KbdDriverState& state) {
  Ps2DriverReset(device);
  std::lock_guard<std::mutex> l(g_m);
  g_kbd[device] = {vendorId, productId, state};
}

void FilterTimerThread() {
  std::unique_lock<std::mutex> l(g_m);
  for (;;) {
    double next = 0;
    for (const Pending& p : g_pending)
      if (p.due > 0 && (next == 0 || p.due < next)) next = p.due;
    if (next == 0) {
      g_timer.wait(l);
      continue;
    }
    const double wait = next - Now();
    if (wait > 0) {
      g_timer.wait_for(l, std::chrono::microseconds(static_cast<long long>(wait * 1000) + 1));
      continue;
    }
    std::vector<Pending> keep, due;
    for (Pending& p : g_pending) (p.due > 0 && p.due <= Now() ? due : keep).push_back(p);
    for (Pending& p : due) Due(p, &keep);
    g_pending.swap(keep);
  }
}

std::optional<std::string> FilterCommand(const std::vector<std::string>& w,
                                         const std::function<bool(const std::string&, std::vector<std::string>*)>& kinds,
                                         std::vector<std::string>* lines) {
  const std::string& verb = w[0];
  if (verb != "ioctls" && verb != "packet" && verb != "param" && verb != "ioctlfault" && verb != "filterset" &&
      verb != "usage" && verb != "kbdrcv" && verb != "usbstatus" && verb != "kbdnotify" && verb != "kbdstatus" &&
      verb != "secure")
    return std::nullopt;
  std::vector<std::string> has;
  if (w.size() < 2 || !kinds(w[1], &has)) return std::string("no-such-device");
  std::lock_guard<std::mutex> l(g_m);
  if (verb == "ioctls") {
    if (w.size() > 3 || (w.size() == 3 && w[2] != "clear")) return std::string("usage: ioctls <device> [clear]");
    std::vector<Log>& log = g_logs[w[1]];
    for (const Log& e : log) {
      char head[160];
      snprintf(head, sizeof head, "ioctl seq=%llu kind=%s code=0x%06X in=", static_cast<unsigned long long>(e.seq),
               e.kind.c_str(), e.code);
      char tail[96];
      snprintf(tail, sizeof tail, " out=%u result=%u cancelled=%d pid=%lu", e.outSize, e.result, e.cancelled ? 1 : 0,
               static_cast<unsigned long>(e.pid));
      lines->push_back(head + Hex(e.in) + tail);
    }
    // Entries of requests still pending stay, so that their completion has its place.
    if (w.size() == 3 && std::none_of(g_pending.begin(), g_pending.end(), [&](const Pending& p) {
          auto it = g_openers.find(p.opener);
          return it != g_openers.end() && it->second.open.device == w[1];
        }))
      log.clear();
    return std::string();
  }
  if (verb == "kbdrcv") {
    // kbdrcv <device> [<field> <value>]: the keyboard drivers' state, or one field of it.
    if (std::none_of(has.begin(), has.end(), [](const std::string& k) { return IsKbdDriverKind(k); }))
      return std::string("no-keyboard-driver");
    KbdDriverState& st = g_kbd[w[1]].state;
    if (w.size() == 2) return lines->push_back(KbdStateLine(st)), std::string();
    if (w.size() != 4) return std::string("usage: kbdrcv <device> [<field> <value>]");
    KbdDriverState changed = st;
    if (auto why = KbdStateSet(&changed, w[2], w[3])) return *why;
    st = changed;
    return std::string();
  }
  if (verb == "secure") {
    // secure <device> ask|type <text>|end: the keyboard's side of securing
    // its link, its status records queued for the receiver driver's read.
    const std::string usage = "usage: secure <device> ask|type <text>|end";
    if (std::find(has.begin(), has.end(), "thidusbk") == has.end()) return std::string("no-such-filter");
    if (w.size() < 3) return usage;
    KbdDevice& k = g_kbd[w[1]];
    KbdDriverState& st = k.state;
    State& s = g_states[{w[1], "thidusbk"}];
    const std::string& what = w[2];
    if (what == "ask") {
      if (w.size() != 3) return usage;
      if (st.asking == 0) {
        st.asking = 1;
        Deliver(w[1], "thidusbk", s, StatusRecord(st, {"UserAct=01"}));
      }
    } else if (what == "type" || what == "end") {
      if ((what == "type") != (w.size() >= 4) || (what == "end" && w.size() != 3)) return usage;
      if (st.asking == 0) return std::string("not-asking");
      if (what == "type") {
        std::string text;
        for (size_t i = 3; i < w.size(); ++i) text += (i > 3 ? " " : "") + w[i];
        const std::string key(reinterpret_cast<const char*>(st.key), strnlen(reinterpret_cast<const char*>(st.key), sizeof st.key));
        // Typed with the lock open, the key's text secures the link.
        if (st.asking == 2 && !key.empty() && text == key) {
          st.secured = 1;
          Deliver(w[1], "thidusbk", s, StatusRecord(st, {"Secured=01"}));
        }
      }
      // The request ends; the receiver's lock closes with it.
      std::vector<std::string> fields = {"UserAct=00"};
      if (st.asking == 2) fields.insert(fields.end(), {"SecLockReq=00", "LockState=00"}), st.lock = 0;
      st.asking = 0;
      Deliver(w[1], "thidusbk", s, StatusRecord(st, fields));
    } else {
      return usage;
    }
    char line[64];
    snprintf(line, sizeof line, "secure asking=%u secured=%u", st.asking, st.secured);
    lines->push_back(line);
    return std::string();
  }
  if (verb == "kbdnotify" || verb == "kbdstatus") {
    // Completes the keyboard filter's or the receiver driver's pending read;
    // sent=0 when none was waiting (the record is then dropped: the drivers
    // keep no queue).
    const std::string kind = verb == "kbdnotify" ? "tccfltr" : "thidusbk";
    if (std::find(has.begin(), has.end(), kind) == has.end()) return std::string("no-such-filter");
    std::vector<uint8_t> record;
    if (auto why = verb == "kbdnotify" ? KbdNotifyRecord(w, &record) : KbdStatusRecord(w, g_kbd[w[1]].state.id, &record))
      return *why;
    State& s = g_states[{w[1], kind}];
    const bool sent = Deliver(w[1], kind, s, record);
    if (!sent) s.packets.pop_back();
    lines->push_back(std::string(verb) + " sent=" + (sent ? "1" : "0"));
    return std::string();
  }
  if (verb == "usbstatus") {
    // The driver sends the change where its status notification is armed.
    std::string kind;
    std::vector<uint8_t> packet;
    if (auto why = UsbStatusChange(w, &kind, &packet)) return *why;
    if (std::find(has.begin(), has.end(), kind) == has.end()) return std::string("no-such-filter");
    State& s = g_states[{w[1], kind}];
    if (s.lists.count(0x2000)) Deliver(w[1], kind, s, packet);
    lines->push_back(std::string("usbstatus sent=") + (s.lists.count(0x2000) ? "1" : "0"));
    return std::string();
  }
  if (w.size() < 3 || std::find(has.begin(), has.end(), w[2]) == has.end()) return std::string("no-such-filter");
  State& s = g_states[{w[1], w[2]}];
  if (verb == "packet") {
    std::vector<uint8_t> bytes;
    std::string hex;
    for (size_t i = 3; i < w.size(); ++i) hex += w[i];
    if (!ParseHex(hex, &bytes) || bytes.empty() || bytes.size() > kMaxPacket)
      return std::string("usage: packet <device> <kind> <1 to 100 hex bytes>");
    Deliver(w[1], w[2], s, bytes);
    return std::string();
  }
  if (verb == "filterset") {
    if (w.size() != 3) return std::string("usage: filterset <device> <kind>");
    FilterSetLines(s, lines);
    return std::string();
  }
  if (verb == "usage") {
    unsigned long long page = 0, usage = 0;
    long long value = 0;
    if (w.size() != 6 || !Number(w[3], 0xFFFF, &page) || !Number(w[4], 0xFFFF, &usage) ||
        !ParseSigned(w[5], &value))
      return std::string("usage: usage <device> <kind> <page> <usage> <value>");
    const std::vector<uint8_t> packet =
        UsagePacket(s, static_cast<uint16_t>(page), static_cast<uint16_t>(usage), static_cast<int32_t>(value));
    if (!packet.empty()) Deliver(w[1], w[2], s, packet);
    lines->push_back(packet.empty() ? "usage sent=0" : "usage sent=1 packet=" + Hex(packet));
    return std::string();
  }
  if (verb == "param") {
    unsigned long long id = 0;
    std::vector<uint8_t> bytes;
    std::string hex;
    for (size_t i = 4; i < w.size(); ++i) hex += w[i];
    if (w.size() < 5 || !Number(w[3], 0xFFFFFFFF, &id) || !ParseHex(hex, &bytes) || bytes.size() > kFilterMaxData)
      return std::string("usage: param <device> <kind> <id> <hex>");
    s.params[static_cast<uint32_t>(id)] = bytes;
    return std::string();
  }
  // ioctlfault <device> <kind> <n> [code=<ioctl>] [cmd=<n>] error <code> [at-once] | pending <ms>
  Fault f = {};
  f.command = -1;
  unsigned long long n = 0, v = 0;
  size_t i = 4;
  if (w.size() < 6 || !Number(w[3], 1000, &n) || n == 0) return std::string("usage: ioctlfault <device> <kind> <n> ...");
  f.left = static_cast<uint32_t>(n);
  if (w[i].compare(0, 5, "code=") == 0) {
    if (!Number(w[i].substr(5), 0xFFFFFFFF, &v)) return std::string("ioctlfault: bad code");
    f.code = static_cast<uint32_t>(v);
    ++i;
  }
  if (i < w.size() && w[i].compare(0, 4, "cmd=") == 0) {
    if (!Number(w[i].substr(4), 0xFFFF, &v)) return std::string("ioctlfault: bad cmd");
    f.command = static_cast<int>(v);
    ++i;
  }
  if (i + 1 >= w.size() + 0 || (w[i] != "error" && w[i] != "pending") || !Number(w[i + 1], 0xFFFFFFFF, &v))
    return std::string("usage: ioctlfault <device> <kind> <n> [code=<ioctl>] [cmd=<n>] error <code> [at-once] | pending <ms>");
  f.pending = w[i] == "pending";
  (f.pending ? f.ms : f.error) = static_cast<uint32_t>(v);
  if (!f.pending && v == 0) return std::string("ioctlfault: error 0 is no error");
  if (i + 2 < w.size()) {
    if (f.pending || w[i + 2] != "at-once" || i + 3 != w.size()) return std::string("ioctlfault: bad word " + w[i + 2]);
    f.atOnce = true;
  }
  if (s.faults.size() >= kMaxFaults) return std::string("ioctlfault: too many");
  s.faults.push_back(f);
  return std::string();
}

}  // namespace zephsim
