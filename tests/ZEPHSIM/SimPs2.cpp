// The simulated PS/2 keyboard driver (SimPs2.h).
#include "SimPs2.h"

#include <windows.h>

#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "Ps2LinkKeyCodes.h"
#include "SimProtocol.h"

namespace zephsim {

namespace {

constexpr uint32_t kRegister = 0x83022018, kUnregister = 0x8302201C, kGetEvent = 0x83022020, kSendByte = 0x83022028,
                   kTimeStamp = 0x83022034;
constexpr size_t kEventSize = 37, kRecordSize = 25;
constexpr uint32_t kKindKey = 1, kKindInfo = 2;
constexpr uint32_t kKeyUp = 0x1, kKeyExtended = 0x2, kRoller = 0x8, kE3 = 0x10, kE4 = 0x20;
constexpr size_t kMaxQueued = 4096;

using Record = std::array<uint8_t, 4 + kRecordSize>;  // kind, then the record

// The keyboard behind the driver: what its info record says.
struct Keyboard {
  uint32_t model = 0, sub = 0, battery = 0, channel = 0, flags = 0, flock = 0;
  char key[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  uint32_t badBlocks = 0;  // key blocks still to be sent with a code the table lacks
  bool silent = false;     // commands are taken but never answered
};

struct Driver {
  uint64_t word = 0;         // the registration word: the listener's event
  HANDLE event = nullptr;    // our duplicate of it
  std::deque<Record> queue;
  std::vector<uint8_t> sent;  // bytes of the command being sent
  Keyboard keyboard;
  uint64_t stamp = 0;
};

std::mutex g_mutex;
std::map<std::string, Driver> g_drivers;

void Put32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) memcpy(&v, b.data() + at, 4);
  return v;
}

void Signal(Driver& d) {
  if (d.event && !d.queue.empty()) SetEvent(d.event);
}

// Without a listener the driver keeps nothing.
void Queue(Driver& d, const Record& r) {
  if (d.event == nullptr) return;
  if (d.queue.size() < kMaxQueued) d.queue.push_back(r);
  Signal(d);
}

void QueueKey(Driver& d, uint32_t flags, uint32_t value) {
  Record r = {};
  Put32(r.data(), kKindKey);
  Put32(r.data() + 4, flags);
  Put32(r.data() + 8, value);
  Queue(d, r);
}

void QueueInfo(Driver& d) {
  const Keyboard& k = d.keyboard;
  Record r = {};
  Put32(r.data(), kKindInfo);
  uint8_t* p = r.data() + 4;
  p[0] = static_cast<uint8_t>(k.model), p[1] = static_cast<uint8_t>(k.model >> 8);
  p[2] = static_cast<uint8_t>(k.sub), p[3] = static_cast<uint8_t>(k.sub >> 8);
  Put32(p + 5, k.battery);
  Put32(p + 9, k.channel);
  Put32(p + 17, k.flags);
  Put32(p + 21, k.flock);
  Queue(d, r);
}

// A block of the data channel: its header, its size, its bytes.
void QueueBlock(Driver& d, uint32_t header, const std::vector<uint8_t>& data, uint32_t size) {
  QueueKey(d, kE3, header);
  QueueKey(d, kE3, size);
  for (uint8_t b : data) QueueKey(d, kE4, b);
}

// The keyboard's answer to 7C 00 <command>.
void Answer(Driver& d, uint8_t command) {
  Keyboard& k = d.keyboard;
  if (k.silent) return;
  switch (command) {
    case 1: QueueInfo(d); break;
    case 13: k.channel = 0, QueueInfo(d); break;
    case 15: k.channel = 1, QueueInfo(d); break;
    case 23: k.flock = 1, QueueInfo(d); break;
    case 26: k.flock = 0, QueueInfo(d); break;
    case 2:
    case 3: QueueBlock(d, command, {0}, 0); break;  // a size of 0: one byte completes it
    case 9:
    case 10:
    case 11:
    case 12: {
      const uint32_t block = command - 9u;
      std::vector<uint8_t> codes;
      for (uint32_t i = 0; i < 4; ++i) codes.push_back(k.badBlocks ? 0xFF : Ps2LinkKeyCode(k.key[block * 4 + i]));
      if (k.badBlocks) --k.badBlocks;
      QueueBlock(d, 0x40 + block, codes, 4);
      break;
    }
    default: break;  // 18 and the others: no answer
  }
}

void DropListener(Driver& d) {
  if (d.event) CloseHandle(d.event);
  d.event = nullptr;
  d.word = 0;
}

bool Number(const std::string& s, unsigned long long max, unsigned long long* v) { return ParseNumber(s, v) && *v <= max; }

}  // namespace

