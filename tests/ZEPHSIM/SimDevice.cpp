// How a simulated device answers the report protocol: 1.0 register reads
// and writes with their error answers, the 2.0 root and feature-set features
// and configured feature answers, and the notifications it sends.
#include <algorithm>
#include <random>

#include "SimMemory.h"
#include "SimNotify.h"
#include "SimWorld.h"

namespace zephsim {

namespace {

constexpr uint8_t kShortWrite = 0x80, kShortRead = 0x81, kLongWrite = 0x82, kLongRead = 0x83;
constexpr uint8_t kError10 = 0x8F, kError20 = 0xFF;
constexpr uint8_t kBusy = 7;

}  // namespace

Outgoing Report(const Device& owner, int index, uint32_t delay, std::initializer_list<uint8_t> head,
                const std::vector<uint8_t>& tail) {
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

namespace {

const FeatureDesc* FeatureAt(const Device& d, uint8_t index) {
  for (const FeatureDesc& f : d.desc.features)
    if (f.index == index) return &f;
  return nullptr;
}

bool BeginsWith(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& head) {
  return head.size() <= bytes.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

// The `answer` of the function whose parameters the request begins with;
// the one with the longest parameters when several fit.
bool Configured(const FeatureDesc& f, uint8_t function, const std::vector<uint8_t>& params, std::vector<uint8_t>* out) {
  auto it = f.answers.find(function);
  if (it == f.answers.end()) return false;
  const FunctionAnswer* best = nullptr;
  for (const FunctionAnswer& a : it->second)
    if (BeginsWith(params, a.params) && (!best || a.params.size() > best->params.size())) best = &a;
  if (best) *out = best->result;
  return best != nullptr;
}

uint8_t HighestIndex(const Device& d) { return d.desc.features.empty() ? 0 : d.desc.features.back().index; }

// What a feature answers by itself: 0 with the result, or the 2.0 error
// code (2 invalid argument, 7 unknown function).
uint8_t Builtin(Device& d, uint16_t id, uint8_t function, const std::vector<uint8_t>& params, std::vector<uint8_t>* out) {
  const Features20& f20 = d.desc.features20;
  auto p = [&](size_t i) -> uint8_t { return i < params.size() ? params[i] : 0; };
  auto numbered = [&](const std::map<uint8_t, std::vector<uint8_t>>& items) -> uint8_t {
    if (function == 0) {
      *out = {static_cast<uint8_t>(items.empty() ? 0 : items.rbegin()->first + 1)};
      return 0;
    }
    if (function != 1) return 7;
    auto it = items.find(p(0));
    if (it == items.end()) return 2;
    *out = it->second;
    return 0;
  };
  switch (id) {
    case 0x0000:  // root: the index of a feature id, the protocol ping
      if (function == 0) {
        const FeatureDesc* g = FeatureWithId(d, static_cast<uint16_t>(p(0) << 8 | p(1)));
        *out = {uint8_t(g ? g->index : 0), uint8_t(g ? g->flags : 0), 0};
        return 0;
      }
      if (function == 1) {
        *out = {2, 0, p(2)};
        return 0;
      }
      return 7;
    case 0x0001:  // feature set: the highest index, the feature at index n
      if (function == 0) {
        *out = {HighestIndex(d)};
        return 0;
      }
      if (function == 1) {
        const FeatureDesc* g = FeatureAt(d, p(0));
        if (p(0) == 0 || !g) return 2;
        *out = {static_cast<uint8_t>(g->id >> 8), static_cast<uint8_t>(g->id), g->flags};
        return 0;
      }
      return 7;
    case 0x0002:  // feature info of a feature id
      if (function != 0) return 7;
      if (const FeatureDesc* g = FeatureWithId(d, static_cast<uint16_t>(p(0) << 8 | p(1))))
        *out = {static_cast<uint8_t>(g->info >> 8), static_cast<uint8_t>(g->info)};
      else
        *out = {0, 0};
      return 0;
    case 0x0003:
      return numbered(f20.firmware);
    case 0x0005:  // name length, 16 characters from an offset, device type
      if (function == 0) {
        *out = {static_cast<uint8_t>(f20.nameLength >= 0 ? f20.nameLength : static_cast<int>(f20.name.size()))};
      } else if (function == 1) {
        for (size_t i = p(0); i < f20.name.size() && out->size() < 16; ++i) out->push_back(f20.name[i]);
      } else if (function == 2) {
        *out = {f20.deviceType};
      } else {
        return 7;
      }
      return 0;
    case 0x1000:  // battery: level, next level and status; capability
      if (function == 0) {
        *out = {d.battery, 0, d.batteryStatus};
        return 0;
      }
      if (function == 1 && !f20.batteryCapability.empty()) {
        *out = f20.batteryCapability;
        return 0;
      }
      return 7;
    case 0x1B00:
      return numbered(f20.controls);
    case 0x2120:  // high-resolution scrolling: the host writes the mode
    case 0x40A0:  // Fn inversion: the host writes the state and reads it back
      if (function == 1) {
        d.written[id] = {p(0)};
        *out = {p(0)};
        return 0;
      }
      if (function == 0 && id == 0x40A0) {
        auto it = d.written.find(id);
        *out = {it != d.written.end() ? it->second[0] : f20.fnInversion};
        return 0;
      }
      return 7;
    default:
      return 7;
  }
}

}  // namespace

const FeatureDesc* FeatureWithId(const Device& d, uint16_t id) {
  for (const FeatureDesc& f : d.desc.features)
    if (f.id == id) return &f;
  return nullptr;
}

std::optional<Outgoing> FeatureEvent(const Device& owner, const Device& d, const FeatureDesc& f, uint8_t event,
                                     const std::vector<uint8_t>& payload) {
  const int col = ShortOrLong(owner, true);
  if (col < 0) return std::nullopt;
  const uint8_t index = d.receiver.empty() ? d.desc.index : d.slot;
  return Report(owner, col, 0, {index, f.index, static_cast<uint8_t>(event << 4)}, payload);
}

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

  // Faults ordered by the tests come first: the first that this request's
  // register meets.
  auto meets = std::find_if(target->faults.begin(), target->faults.end(),
                            [&](const Fault& f) { return f.reg < 0 || f.reg == address; });
  if (meets != target->faults.end()) {
    const Fault f = *meets;
    target->faults.erase(meets);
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
    if (target == &owner)
      if (auto own = ReceiverAnswer(owner, q, children, delay)) return *own;
    // A gaming mouse's memory registers.
    std::vector<uint8_t> memoryValue;
    uint8_t memoryError = 0;
    if (MemoryRegister(*target, sub, address, q, &memoryValue, &memoryError)) {
      if (memoryError) return error10(memoryError);
      const bool onLong = sub == kLongRead;
      out.push_back(Report(owner, onLong && longCol >= 0 ? longCol : shortCol, delay, {index, sub, address}, memoryValue));
      return out;
    }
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
        if (target == &owner && owner.desc.kind == Kind::Receiver && LockRefused(owner, address, p(4), children.size()))
          return error10(5);
        reg->second = {p(4), p(5), p(6)};
        out.push_back(Report(owner, shortCol, delay, {index, sub, address}));
        if (target == &owner && owner.desc.kind == Kind::Receiver) ReceiverWrote(owner, address, reg->second, delay, &out);
        return out;
      case kShortRead: {
        if (reg == target->desc.registers.end() || reg->second.size() != 3) return error10(2);
        std::vector<uint8_t> busy;
        const bool bBusy = EepromBusyRead(*target, address, &busy);
        out.push_back(Report(owner, shortCol, delay, {index, sub, address}, bBusy ? busy : shown(reg->second)));
        return out;
      }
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
  const std::vector<uint8_t> params(q.begin() + std::min<size_t>(4, q.size()), q.end());
  const FeatureDesc* f = feature == 0 ? nullptr : FeatureAt(*target, feature);
  if (feature != 0 && !f) return error20(6);
  const uint16_t id = f ? f->id : 0x0000;
  for (const CallFailure& c : target->failures)
    if (c.featureId == id && c.function == function && BeginsWith(params, c.params)) return error20(c.code);
  std::vector<uint8_t> result;
  if (!(f && Configured(*f, function, params, &result)))
    if (const uint8_t code = Builtin(*target, id, function, params, &result)) return error20(code);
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
