// A paired device's update mode and the packets of its register 0xE2.
#include "SimUpdateLite.h"

#include <map>

#include "ReceiverProducts.h"
#include "SimProtocol.h"

namespace zephsim {

namespace {

// Keeps one LiteState per device name, which host writes advance and `lite` requests read or set
// up. LiteHostWrote first looks for the key word, which turns the update mode on, and in that mode
// decodes long writes to register 0xE2 by their flags byte. An ordered link loss comes before
// everything else, then poll, exit and image packet. LiteControl orders faults as packet numbers
// that LiteHostWrote compares with its running counts. Nothing here takes a lock, so callers must
// hold the world's.
constexpr uint8_t kShortWrite = 0x80, kLongWrite = 0x82, kKeyRegister = 0xF0, kPacketRegister = 0xE2;
constexpr uint8_t kFirst = 2, kExit = 4, kPoll = 8;
// How long the link is away while the device restarts in update mode.
constexpr int kSwitchMs = 150;

struct LiteState {
  bool updateMode = false;
  std::vector<uint8_t> taken;  // the bytes of the latest pass
  uint32_t passes = 0, packets = 0, inPass = 0, polls = 0, exits = 0, signatures = 0;
  uint8_t toggle = 0;
  // Faults: by packet of a pass (restart, refusal, missing toggle), by
  // packet since ordered (link loss); 0 none.
  uint32_t restartAt = 0, restartPasses = 0, refuseAt = 0, notoggleAt = 0, lossAt = 0, lossMs = 0;
  uint32_t pollsToComplete = 1;
};

std::map<std::string, LiteState> g_states;

bool KeyIs(const std::vector<uint8_t>& q, const char* key) {
  return q.size() >= 7 && q[4] == uint8_t(key[0]) && q[5] == uint8_t(key[1]) && q[6] == uint8_t(key[2]);
}

bool IsKeyWrite(const Device& child, const std::vector<uint8_t>& q) {
  // Guards the reads of q[2] and q[3] below, which come before KeyIs checks the size itself.
  if (q.size() < 7) return false;
  if (!child.desc.protocol2) return q[2] == kShortWrite && q[3] == kKeyRegister && KeyIs(q, QJ_UPDATE_KEY_10);
  const FeatureDesc* f = FeatureWithId(child, 0x00C0);
  // The feature's index varies by device, so it is looked up. Function 0 is the high four bits of
  // q[3]; the low four may hold any software id.
  return f && q[2] == f->index && (q[3] >> 4) == 0 && KeyIs(q, QJ_UPDATE_KEY_20);
}

}  // namespace

LiteOutcome LiteHostWrote(const Device& owner, const Device& child, bool inRange, const std::vector<uint8_t>& q) {
  LiteOutcome r;
  if (!inRange) return r;
  LiteState& s = g_states[child.desc.name];
  // Tested before the mode, so a repeated key word drops the link again. `answered` stays false:
  // the key word gets no report from here.
  if (IsKeyWrite(child, q)) {
    s.updateMode = true;
    r.dropLinkMs = kSwitchMs;
    return r;
  }
  // Twenty bytes are the header of five and the 15 image bytes copied below; a shorter write is
  // left unanswered and uncounted.
  if (!s.updateMode || q.size() < 20 || q[2] != kLongWrite || q[3] != kPacketRegister) return r;
  const int col = ShortOrLong(owner, true);
  if (col < 0) return r;
  r.answered = true;
  const uint32_t delay = std::max(owner.desc.delayMs, child.desc.delayMs);
  auto answer = [&](uint8_t flags) { r.out.push_back(Report(owner, col, delay, {q[1], q[2], q[3]}, {flags, 0, 0})); };
  const uint8_t flags = q[4];
  // Counts polls and exits too, so an ordered loss can fall on one of them.
  ++s.packets;
  if (s.lossAt && s.packets == s.lossAt) {
    // The packet is lost with the link: the receiver answers that the
    // device is not there.
    s.lossAt = 0;
    // The loss fires once and returns before the pass is touched: no bytes taken, no toggle, so
    // the host can send the same packet again.
    r.out.push_back(Report(owner, ShortOrLong(owner, false), delay, {q[1], 0x8F, q[2], q[3], 9}));
    r.dropLinkMs = static_cast<int>(s.lossMs);
    return r;
  }
  if (flags & kPoll) {
    ++s.polls;
    // With `polls 3` the first two polls of a pass answer 0 and the third 4; with 0 no poll
    // completes.
    answer(s.pollsToComplete && s.polls >= s.pollsToComplete ? 4 : 0);
    return r;
  }
  if (flags & kExit) {
    ++s.exits;
    // The bytes and counts stay, so `lite <device>` can still show them after the exit.
    s.updateMode = false;
    answer(0);
    return r;
  }
  if (flags & kFirst) {
    s.taken.clear();
    s.inPass = 0;
    // From 0 the toggle makes the answers of a pass run 1, 0, 1, 0.
    s.toggle = 0;
    s.polls = 0;
    ++s.passes;
  }
  ++s.inPass;
  // The refused packet has used up its number, so the next one is accepted. The order stays and
  // strikes again in a later pass.
  if (s.refuseAt && s.inPass == s.refuseAt) {
    answer(8);
    return r;
  }
  // `restart 5 2` answers the fifth packet of passes 1 and 2 with a restart and lets pass 3
  // through. Passes are counted from the last clear, not from the order.
  if (s.restartAt && s.inPass == s.restartAt && s.passes <= s.restartPasses) {
    ++s.signatures;
    answer(2);
    return r;
  }
  s.taken.insert(s.taken.end(), q.begin() + 5, q.begin() + 20);
  // The bytes are taken all the same; with `notoggle 3` the answers run 1, 0, 0, 1.
  if (!(s.notoggleAt && s.inPass == s.notoggleAt)) s.toggle ^= 1;
  answer(s.toggle);
  return r;
}

std::optional<std::string> LiteControl(const std::vector<std::string>& w, const Device* d, std::vector<std::string>* lines) {
  if (w[0] != "lite") return std::nullopt;
  const char* usage =
      "usage: lite <device> [clear|restart <n> [<passes>]|refuse <n>|loss <n> <ms>|notoggle <n>|polls <n>]";
  if (!d || w.size() < 2) return std::string(usage);
  LiteState& s = g_states[d->desc.name];
  unsigned long long a = 0, b = 0;
  // The cap of 0xFFFFFF keeps the casts to 32 bits, and that of the loss time to int, exact.
  auto number = [&](size_t i, unsigned long long* v) { return i < w.size() && ParseNumber(w[i], v) && *v <= 0xFFFFFF; };
  if (w.size() == 2) {
    char head[160];
    snprintf(head, sizeof head, "lite mode=%d passes=%u packets=%u polls=%u exits=%u signatures=%u hex=",
             s.updateMode ? 1 : 0, s.passes, s.packets, s.polls, s.exits, s.signatures);
    lines->push_back(head + HexOf(s.taken));
    return std::string();
  }
  const std::string& what = w[2];
  if (what == "clear" && w.size() == 3) {
    // Ends the update mode as well as the counts and faults.
    s = LiteState();
  } else if (what == "restart" && (w.size() == 4 || w.size() == 5) && number(3, &a) && (w.size() == 4 || number(4, &b))) {
    s.restartAt = static_cast<uint32_t>(a);
    s.restartPasses = w.size() == 5 ? static_cast<uint32_t>(b) : 1;
  } else if (what == "refuse" && w.size() == 4 && number(3, &a)) {
    s.refuseAt = static_cast<uint32_t>(a);
  } else if (what == "loss" && w.size() == 5 && number(3, &a) && number(4, &b) && a > 0) {
    // Relative to now: after 10 packets, `loss 3 500` strikes the 13th for 500 ms. Zero is refused
    // because it would name a packet already counted.
    s.lossAt = s.packets + static_cast<uint32_t>(a);
    s.lossMs = static_cast<uint32_t>(b);
  } else if (what == "notoggle" && w.size() == 4 && number(3, &a)) {
    s.notoggleAt = static_cast<uint32_t>(a);
  } else if (what == "polls" && w.size() == 4 && number(3, &a)) {
    s.pollsToComplete = static_cast<uint32_t>(a);
  } else {
    return std::string(usage);
  }
  return std::string();
}

void LiteSetUpdateMode(const std::string& device) { g_states[device].updateMode = true; }

void LiteForget(const std::string& device) { g_states.erase(device); }
void LiteForgetAll() { g_states.clear(); }

}  // namespace zephsim
