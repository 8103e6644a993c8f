// A paired device in recovery mode behind its receiver.
#include "SimRecovery.h"

#include "ReceiverProducts.h"
#include "SimUpdateLite.h"

namespace zephsim {

namespace {

constexpr uint8_t kShortWrite = 0x80, kLiteRegister = 0xF0;

bool IsLookForRecovery(const std::vector<uint8_t>& q) {
  static const char enter[] = QJ_LITE_ENTER;
  return q.size() >= 7 && q[2] == kShortWrite && q[3] == kLiteRegister && q[4] == uint8_t(enter[0]) &&
         q[5] == uint8_t(enter[1]) && q[6] == kRecoveryIndex;
}

}  // namespace

std::optional<std::string> RecoveryCommand(const std::vector<std::string>& w, const WorldAccess& world) {
  if (w[0] != "recovery") return std::nullopt;
  const char* usage = "usage: recovery <device> <receiver>|off";
  Device* d = w.size() == 3 ? world.find(w[1]) : nullptr;
  if (!d) return std::string(usage);
  if (w[2] == "off") {
    if (!d->recovery) return std::string("not-in-recovery " + d->desc.name);
    d->recovery = false;
    d->receiver.clear();
    d->slot = 0;
    return std::string();
  }
  Device* r = world.find(w[2]);
  if (!r || r->desc.kind != Kind::Receiver) return std::string(usage);
  if (d == r || d->plugged || !d->receiver.empty()) return std::string("in-use " + d->desc.name);
  for (Device* x : world.devices())
    if (x->recovery && x->receiver == r->desc.name) return std::string("recovery-taken " + r->desc.name);
  d->recovery = true;
  d->receiver = r->desc.name;
  d->slot = kRecoveryIndex;
  d->inRange = true;
  return std::string();
}

std::vector<Outgoing> RecoveryHostWrote(const Device& owner, const std::vector<Device*>& devices,
                                        const std::vector<uint8_t>& q) {
  std::vector<Outgoing> out;
  if (owner.desc.kind != Kind::Receiver || !IsLookForRecovery(q)) return out;
  for (const Device* d : devices)
    if (d->recovery && d->receiver == owner.desc.name && d->inRange)
      if (auto n = ConnectNotification(owner, *d)) {
        // In its update mode already; it connects after the write's answer.
        LiteSetUpdateMode(d->desc.name);
        n->delayMs = owner.desc.delayMs + 5;
        out.push_back(*n);
      }
  return out;
}

}  // namespace zephsim
