// The framed-transfer peer: frames are 0x90..0x97 reports on any vendor
// collection (bit 1 asks for an acknowledge), control packets 0x50 reports on
// the short collection; notifications go out on the short collection.
#include "SimHot.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <random>

#include "SimMemory.h"
#include "SimProtocol.h"

namespace zephsim {

namespace {

enum class AckMode { Normal, Wrong, Never };

// A notification to send when the peer has taken `frames` more frames; it
// stands in for that frame's acknowledge.
struct Order {
  uint32_t frames;
  uint8_t code, p0, p1, p2;
};

struct Peer {
  AckMode ack = AckMode::Normal;
  std::deque<Order> orders;
  uint32_t frames = 0;    // frames taken
  uint32_t controls = 0;  // control packets taken
  // The transfer being reassembled for a memory: its first frame's counter
  // and the payloads by their place.
  uint8_t firstCounter = 0;
  std::vector<uint8_t> data;
  bool started = false;
};

// A memory device's data frame in its place; true with the data complete.
bool Reassemble(Peer& peer, const Device& owner, size_t collection, const std::vector<uint8_t>& bytes) {
  const size_t payload = owner.desc.collections[collection].outLength - 4;
  if ((bytes[2] & 0x01) == 0) {
    peer.started = true;
    peer.firstCounter = bytes[3];
    peer.data.clear();
  }
  if (!peer.started) return false;
  const size_t at = static_cast<uint8_t>(bytes[3] - peer.firstCounter) * payload;
  if (peer.data.size() < at + payload) peer.data.resize(at + payload);
  std::copy(bytes.begin() + 4, bytes.begin() + 4 + static_cast<long>(payload), peer.data.begin() + static_cast<long>(at));
  if (peer.data.size() < 9) return false;
  const size_t total = 9 + (static_cast<size_t>(peer.data[5]) << 8 | peer.data[6]);
  // Complete at the frame that reaches the end; a transfer whose length
  // leaves the sector ends at the largest write a transfer can make.
  if (peer.data.size() < std::min<size_t>(total, 9 + 512 + payload)) return false;
  peer.started = false;
  return true;
}

std::map<std::string, Peer> g_peers;

int VendorShort(const Device& d) { return FindVendorCollection(d, 1); }

// A notification of device d (a receiver's child with its slot) on owner's
// short collection.
std::optional<Outgoing> Notify(const Device& owner, const Device& d, uint8_t code, uint8_t p0, uint8_t p1, uint8_t p2,
                               uint32_t delay) {
  auto n = Notification(owner, d, 0x50, code, p0, p1, p2);
  if (n) n->delayMs = delay;
  return n;
}

bool Number(const std::string& text, unsigned long max, unsigned long* v) {
  char* end = nullptr;
  *v = strtoul(text.c_str(), &end, 0);
  return !text.empty() && *end == 0 && *v <= max;
}

}  // namespace

bool HotHostWrote(const Device& owner, const Device& target, bool inRange, size_t collection,
                  const std::vector<uint8_t>& bytes, std::vector<Outgoing>* out) {
  if (bytes.size() < 7 || target.desc.protocol2) return false;
  const uint8_t sub = bytes[2];
  const bool frame = (sub & 0xF8) == 0x90;
  const bool control = sub == 0x50 && static_cast<int>(collection) == VendorShort(owner);
  if (!frame && !control) return false;
  // A child out of range hears nothing: the receiver answers for it.
  if (!inRange) return false;
  Peer& peer = g_peers[target.desc.name];
  const uint32_t delay = std::max(owner.desc.delayMs, target.desc.delayMs);
  // A keyboard's display child answers under its own index.
  const bool display = target.desc.displayIndex >= 0 && bytes[1] == target.desc.displayIndex;
  auto Notify = [&](const Device& o, const Device& d, uint8_t code, uint8_t p0, uint8_t p1, uint8_t p2, uint32_t ms) {
    auto n = zephsim::Notify(o, d, code, p0, p1, p2, ms);
    if (n && display && n->bytes.size() > 1) n->bytes[1] = bytes[1];
    return n;
  };
  if (control) {
    ++peer.controls;
    // The answer to transport parameters is acknowledged in turn.
    if (bytes[3] == 5)
      if (auto n = Notify(owner, target, 5, bytes[4], bytes[5], 0, delay)) out->push_back(*n);
    return true;
  }
  ++peer.frames;
  const bool complete = HasMemory(target) && Reassemble(peer, owner, collection, bytes);
  if (HasMemory(target) && peer.data.size() >= 9)
    MemoryFrame(target, peer.data, static_cast<uint8_t>(bytes[3] - peer.firstCounter) + 1u);
  // A memory write that cannot be made: error 8 instead of the acknowledge.
  if (complete && !MemoryTransfer(target, peer.data)) {
    peer.data.clear();
    if (auto n = Notify(owner, target, 8, bytes[3], 0, 0, delay)) out->push_back(*n);
    return true;
  }
  bool ordered = false;
  for (auto it = peer.orders.begin(); it != peer.orders.end();) {
    if (--it->frames != 0) {
      ++it;
      continue;
    }
    if (auto n = Notify(owner, target, it->code, it->p0, it->p1, it->p2, delay)) out->push_back(*n);
    ordered = true;
    it = peer.orders.erase(it);
  }
  if (ordered || (sub & 0x02) == 0) return true;
  switch (peer.ack) {
    case AckMode::Normal:
      if (auto n = Notify(owner, target, 1, bytes[3], 0, 0, delay)) out->push_back(*n);
      break;
    case AckMode::Wrong:
      // Another frame's counter first, the right one after it.
      if (auto n = Notify(owner, target, 1, static_cast<uint8_t>(bytes[3] + 0x40), 0, 0, delay)) out->push_back(*n);
      if (auto n = Notify(owner, target, 1, bytes[3], 0, 0, delay + 50)) out->push_back(*n);
      break;
    case AckMode::Never: break;
  }
  return true;
}

void HotControl(const std::vector<std::string>& w, const Device& d, std::vector<std::string>* lines,
                std::string* status, std::vector<Outgoing>* out) {
  static const char kUsage[] =
      "error usage: hot <device> ack normal|wrong|never | at <n> <code> [p0 [p1 [p2]]] | fuzz <n> [seed=<s>] | state | "
      "clear";
  Peer& peer = g_peers[d.desc.name];
  *status = "ok";
  const std::string what = w.size() > 2 ? w[2] : "";
  if (what == "ack" && w.size() == 4) {
    if (w[3] == "normal")
      peer.ack = AckMode::Normal;
    else if (w[3] == "wrong")
      peer.ack = AckMode::Wrong;
    else if (w[3] == "never")
      peer.ack = AckMode::Never;
    else
      *status = kUsage;
    return;
  }
  if (what == "at" && w.size() >= 5 && w.size() <= 8) {
    unsigned long n = 0, v[4] = {};
    bool ok = Number(w[3], 0xFFFF, &n) && n > 0;
    for (size_t i = 4; ok && i < w.size(); ++i) ok = Number(w[i], 0xFF, &v[i - 4]);
    if (!ok) {
      *status = kUsage;
      return;
    }
    peer.orders.push_back({static_cast<uint32_t>(n), static_cast<uint8_t>(v[0]), static_cast<uint8_t>(v[1]),
                           static_cast<uint8_t>(v[2]), static_cast<uint8_t>(v[3])});
    return;
  }
  if (what == "fuzz" && (w.size() == 4 || w.size() == 5)) {
    unsigned long n = 0, seed = 1;
    if (!Number(w[3], 100000, &n) || (w.size() == 5 && (w[4].rfind("seed=", 0) != 0 ||
                                                       !Number(w[4].substr(5), 0xFFFFFFFFul, &seed)))) {
      *status = kUsage;
      return;
    }
    // Notifications and packets with the device's index and the framed
    // transfer's sub-ids, random codes, counters, flags, lengths and bytes.
    std::mt19937 rng(static_cast<uint32_t>(seed));
    std::vector<size_t> vendor;
    for (size_t i = 0; i < d.desc.collections.size(); ++i)
      if (d.desc.collections[i].usagePage == 0xFF00 && d.desc.collections[i].inLength >= 2) vendor.push_back(i);
    if (vendor.empty()) {
      *status = "error no-vendor-collection";
      return;
    }
    for (unsigned long i = 0; i < n; ++i) {
      Outgoing o;
      o.collection = vendor[rng() % vendor.size()];
      const CollectionDesc& c = d.desc.collections[o.collection];
      const size_t length = 1 + rng() % c.inLength;
      o.bytes.resize(length);
      for (uint8_t& b : o.bytes) b = static_cast<uint8_t>(rng());
      o.bytes[0] = c.reportId;
      if (length > 1 && rng() % 4) o.bytes[1] = d.desc.index;
      if (length > 2) o.bytes[2] = rng() % 2 ? 0x50 : static_cast<uint8_t>(0x90 | (rng() % 8));
      if (length > 3 && o.bytes[2] == 0x50 && rng() % 2) o.bytes[3] = static_cast<uint8_t>(rng() % 11);
      out->push_back(o);
    }
    return;
  }
  if (what == "state" && w.size() == 3) {
    lines->push_back("hot frames=" + std::to_string(peer.frames) + " controls=" + std::to_string(peer.controls) +
                     " orders=" + std::to_string(peer.orders.size()));
    return;
  }
  if (what == "clear" && w.size() == 3) {
    peer = Peer{};
    return;
  }
  *status = kUsage;
}

void HotForget() { g_peers.clear(); }

}  // namespace zephsim
