// A receiver's pairing lock and mode: the information change (0x4A) with
// which it answers a lock write, carrying the lock bit and the codes a test
// set, and the mode change (0x44) a test makes it report.
#include <string>

#include "SimWorld.h"

namespace zephsim {

namespace {

constexpr uint8_t kEweaveLock = 0xB2;
constexpr uint8_t kFirstRadio = 0x70;
constexpr uint8_t kLastRadio = 0x77;
constexpr uint8_t kModeRegister = 0x80;
constexpr uint8_t kInfoChange = 0x4A;
constexpr uint8_t kModeChange = 0x44;

bool Number(const std::string& s, unsigned long max, unsigned long* out) {
  try {
    size_t used = 0;
    const unsigned long v = std::stoul(s, &used, 0);
    if (used != s.size() || v > max) return false;
    *out = v;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

void ReceiverWrote(Device& receiver, uint8_t address, const std::vector<uint8_t>& value, uint32_t delay,
                   std::vector<Outgoing>* out) {
  if (value.empty()) return;
  // eWeave opens with 1 and closes with 2; a 27 MHz radio the other way.
  int open = -1;
  if (address == kEweaveLock && (value[0] == 1 || value[0] == 2)) open = value[0] == 1;
  if (address >= kFirstRadio && address <= kLastRadio && (value[0] == 1 || value[0] == 2)) open = value[0] == 2;
  if (open < 0) return;
  const uint8_t sub = receiver.desc.radio.lockNotification;
  receiver.lockOpen = open == 1;
  ++receiver.lockEpoch;
  auto n = Notification(receiver, receiver, sub, static_cast<uint8_t>(open), receiver.lockCodes[0],
                        receiver.lockCodes[1], receiver.lockCodes[2]);
  if (!n) return;
  n->delayMs = delay;
  out->push_back(*n);
  // An eWeave lock opened for some seconds closes by itself after them.
  if (open == 1 && address == kEweaveLock && value.size() > 2 && value[2] != 0)
    if (auto closing = Notification(receiver, receiver, sub, 0, 1, 0, 0)) {
      closing->delayMs = delay + value[2] * 1000u;
      closing->lockEpoch = receiver.lockEpoch;
      out->push_back(*closing);
    }
}

bool LockRefused(const Device& receiver, uint8_t address, uint8_t first, size_t paired) {
  return address == kEweaveLock && first == 1 && receiver.desc.slots != 0 && paired >= receiver.desc.slots;
}

uint8_t UnpairRequest(const Device& receiver, const std::vector<uint8_t>& q) {
  if (receiver.desc.kind != Kind::Receiver || q.size() < 6 || q[2] != 0x80 || q[3] != kEweaveLock || q[4] != 3)
    return 0;
  if (!receiver.desc.registers.count(kEweaveLock)) return 0;
  return q[5];
}

void LockExpired(Device& receiver, Outgoing* report) {
  receiver.lockOpen = false;
  const uint8_t* c = receiver.lockCodes;
  const bool set = c[0] || c[1] || c[2];
  if (report->bytes.size() >= 7) {
    report->bytes[4] = set ? c[0] : 1;
    report->bytes[5] = set ? c[1] : 0;
    report->bytes[6] = set ? c[2] : 0;
  }
}

std::optional<Outgoing> LockClosedByPairing(Device& receiver) {
  if (!receiver.lockOpen) return std::nullopt;
  receiver.lockOpen = false;
  ++receiver.lockEpoch;
  return Notification(receiver, receiver, receiver.desc.radio.lockNotification, 0, receiver.lockCodes[0],
                      receiver.lockCodes[1], receiver.lockCodes[2]);
}

std::optional<std::string> ReceiverControl(const std::vector<std::string>& w, Device* receiver,
                                           std::vector<Outgoing>* out) {
  if (w.empty() || (w[0] != "lockcodes" && w[0] != "modechange")) return std::nullopt;
  if (!receiver || receiver->desc.kind != Kind::Receiver) return std::string("unknown-receiver");
  unsigned long v[3] = {};
  if (w[0] == "lockcodes") {
    if (w.size() != 5 || !Number(w[2], 0xFF, &v[0]) || !Number(w[3], 0xFF, &v[1]) || !Number(w[4], 0xFF, &v[2]))
      return std::string("usage: lockcodes <receiver> <bits 8-15> <bits 16-23> <bits 24-31>");
    for (int i = 0; i < 3; ++i) receiver->lockCodes[i] = static_cast<uint8_t>(v[i]);
    return std::string();
  }
  if (w.size() != 3 || !Number(w[2], 0xFF, &v[0])) return std::string("usage: modechange <receiver> <mode>");
  auto reg = receiver->desc.registers.find(kModeRegister);
  if (reg != receiver->desc.registers.end() && !reg->second.empty()) reg->second[0] = static_cast<uint8_t>(v[0]);
  if (auto n = Notification(*receiver, *receiver, kModeChange, static_cast<uint8_t>(v[0]), 0, 0)) out->push_back(*n);
  return std::string();
}

}  // namespace zephsim
