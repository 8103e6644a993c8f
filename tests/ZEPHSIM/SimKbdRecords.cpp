// The records the keyboard drivers complete their pending reads with
// (SimKbdState.h): the keyboard filter's notifications and the receiver's
// status.
#include <cstring>
#include <strings.h>

#include "SimKbdState.h"
#include "SimProtocol.h"

namespace zephsim {

namespace {

constexpr size_t kNotifyRecord = 5, kStatusRecord = 20;

struct NotifyKind {
  const char* name;
  uint8_t id;
  size_t bytes;  // data bytes at most
};
// The third value bounds the data; the largest, 3, fills the record exactly after its two header
// bytes.
constexpr NotifyKind kNotifyKinds[] = {{"keymap", 1, 3}, {"sleep", 2, 1}, {"cc", 3, 3}, {"roller", 4, 1}};

struct StatusByte {
  const char* name;
  size_t at;
};
constexpr StatusByte kStatusBytes[] = {{"Battery", 6},  {"Channel", 7}, {"LockState", 8}, {"DeviceLocked", 9}, {"Unlock", 10},
                             {"Suspend", 11}, {"PowerUp", 12}, {"UserAct", 13},  {"DevBtn", 14},      {"SecLockReq", 15},
                             {"Secured", 16}, {"F-Lock", 17},  {"UndefinedKey", 18}};

}  // namespace

std::optional<std::string> KbdNotifyRecord(const std::vector<std::string>& w, std::vector<uint8_t>* record) {
  const std::string usage = "usage: kbdnotify <device> keymap|sleep|cc|roller <hex>";
  if (w.size() < 4) return usage;
  for (const NotifyKind& k : kNotifyKinds) {
    if (w[2] != k.name) continue;
    std::string hex;
    // Words are joined before parsing, so the data may be split by spaces: keymap with 01 02
    // becomes 0102 and gives the record 05 01 01 02 00.
    for (size_t i = 3; i < w.size(); ++i) hex += w[i];
    std::vector<uint8_t> data;
    if (!ParseHex(hex, &data) || data.empty() || data.size() > k.bytes) return usage;
    // Data shorter than the record leaves zeros behind it, and the record is touched only once the
    // data has passed its checks.
    record->assign(kNotifyRecord, 0);
    (*record)[0] = kNotifyRecord;
    (*record)[1] = k.id;
    memcpy(record->data() + 2, data.data(), data.size());
    return std::nullopt;
  }
  return usage;
}

std::optional<std::string> KbdStatusRecord(const std::vector<std::string>& w, uint32_t id, std::vector<uint8_t>* record) {
  // The defaults go in first and the named fields overwrite them. The id is stored low byte first
  // and only its low 16 bits fit: 0x1234 gives 0x34 at 4 and 0x12 at 5. A bad field returns the
  // error with the record already partly filled.
  record->assign(kStatusRecord, 0xFF);
  (*record)[0] = kStatusRecord;
  (*record)[1] = (*record)[2] = (*record)[3] = 0;
  (*record)[4] = static_cast<uint8_t>(id);
  (*record)[5] = static_cast<uint8_t>(id >> 8);
  (*record)[19] = 0;
  for (size_t i = 2; i < w.size(); ++i) {
    const size_t eq = w[i].find('=');
    const StatusByte* f = nullptr;
    // Names match without regard to case. A word with no equals sign matches nothing, so the value
    // after it is not parsed.
    for (const StatusByte& x : kStatusBytes)
      if (eq != std::string::npos && strcasecmp(w[i].substr(0, eq).c_str(), x.name) == 0) f = &x;
    std::vector<uint8_t> value;
    if (f == nullptr || !ParseHex(w[i].substr(eq + 1), &value) || value.size() != 1)
      return "usage: kbdstatus <device> <field>=<hex byte> ... (Battery Channel LockState DeviceLocked Unlock Suspend "
             "PowerUp UserAct DevBtn SecLockReq Secured F-Lock UndefinedKey)";
    (*record)[f->at] = value[0];
  }
  return std::nullopt;
}

}  // namespace zephsim
