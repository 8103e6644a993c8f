// How a simulated device answers the report protocol: 1.0 register reads
// and writes with their error answers, the 2.0 root and feature-set features
// and configured feature answers, and the notifications it sends.
#include <algorithm>
#include <random>

#include "SimWorld.h"

namespace zephsim {

namespace {

constexpr uint8_t kShortWrite = 0x80, kShortRead = 0x81, kLongWrite = 0x82, kLongRead = 0x83;
constexpr uint8_t kError10 = 0x8F, kError20 = 0xFF;
constexpr uint8_t kBusy = 7;

// A report of the collection at `index`, `bytes` from byte 1 on, padded to
// the collection's input length (the report id in byte 0).
Outgoing Report(const Device& owner, int index, uint32_t delay, std::initializer_list<uint8_t> head,
                const std::vector<uint8_t>& tail = {}) {
  Outgoing o;
  o.collection = static_cast<size_t>(index);
  o.delayMs = delay;
  const CollectionDesc& c = owner.desc.collections[o.collection];
  o.bytes.assign(c.inLength, 0);
  o.bytes[0] = c.reportId;
  size_t i = 1;
  for (uint8_t b : head)
    if (i < o.bytes.size()) o.bytes[i++] = b;
  for (uint8_t b : tail)
    if (i < o.bytes.size()) o.bytes[i++] = b;
  return o;
}

int ShortOrLong(const Device& d, bool preferLong) {
  const int s = FindVendorCollection(d, 1), l = FindVendorCollection(d, 2);
  if (preferLong) return l >= 0 ? l : s;
  return s >= 0 ? s : l;
}

const FeatureDesc* FeatureAt(const Device& d, uint8_t index) {
  for (const FeatureDesc& f : d.desc.features)
    if (f.index == index) return &f;
  return nullptr;
}

}  // namespace

int FindVendorCollection(const Device& d, uint16_t usage) {
  for (size_t i = 0; i < d.desc.collections.size(); ++i)
    if (d.desc.collections[i].usagePage == 0xFF00 && d.desc.collections[i].usage == usage) return static_cast<int>(i);
  return -1;
}

namespace {

std::vector<Outgoing> DeviceAnswer(Device& owner, Device* target, bool slotInRange, const std::vector<uint8_t>& q,
                                   const std::vector<const Device*>& children) {
  std::vector<Outgoing> out;
  if (q.size() < 4) return out;
  const uint8_t index = q[1], sub = q[2], address = q[3];
  auto p = [&](size_t i) -> uint8_t { return i < q.size() ? q[i] : 0; };
  const int shortCol = ShortOrLong(owner, false);
  const int longCol = ShortOrLong(owner, true);
  if (shortCol < 0) return out;

  // An empty slot behind a receiver, or a child out of range: the receiver
  // answers that the device is not there.
  if (!target || !slotInRange) {
    out.push_back(Report(owner, shortCol, owner.desc.delayMs, {index, kError10, sub, address, uint8_t(target ? 9 : 8)}));
    return out;
  }
  const bool v2 = target->desc.protocol2;
  uint32_t delay = std::max(owner.desc.delayMs, target->desc.delayMs);

  // Faults ordered by the tests come first.
  if (!target->faults.empty()) {
    const Fault f = target->faults.front();
    target->faults.pop_front();
    switch (f.type) {
      case Fault::Early:  // taken by Answer
        break;
      case Fault::Busy:
        out.push_back(Report(owner, shortCol, delay, {index, kError10, sub, address, kBusy}));
        return out;
      case Fault::Error:
        if (v2)
          out.push_back(Report(owner, longCol, delay, {index, kError20, sub, address, f.code}));
        else
          out.push_back(Report(owner, shortCol, delay, {index, kError10, sub, address, f.code}));
        return out;
      case Fault::Silence:
        return out;
      case Fault::Late:
        delay += f.lateMs;
        break;
    }
  }

  auto error10 = [&](uint8_t code) {
    out.push_back(Report(owner, shortCol, delay, {index, kError10, sub, address, code}));
    return out;
  };
  auto error20 = [&](uint8_t code) {
    out.push_back(Report(owner, longCol, delay, {index, kError20, sub, address, code}));
    return out;
  };

  if (!v2) {
    auto reg = target->desc.registers.find(address);
    auto ent = target->desc.entries.find(address);
    // What a read answers: the stored value, or the read-back set for it.
    auto shown = [&](const std::vector<uint8_t>& value) -> const std::vector<uint8_t>& {
      auto back = target->readBack.find(address);
      return back != target->readBack.end() && back->second.size() == value.size() ? back->second : value;
    };
    if (auto bank = target->desc.instanced.find(address);
        bank != target->desc.instanced.end() && (sub == kShortWrite || sub == kShortRead)) {
      std::vector<uint8_t>& value = bank->second[p(4) & 0x0F];
      if (sub == kShortWrite) {
        value = {p(4), p(5), p(6)};
        out.push_back(Report(owner, shortCol, delay, {index, sub, address}));
      } else {
        out.push_back(Report(owner, shortCol, delay, {index, sub, address}, shown(value)));
      }
      return out;
    }
    switch (sub) {
      case kShortWrite:
        if (reg == target->desc.registers.end() || reg->second.size() != 3) return error10(2);
        reg->second = {p(4), p(5), p(6)};
        out.push_back(Report(owner, shortCol, delay, {index, sub, address}));
        // A receiver asked to announce its devices: one connection
        // notification per connected child after the answer.
        if (target == &owner && owner.desc.kind == Kind::Receiver && address == 0x02 && p(4) == 0x02)
          for (const Device* child : children)
            if (auto n = ConnectNotification(owner, *child)) {
              n->delayMs = delay;
              out.push_back(*n);
            }
        return out;
      case kShortRead:
        if (reg == target->desc.registers.end() || reg->second.size() != 3) return error10(2);
        out.push_back(Report(owner, shortCol, delay, {index, sub, address}, shown(reg->second)));
        return out;
      case kLongWrite:
        if (reg == target->desc.registers.end() || reg->second.size() != 16) return error10(2);
        reg->second.assign(q.begin() + std::min<size_t>(4, q.size()), q.end());
        reg->second.resize(16);
        out.push_back(Report(owner, shortCol, delay, {index, sub, address}));
        return out;
      case kLongRead:
        if (longCol < 0) return error10(2);
        if (ent != target->desc.entries.end()) {
          auto e = ent->second.find(p(4));
          if (e == ent->second.end()) return error10(3);
          out.push_back(Report(owner, longCol, delay, {index, sub, address, p(4)}, e->second));
          return out;
        }
        if (reg == target->desc.registers.end() || reg->second.size() != 16) return error10(2);
        out.push_back(Report(owner, longCol, delay, {index, sub, address}, shown(reg->second)));
        return out;
      default:
        return error10(1);
    }
  }

  // Protocol 2.0: byte 2 the feature index, byte 3 function and software id.
  const uint8_t feature = sub, function = address >> 4;
  std::vector<uint8_t> result;
  if (feature == 0) {
    if (function == 0) {
      const uint16_t id = static_cast<uint16_t>(p(4) << 8 | p(5));
      uint8_t found = 0, flags = 0;
      for (const FeatureDesc& f : target->desc.features)
        if (f.id == id) {
          found = f.index;
          flags = f.flags;
          break;
        }
      result = {found, flags, 0};
    } else if (function == 1) {
      result = {2, 0, p(6)};
    } else {
      return error20(7);
    }
  } else if (const FeatureDesc* f = FeatureAt(*target, feature)) {
    if (f->id == 0x0001 && function == 0) {
      result = {static_cast<uint8_t>(target->desc.features.size())};
    } else if (f->id == 0x0001 && function == 1) {
      const uint8_t n = p(4);
      if (n == 0 || n > target->desc.features.size()) return error20(2);
      const FeatureDesc& g = target->desc.features[n - 1];
      result = {static_cast<uint8_t>(g.id >> 8), static_cast<uint8_t>(g.id), g.flags};
    } else if (auto a = f->answers.find(function); a != f->answers.end()) {
      result = a->second;
    } else {
      return error20(7);
    }
  } else {
    return error20(6);
  }
  out.push_back(Report(owner, longCol, delay, {index, feature, address}, result));
  return out;
}

}  // namespace

std::vector<Outgoing> Answer(Device& owner, Device* target, bool slotInRange, size_t /*collection*/,
                             const std::vector<uint8_t>& q, const std::vector<const Device*>& children) {
  std::optional<Fault> early;
  if (target && slotInRange && q.size() >= 4 && !target->faults.empty() && target->faults.front().type == Fault::Early) {
    early = target->faults.front();
    target->faults.pop_front();
  }
  std::vector<Outgoing> out = DeviceAnswer(owner, target, slotInRange, q, children);
  if (early && !out.empty()) {
    Outgoing first = out.front();
    first.delayMs = 0;
    if (early->alone) out.clear();
    out.insert(out.begin(), first);
  }
  return out;
}

std::optional<Outgoing> Notification(const Device& owner, const Device& d, uint8_t subId, uint8_t p0, uint8_t p1,
                                      uint8_t p2, uint8_t p3) {
  const int col = ShortOrLong(owner, false);
  if (col < 0) return std::nullopt;
  const uint8_t index = d.receiver.empty() ? d.desc.index : d.slot;
  return Report(owner, col, 0, {index, subId, p0, p1, p2, p3});
}

std::optional<Outgoing> ConnectNotification(const Device& receiver, const Device& child) {
  const uint8_t kind = static_cast<uint8_t>((child.desc.connectKind & 0x0F) | (child.inRange ? 0 : 0x40));
  return Notification(receiver, child, 0x41, child.desc.connectProtocol, kind,
                      static_cast<uint8_t>(child.desc.productId), static_cast<uint8_t>(child.desc.productId >> 8));
}

std::vector<Outgoing> Noise(const Device& owner, const Device& d, const std::vector<size_t>& vendor, size_t count,
                            uint32_t seed) {
  static const uint8_t known[] = {0x00, 0x05, 0x07, 0x40, 0x41, 0x47, 0x7E, 0x80, 0x81, 0x83, 0x8F, 0xFF};
  const uint8_t index = d.receiver.empty() ? d.desc.index : d.slot;
  std::mt19937 random(seed);
  std::vector<Outgoing> out;
  out.reserve(count);
  for (size_t n = 0; n < count; ++n) {
    Outgoing o;
    o.collection = vendor[random() % vendor.size()];
    const CollectionDesc& c = owner.desc.collections[o.collection];
    o.bytes.resize(1 + random() % c.inLength);
    for (uint8_t& b : o.bytes) b = static_cast<uint8_t>(random());
    if (random() % 2) o.bytes[0] = c.reportId;
    if (o.bytes.size() > 1 && random() % 2) o.bytes[1] = random() % 2 ? index : 0xFF;
    if (o.bytes.size() > 2 && random() % 2) o.bytes[2] = known[random() % sizeof known];
    out.push_back(std::move(o));
  }
  return out;
}

}  // namespace zephsim
