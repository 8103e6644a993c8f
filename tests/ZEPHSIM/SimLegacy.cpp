// The simulated legacy mouse driver (SimLegacy.h).
#include "SimLegacy.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

#include "SimProtocol.h"

namespace zephsim {

namespace {

constexpr int32_t kNotImplemented = -22, kNoDevice = -1, kNotCapable = -12, kBadParameter = -3, kBadHandle = -37;

// Guards the maps below and the handle counter. LegacyDescribed, ServeLegacyDriver and
// LegacyCommand take it; Function and Send expect it held and must not lock it again, since it is
// not recursive.
std::mutex g_mutex;
std::map<std::string, std::vector<LegacyDesc>> g_drivers;  // by control device
std::map<std::string, std::map<uint32_t, uint32_t>> g_driverParams;
// A set notification: its device number, slot message, type and mask.
struct Notification {
  uint32_t number, message, type, mask;
};
std::map<std::string, std::map<uint64_t, Notification>> g_notifications;  // by the handle the driver gave
// Counts up across all devices and is not reset, so a handle is not given twice and 0 is not a
// handle.
uint64_t g_nextNotification = 0x100;
// What 279 gave: the module's window, its messages and its event (ours).
struct Enabled {
  uint64_t window = 0;
  uint32_t changeMessage = 0;
  HANDLE event = nullptr;
};
std::map<std::string, Enabled> g_enabled;
struct Message {
  uint64_t window;
  uint32_t message;
  uint64_t lParam;
};
// Filled by Send and emptied by function 284, oldest first.
std::map<std::string, std::deque<Message>> g_messages;
// legacyfault: the next `left` requests of a function answer `status`.
struct StatusFault {
  uint32_t function, left;
  int32_t status;
};
std::map<std::string, std::vector<StatusFault>> g_faults;

// What a set parameter reads back as: the prescaler, the sensor index and
// the table index are set and got under two numbers.
uint32_t ReadBackParam(uint32_t set) {
  // Function 585 stores under the number returned here: setting 27 to 5 makes function 584 answer
  // 5 for 26.
  switch (set) {
    case 27: return 26;
    case 20: return 19;
    case 134: return 133;
    default: return set;
  }
}

// The number of the device with the latest stamp, when any has one.
std::optional<uint32_t> LastUsed(const std::vector<LegacyDesc>& devs) {
  // A stamp of 0 counts as none. The comparison is strict, so equal stamps keep the lower number:
  // stamps 0, 7, 7 give device 1.
  std::optional<uint32_t> last;
  for (uint32_t i = 0; i < devs.size(); ++i)
    if (devs[i].stamp != 0 && (!last || devs[i].stamp > devs[*last].stamp)) last = i;
  return last;
}

bool Number(const std::string& s, unsigned long long max, unsigned long long* v) { return ParseNumber(s, v) && *v <= max; }

std::optional<std::string> Apply(const std::string& key, const std::string& value, LegacyDesc* d) {
  unsigned long long v = 0;
  if (key == "path") return d->path = value, std::nullopt;
  if (key == "param") {
    const size_t colon = value.find(':');
    unsigned long long n = 0;
    if (colon == std::string::npos || !Number(value.substr(0, colon), 0xFFFF, &n) ||
        !Number(value.substr(colon + 1), 0xFFFFFFFF, &v))
      return std::string("legacy: param=<number>:<value>");
    // The number is stored as written, without ReadBackParam, so a description must name the
    // number that is read: 26, not 27.
    d->params[static_cast<uint32_t>(n)] = static_cast<uint32_t>(v);
    return std::nullopt;
  }
  // The bound is inclusive and is checked before the setter runs, so the setters' narrowing casts
  // lose nothing.
  struct Field {
    const char* name;
    unsigned long long max;
    void (*set)(LegacyDesc*, unsigned long long);
  };
  static const Field fields[] = {
      {"model", 0xFFFFFFFF, [](LegacyDesc* x, unsigned long long n) { x->model = uint32_t(n); }},
      {"plugged", 0xFFFFFFFF, [](LegacyDesc* x, unsigned long long n) { x->plugged = uint32_t(n); }},
      {"uid", 0xFFFFFFFF, [](LegacyDesc* x, unsigned long long n) { x->uid = uint32_t(n); }},
      {"bus", 0xFFFF, [](LegacyDesc* x, unsigned long long n) { x->connection = uint16_t(n); }},
      {"vid", 0xFFFF, [](LegacyDesc* x, unsigned long long n) { x->vid = uint16_t(n); }},
      {"pid", 0xFFFF, [](LegacyDesc* x, unsigned long long n) { x->pid = uint16_t(n); }},
      {"node", 0xFFFFFFFF, [](LegacyDesc* x, unsigned long long n) { x->node = uint32_t(n); }},
      {"speed", 1, [](LegacyDesc* x, unsigned long long n) { x->speed = n != 0; }},
      {"channel", 0xFFFFFFFF, [](LegacyDesc* x, unsigned long long n) { x->channel = uint32_t(n); }},
      {"stamp", ~0ull, [](LegacyDesc* x, unsigned long long n) { x->stamp = n; }},
  };
  for (const Field& f : fields) {
    if (key != f.name) continue;
    if (!Number(value, f.max, &v)) return std::string("legacy: bad value for " + key);
    f.set(d, v);
    return std::nullopt;
  }
  return std::string("legacy: no field " + key);
}

// Splits each word at its first equals sign, so a path may contain more of them. It stops at the
// first bad word, and fields set by the words before it stay changed.
std::optional<std::string> ApplyAll(const std::vector<std::string>& words, size_t from, LegacyDesc* d) {
  for (size_t i = from; i < words.size(); ++i) {
    const size_t eq = words[i].find('=');
    if (eq == std::string::npos || eq == 0) return std::string("legacy: key=value expected, not " + words[i]);
    if (auto why = Apply(words[i].substr(0, eq), words[i].substr(eq + 1), d)) return why;
  }
  return std::nullopt;
}

// A read that would pass the end gives 0, and Put drops such a write whole, so a short record is
// neither overrun nor grown.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= b.size()) memcpy(&v, b.data() + at, 4);
  return v;
}
void Put(std::vector<uint8_t>* b, size_t at, const void* v, size_t n) {
  if (at + n <= b->size()) memcpy(b->data() + at, v, n);
}
void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) { Put(b, at, &v, 4); }
void Put16(std::vector<uint8_t>* b, size_t at, uint16_t v) { Put(b, at, &v, 2); }