uint32_t ServePs2Driver(const std::string& device, void* process, uint32_t code, const std::vector<uint8_t>& in,
                        uint32_t outSize, std::vector<uint8_t>* out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Driver& d = g_drivers[device];
  switch (code) {
    case kRegister: {
      if (in.size() != 8 || outSize != 8) return ERROR_INVALID_PARAMETER;
      DropListener(d);
      memcpy(&d.word, in.data(), 8);
      // The word is the listener's event, a handle of its own process.
      if (!DuplicateHandle(static_cast<HANDLE>(process), reinterpret_cast<HANDLE>(static_cast<uintptr_t>(d.word)),
                           GetCurrentProcess(), &d.event, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        d.event = nullptr;
        d.word = 0;
        return ERROR_INVALID_HANDLE;
      }
      *out = in;
      Signal(d);
      return 0;
    }
    case kUnregister:
      if (in.size() != 8 || d.event == nullptr || memcmp(in.data(), &d.word, 8) != 0) return ERROR_INVALID_PARAMETER;
      DropListener(d);
      d.queue.clear();
      *out = in;
      return 0;
    case kGetEvent: {
      if (in.size() != kEventSize || outSize != kEventSize || d.event == nullptr || memcmp(in.data(), &d.word, 8) != 0)
        return ERROR_INVALID_PARAMETER;
      if (d.queue.empty()) return ERROR_NO_MORE_ITEMS;
      *out = in;
      memcpy(out->data() + 8, d.queue.front().data(), d.queue.front().size());
      d.queue.pop_front();
      Signal(d);  // one record a read: the event again while more wait
      return 0;
    }
    case kSendByte: {
      if (in.size() != 4) return ERROR_INVALID_PARAMETER;
      const uint32_t byte = Get32(in, 0);
      if (byte > 0xFF) return ERROR_INVALID_PARAMETER;
      d.sent.push_back(static_cast<uint8_t>(byte));
      if (d.sent.size() == 1 && d.sent[0] != 0x7C) d.sent.clear();
      if (d.sent.size() == 2 && d.sent[1] != 0x00) d.sent.clear();
      if (d.sent.size() == 3) {
        Answer(d, d.sent[2]);
        d.sent.clear();
      }
      out->clear();
      return 0;
    }
    case kTimeStamp:
      if (in.size() != 8 || outSize != 8) return ERROR_INVALID_PARAMETER;
      out->assign(8, 0);
      memcpy(out->data(), &d.stamp, 8);
      return 0;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

void Ps2DriverReset(const std::string& device) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_drivers.find(device);
  if (it == g_drivers.end()) return;
  DropListener(it->second);
  it->second.queue.clear();
  it->second.sent.clear();
}

std::optional<std::string> Ps2Command(const std::vector<std::string>& w, bool has, std::vector<std::string>* lines) {
  if (w.empty() || w[0] != "ps2") return std::nullopt;
  const char* usage =
      "usage: ps2 <device> info [model=] [sub=] [battery=] [channel=] [flags=] [flock=] | key <scan> [up] [ext] | "
      "roller <n> | e3 <v> | e4 <v> | linkkey <16 of 0-9A-F> | badkey <blocks> | stamp <n> | silent on|off";
  if (w.size() < 2) return std::string(usage);
  if (!has) return std::string("ps2: no PS/2 driver");
  std::lock_guard<std::mutex> lock(g_mutex);
  Driver& d = g_drivers[w[1]];
  if (w.size() == 2) {
    const Keyboard& k = d.keyboard;
    char line[200];
    snprintf(line, sizeof line, "ps2 registered=%d queued=%u model=%u sub=%u battery=%u channel=%u flags=0x%X flock=%u",
             d.event ? 1 : 0, unsigned(d.queue.size()), k.model, k.sub, k.battery, k.channel, k.flags, k.flock);
    lines->push_back(line);
    return std::string();
  }
  const std::string& what = w[2];
  unsigned long long v = 0;
  if (what == "info") {
    Keyboard k = d.keyboard;
    for (size_t i = 3; i < w.size(); ++i) {
      const size_t eq = w[i].find('=');
      if (eq == std::string::npos) return std::string(usage);
      const std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
      uint32_t* field = key == "model"     ? &k.model
                        : key == "sub"     ? &k.sub
                        : key == "battery" ? &k.battery
                        : key == "channel" ? &k.channel
                        : key == "flags"   ? &k.flags
                        : key == "flock"   ? &k.flock
                                           : nullptr;
      const unsigned long long max = key == "model" || key == "sub" ? 0xFFFF : 0xFFFFFFFF;
      if (!field || !Number(value, max, &v)) return std::string("ps2: bad " + w[i]);
      *field = static_cast<uint32_t>(v);
    }
    d.keyboard = k;
    QueueInfo(d);
    return std::string();
  }
  if (what == "key") {
    if (w.size() < 4 || !Number(w[3], 0xFF, &v)) return std::string(usage);
    uint32_t flags = 0;
    for (size_t i = 4; i < w.size(); ++i) {
      if (w[i] == "up") flags |= kKeyUp;
      else if (w[i] == "ext") flags |= kKeyExtended;
      else return std::string(usage);
    }
    QueueKey(d, flags, static_cast<uint32_t>(v));
    return std::string();
  }
  if (what == "linkkey") {
    if (w.size() != 4 || w[3].size() != 16) return std::string(usage);
    for (char c : w[3])
      if (Ps2LinkKeyCode(c) == 0) return std::string("ps2: a link key of 0-9 and A-F");
    memcpy(d.keyboard.key, w[3].data(), 16);
    return std::string();
  }
  if (w.size() != 4) return std::string(usage);
  if (what == "roller" || what == "e3" || what == "e4" || what == "badkey") {
    long long n = 0;
    if (what == "roller" ? !ParseSigned(w[3], &n) || n < -8 || n > 7 : !Number(w[3], 0xFF, &v))
      return std::string(usage);
    if (what == "roller") QueueKey(d, kRoller, static_cast<uint32_t>(n) & 0xF);
    else if (what == "badkey") d.keyboard.badBlocks = static_cast<uint32_t>(v);
    else QueueKey(d, what == "e3" ? kE3 : kE4, static_cast<uint32_t>(v));
    return std::string();
  }
  if (what == "silent") {
    if (w[3] != "on" && w[3] != "off") return std::string(usage);
    d.keyboard.silent = w[3] == "on";
    return std::string();
  }
  if (what == "stamp") {
    if (!ParseNumber(w[3], &v)) return std::string(usage);
    d.stamp = v;
    return std::string();
  }
  return std::string(usage);
}

}  // namespace zephsim