// The answer of one device function into the record: the driver's status.
int32_t Function(const std::string& device, HANDLE process, std::vector<LegacyDesc>& devs, uint32_t n,
                 std::vector<uint8_t>* r) {
  // The record r is request and reply in one. Device functions carry the device number at offset
  // 4; the functions in the first switch serve the whole driver, and some use that offset
  // otherwise, so a number out of range only matters after that switch.
  const uint32_t number = Get32(*r, 4);
  LegacyDesc* d = number < devs.size() ? &devs[number] : nullptr;
  switch (n) {
    case 264: {
      const uint64_t count = devs.size();
      Put(r, 8, &count, 8);
      return 0;
    }
    case 271:
      g_driverParams[device][Get32(*r, 4)] = Get32(*r, 8);
      return 0;
    case 279: {
      Enabled& e = g_enabled[device];
      // Closing the earlier duplicate before the entry is cleared keeps a repeated call from
      // leaking a handle.
      if (e.event) CloseHandle(e.event);
      e = {};
      uint64_t window = 0, event = 0;
      if (r->size() != 40) return kBadParameter;
      memcpy(&window, r->data() + 8, 8);
      memcpy(&event, r->data() + 32, 8);
      e.window = window;
      e.changeMessage = Get32(*r, 16);
      // The event is the main process's: ours is a duplicate of it.
      if (!DuplicateHandle(process, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(event)), GetCurrentProcess(),
                           &e.event, 0, FALSE, DUPLICATE_SAME_ACCESS))
        e.event = nullptr;
      return 0;
    }
    case 280: {
      uint64_t h = 0;
      // A record too short leaves 0, which matches no handle and so gives kBadHandle.
      if (r->size() >= 16) memcpy(&h, r->data() + 8, 8);
      return g_notifications[device].erase(h) ? 0 : kBadHandle;
    }
    case 274: {
      const std::optional<uint32_t> last = LastUsed(devs);
      if (!last) return kNoDevice;
      Put32(r, 8, *last);
      return 0;
    }
    case 288: {
      const std::optional<uint32_t> last = LastUsed(devs);
      if (!last) return kNoDevice;
      Put32(r, 4, *last);
      Put(r, 8, &devs[*last].stamp, 8);
      return 0;
    }
    case 284: {
      if (r->size() != 160) return kBadParameter;
      std::deque<Message>& q = g_messages[device];
      // A 160-byte record has a 32-byte head and room for four 32-byte messages, hence the cap.
      // With 6 queued and 10 asked for, 4 are copied, 2 stay and offset 16 is set to 1 for more to
      // come.
      const uint32_t n = std::min<uint32_t>(std::min<uint32_t>(Get32(*r, 20), 4), static_cast<uint32_t>(q.size()));
      for (uint32_t i = 0; i < n; ++i) {
        // A reference into the queue, so each field must be copied before pop_front.
        const Message& m = q.front();
        const uint64_t zero = 0;
        Put(r, 32 + 32 * i, &m.window, 8);
        Put32(r, 40 + 32 * i, m.message);
        Put(r, 48 + 32 * i, &zero, 8);
        Put(r, 56 + 32 * i, &m.lParam, 8);
        q.pop_front();
      }
      Put32(r, 24, n);
      Put32(r, 16, q.empty() ? 0 : 1);
      return 0;
    }
    default:
      break;
  }
  if (!d) return kNoDevice;
  switch (n) {
    case 512:
      // The node number is split around the vendor id: 0x00120034 puts 0x0034 at 10 and 0x0012 at
      // 14.
      Put16(r, 8, d->connection);
      Put16(r, 10, static_cast<uint16_t>(d->node & 0xFFFF));
      Put16(r, 12, d->vid);
      Put16(r, 14, static_cast<uint16_t>(d->node >> 16));
      Put16(r, 16, d->pid);
      return 0;
    case 513: Put32(r, 8, d->model); return 0;
    case 587: Put32(r, 8, d->plugged); return 0;
    case 516:
      if (!d->speed) return kNotCapable;
      Put32(r, 8, d->speedX);
      Put32(r, 12, d->speedY);
      return 0;
    case 517:
      if (!d->speed) return kNotCapable;
      d->speedX = Get32(*r, 8);
      d->speedY = Get32(*r, 12);
      return 0;
    case 561:
      // The path is widened to 260 two-byte characters, with zeros after its end. The cast to
      // uint8_t keeps a byte such as 0xE9 from being sign-extended to 0xFFE9.
      for (size_t i = 0; i < 260; ++i) Put16(r, 12 + 2 * i, i < d->path.size() ? uint8_t(d->path[i]) : 0);
      return 0;
    case 584: {
      const uint32_t p = Get32(*r, 8);
      if (p == 8) return Put32(r, 12, d->uid), 0;
      auto it = d->params.find(p);
      if (it == d->params.end()) return kBadParameter;
      Put32(r, 12, it->second);
      return 0;
    }
    case 585:
      d->params[ReadBackParam(Get32(*r, 8))] = Get32(*r, 12);
      return 0;
    case 514: Put32(r, 8, d->acceleration); return 0;
    case 515: d->acceleration = Get32(*r, 8); return 0;
    case 524: d->swap = Get32(*r, 8); return 0;
    // A number never mapped reads back as itself.
    case 526: Put32(r, 12, d->mapping.count(Get32(*r, 8)) ? d->mapping[Get32(*r, 8)] : Get32(*r, 8)); return 0;
    case 527: d->mapping[Get32(*r, 8)] = Get32(*r, 12); return 0;
    case 532: Put32(r, 8, d->orientation); return 0;
    case 533: d->orientation = Get32(*r, 8); return 0;
    case 534: Put32(r, 8, d->channel); return 0;
    case 543: Put32(r, 8, d->chording); return 0;
    case 544: d->chording = Get32(*r, 8); return 0;
    case 588: return 0;
    case 558: {
      if (r->size() != 56) return kBadParameter;
      // The handle goes back at offset 32, and function 280 later takes it at offset 8 to drop the
      // entry.
      const uint64_t h = g_nextNotification++;
      g_notifications[device][h] = {number, Get32(*r, 16), Get32(*r, 20), Get32(*r, 24)};
      Put(r, 32, &h, 8);
      if (Get32(*r, 20) == 0) Put32(r, 24, 0);  // the buttons' state: none down
      return 0;
    }
    default:
      return kNotImplemented;
  }
}

}  // namespace

std::optional<std::string> ParseLegacyLine(const std::vector<std::string>& words, LegacyDesc* out) {
  *out = LegacyDesc{};
  return ApplyAll(words, 1, out);
}

void LegacyDescribed(const std::string& device, const std::vector<LegacyDesc>& devices) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_drivers[device] = devices;
  g_driverParams[device].clear();
  // Notifications go with the old list because they hold device numbers, which may mean other
  // devices in the new one.
  g_notifications[device].clear();
  g_faults[device].clear();
}

uint32_t ServeLegacyDriver(const std::string& device, void* process, uint32_t code, const std::vector<uint8_t>& in, uint32_t outSize,
                           std::vector<uint8_t>* out) {
  // CTL_CODE(0xF, 0x800 + n, METHOD_BUFFERED, FILE_ANY_ACCESS)
  if ((code >> 16) != 0xF || (code & 3) != 0 || ((code >> 2) & 0xFFF) < 0x800) return ERROR_INVALID_FUNCTION;
  // The reply has the size of the request. Eight bytes cover the status at 0 and the device number
  // at 4.
  if (in.size() < 8 || outSize != in.size()) return ERROR_INVALID_PARAMETER;
  // Function 264 arrives as code 0xF2420: shifted and masked that is 0x908, and less 0x800 it is
  // 0x108, or 264.
  const uint32_t n = ((code >> 2) & 0xFFF) - 0x800;
  std::lock_guard<std::mutex> lock(g_mutex);
  *out = in;
  int32_t status = 0;
  // A fault takes the place of the function, which is not run, so a faulted set changes nothing.
  // The first entry for the function is used up before a later one for it counts.
  std::vector<StatusFault>& faults = g_faults[device];
  auto fault = std::find_if(faults.begin(), faults.end(), [&](const StatusFault& f) { return f.function == n; });
  if (fault != faults.end()) {
    status = fault->status;
    if (--fault->left == 0) faults.erase(fault);
  } else {
    status = Function(device, static_cast<HANDLE>(process), g_drivers[device], n, out);
  }
  // The return value 0 says only that the request reached the driver; a failing function shows in
  // this status.
  Put(out, 0, &status, 4);
  return 0;
}

namespace {

// Hands a driver message to the module: queued with the event set, or
// posted (false when the window could not be reached from here).
bool Send(const std::string& device, uint32_t message, uint64_t lParam, bool post) {
  Enabled& e = g_enabled[device];
  if (post)
    return PostMessageA(reinterpret_cast<HWND>(static_cast<uintptr_t>(e.window)), message, 0,
                        static_cast<LPARAM>(lParam)) != FALSE;
  g_messages[device].push_back({e.window, message, lParam});
  if (e.event) SetEvent(e.event);
  return true;
}

}  // namespace

// Returns nothing for a command of another kind, an empty string on success and the error text
// otherwise.
std::optional<std::string> LegacyCommand(const std::vector<std::string>& w) {
  if (!w.empty() && (w[0] == "legacy" || w[0] == "legacychange")) {
    const bool post = w.back() == "post";
    const size_t words = w.size() - (post ? 1 : 0);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (w.size() < 2 || !g_drivers.count(w[1])) return std::string("legacy: no legacy driver");
    if (w[0] == "legacychange") {
      if (words != 2) return std::string("usage: legacychange <device> [post]");
      return Send(w[1], g_enabled[w[1]].changeMessage, 0, post) ? std::string() : std::string("legacy: post failed");
    }
    unsigned long long n = 0, a = 0, b = 0;
    if (words < 5 || !ParseNumber(w[2], &n) || !ParseNumber(w[4], &a) || (words == 6 && !ParseNumber(w[5], &b)))
      return std::string("usage: legacy <device> <number> buttons <mask>|move <dx> <dy>|cordless <bits> [post]");
    // The type selects the notifications that want the message. A move packs both deltas into the
    // low 16 bits, dx lowest: 3 and 2 give 0x0203.
    uint32_t type = 0;
    uint64_t lParam = a;
    if (w[3] == "buttons" && words == 5) type = 0;
    else if (w[3] == "cordless" && words == 5) type = 3;
    else if (w[3] == "move" && words == 6) type = 4, lParam = (a & 0xFF) | (b & 0xFF) << 8;
    else return std::string("legacy: buttons, move or cordless");
    // Each matching notification gets its own message. A failed post ends the loop, with the
    // earlier ones already sent.
    size_t sent = 0;
    for (const auto& [h, x] : g_notifications[w[1]])
      if (x.number == n && x.type == type) {
        if (!Send(w[1], x.message, lParam, post)) return std::string("legacy: post failed");
        ++sent;
      }
    return sent ? std::string() : std::string("legacy: no notification wants it");
  }
  if (!w.empty() && w[0] == "legacyfault") {
    unsigned long long fn = 0, n = 0;
    long long status = 0;
    // The count must be at least 1, since ServeLegacyDriver decrements before comparing with 0 and
    // would wrap. A status of 0 is refused because it would report success.
    if (w.size() != 6 || !ParseNumber(w[2], &fn) || fn > 0xFFF || !ParseNumber(w[3], &n) || n == 0 || n > 1000 ||
        w[4] != "status" || !ParseSigned(w[5], &status) || status == 0)
      return std::string("usage: legacyfault <device> <function> <n> status <lStatus>");
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_drivers.count(w[1])) return std::string("legacy: no legacy driver");
    g_faults[w[1]].push_back({uint32_t(fn), uint32_t(n), int32_t(status)});
    return std::string();
  }
  if (w.empty() || w[0] != "legacyset") return std::nullopt;
  unsigned long long n = 0;
  if (w.size() < 3 || !ParseNumber(w[2], &n)) return std::string("usage: legacyset <device> <number> key=value...");
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_drivers.find(w[1]);
  if (it == g_drivers.end()) return std::string("legacyset: no legacy driver " + w[1]);
  // With two devices, 0 and 1 are changed, 2 adds a third and 3 is refused, which keeps the
  // numbers without gaps.
  if (n > it->second.size()) return std::string("legacyset: no device " + w[2]);
  // One past the last adds a device.
  if (n == it->second.size()) it->second.emplace_back();
  return ApplyAll(w, 3, &it->second[n]).value_or("");
}

}  // namespace zephsim
