// Receivers of the simulated world: the connection notifications of the
// three radio families, the receiver's connected count and announcements,
// its pairing information, and the control requests that make paired
// devices connect, lose their link or be forgotten.
#include <algorithm>

#include "SimProtocol.h"
#include "SimWorld.h"

namespace zephsim {

namespace {

constexpr uint8_t kShortWrite = 0x80, kShortRead = 0x81, kLongRead = 0x83;
constexpr uint8_t kError10 = 0x8F;
constexpr uint8_t kConnected = 0x02, kPairingInfo = 0xB5, kActivity = 0xB3;
constexpr uint8_t kUnknownSelector = 3;

bool Number(const std::string& text, unsigned long long max, unsigned long long* out) {
  return ParseNumber(text, out) && *out <= max;
}

std::vector<const Device*> InRange(const std::vector<const Device*>& children) {
  std::vector<const Device*> out;
  for (const Device* c : children)
    if (c->inRange) out.push_back(c);
  return out;
}

void Announce(const Device& owner, const std::vector<const Device*>& connected, uint32_t delay,
              std::vector<Outgoing>* out) {
  for (const Device* child : connected)
    if (auto n = ConnectNotification(owner, *child)) {
      n->delayMs = delay;
      out->push_back(*n);
    }
}

// The pairing information of one selector: its bytes from value byte 1 on,
// or nullopt when the receiver has none.
std::optional<std::vector<uint8_t>> PairingInfo(const Device& owner, uint8_t selector,
                                                const std::vector<const Device*>& children) {
  if (selector == 3) {
    if (owner.desc.radio.address.empty()) return std::nullopt;
    return owner.desc.radio.address;
  }
  const bool serial = selector >= 0x30 && selector <= 0x3E;
  const bool name = selector >= 0x40 && selector <= 0x4E;
  if (!serial && !name) return std::nullopt;
  const uint8_t slot = static_cast<uint8_t>(selector - (serial ? 0x2F : 0x3F));
  for (const Device* c : children) {
    if (c->slot != slot) continue;
    if (serial) {
      if (c->desc.radio.serial.empty()) return std::nullopt;
      std::vector<uint8_t> bytes = c->desc.radio.serial;
      bytes.resize(8);
      bytes.push_back(c->desc.radio.switchLocation);
      return bytes;
    }
    if (c->desc.radio.name.empty()) return std::nullopt;
    std::vector<uint8_t> bytes{static_cast<uint8_t>(c->desc.radio.name.size())};
    bytes.insert(bytes.end(), c->desc.radio.name.begin(), c->desc.radio.name.end());
    bytes.resize(std::min<size_t>(bytes.size(), 15));
    return bytes;
  }
  return std::nullopt;
}

bool ParseFlag(const std::string& text, bool* out) {
  if (text != "0" && text != "1") return false;
  *out = text == "1";
  return true;
}

// The link fields that `reconnect` and the description share, as key=value.
std::string SetLinkField(RadioDesc* r, const std::string& key, const std::string& value) {
  unsigned long long a = 0;
  std::vector<uint8_t> bytes;
  if (key == "serial") {
    if (!ParseHex(value, &bytes) || bytes.size() != 4) return "serial: 4 hex bytes";
    r->serial = bytes;
  } else if (key == "channel") {
    if (!Number(value, 3, &a)) return "channel: 0 to 3";
    r->channel = static_cast<uint8_t>(a);
  } else if (key == "secured") {
    if (!ParseFlag(value, &r->secured)) return "secured: 0 or 1";
  } else if (key == "radio") {
    if (!Number(value, 3, &a) || a == 0) return "radio: 1 to 3";
    r->radio = static_cast<uint8_t>(a);
  } else {
    return "unknown field " + key;
  }
  return "";
}

}  // namespace

std::optional<Outgoing> ConnectNotification(const Device& receiver, const Device& child) {
  const RadioDesc& r = child.desc.radio;
  const uint16_t pid = child.desc.productId;
  const uint8_t protocol = child.desc.connectProtocol;
  uint8_t p1 = 0, p2 = 0, p3 = 0;
  switch (protocol) {
    case 1:  // Bluetooth: maker bit and address selector, product id
      p1 = static_cast<uint8_t>((r.maker ? 0x80 : 0) | (r.btAddress & 0x0F));
      p2 = static_cast<uint8_t>(pid);
      p3 = static_cast<uint8_t>(pid >> 8);
      break;
    case 2:  // 27 MHz: radio and secured bit, channel, sub-device id
      p1 = static_cast<uint8_t>((r.radio & 0x03) | (r.secured ? 0x80 : 0));
      p2 = static_cast<uint8_t>(r.channel & 0x03);
      p3 = static_cast<uint8_t>(r.subId >= 0 ? r.subId : pid & 0xFF);
      break;
    case 3:
    case 4:
    case 6:
    case 7:  // the maker's radio: in-range bit and device kind, radio id
      p1 = static_cast<uint8_t>((child.desc.connectKind & 0x0F) | (child.inRange ? 0 : 0x40));
      p2 = static_cast<uint8_t>(pid);
      p3 = static_cast<uint8_t>(pid >> 8);
      break;
    default:  // firmware-update mode and the others: no parameters
      break;
  }
  return Notification(receiver, child, 0x41, protocol, p1, p2, p3);
}

std::optional<std::string> ParseRadioKey(const std::vector<std::string>& w, Description* d) {
  const std::string& key = w[0];
  RadioDesc& r = d->radio;
  unsigned long long a = 0;
  std::vector<uint8_t> bytes;
  if (key == "radio-serial" || key == "radio-address") {
    std::string hex;
    for (size_t i = 1; i < w.size(); ++i) hex += w[i];
    if (!ParseHex(hex, &bytes) || bytes.size() != 4) return key + ": 4 hex bytes";
    (key == "radio-serial" ? r.serial : r.address) = bytes;
  } else if (key == "radio-name") {
    if (w.size() < 2) return std::string("radio-name: a name");
    std::string name = w[1];
    for (size_t i = 2; i < w.size(); ++i) name += " " + w[i];
    if (name.size() > 14) return std::string("radio-name: at most 14 characters");
    r.name = name;
  } else if (key == "radio-switch" || key == "lock-notification") {
    if (w.size() != 2 || !Number(w[1], key == "radio-switch" ? 0x0F : 0xFF, &a)) return key + ": one number";
    (key == "radio-switch" ? r.switchLocation : r.lockNotification) = static_cast<uint8_t>(a);
  } else if (key == "connect-address") {
    if (w.size() != 2 || !Number(w[1], 15, &a)) return std::string("connect-address: the selector, 0 to 15");
    r.btAddress = static_cast<uint8_t>(a);
  } else if (key == "connect-maker") {
    if (w.size() != 2 || !ParseFlag(w[1], &r.maker)) return std::string("connect-maker: 0 or 1");
  } else if (key == "connect-subid") {
    if (w.size() != 2 || !Number(w[1], 0xFF, &a)) return std::string("connect-subid: an 8-bit number");
    r.subId = static_cast<int>(a);
  } else if (key == "connect-radio" || key == "connect-channel" || key == "connect-secured") {
    if (w.size() != 2) return key + ": one value";
    const std::string why = SetLinkField(&r, key.substr(8), w[1]);
    if (!why.empty()) return key + ": " + why;
  } else {
    return std::nullopt;
  }
  return std::string();
}

std::optional<std::vector<Outgoing>> ReceiverAnswer(Device& owner, const std::vector<uint8_t>& q,
                                                    const std::vector<const Device*>& children, uint32_t delay) {
  if (owner.desc.kind != Kind::Receiver || q.size() < 4) return std::nullopt;
  const uint8_t index = q[1], sub = q[2], address = q[3];
  auto p = [&](size_t i) -> uint8_t { return i < q.size() ? q[i] : 0; };
  const int shortCol = ShortOrLong(owner, false), longCol = ShortOrLong(owner, true);
  const RadioDesc::Scan scan = owner.desc.radio.scan;
  std::vector<Outgoing> out;
  if (address == kConnected && (sub == kShortRead || sub == kShortWrite)) {
    auto reg = owner.desc.registers.find(kConnected);
    if (reg == owner.desc.registers.end() || reg->second.size() != 3) return std::nullopt;
    const std::vector<const Device*> connected = InRange(children);
    if (sub == kShortRead) {
      std::vector<uint8_t> value = reg->second;
      value[1] = static_cast<uint8_t>(connected.size() + (scan == RadioDesc::Scan::Short ? 1 : 0));
      if (scan == RadioDesc::Scan::Early) Announce(owner, connected, delay, &out);
      out.push_back(Report(owner, shortCol, delay, {index, sub, address}, value));
      return out;
    }
    reg->second = {p(4), p(5), p(6)};
    out.push_back(Report(owner, shortCol, delay, {index, sub, address}));
    // Asked to announce its devices: one connection notification per
    // connected child after the answer.
    if (p(4) == 0x02 && scan != RadioDesc::Scan::Early) Announce(owner, connected, delay, &out);
    return out;
  }
  if (address == kActivity && sub == kLongRead && longCol >= 0 && !owner.desc.registers.count(kActivity)) {
    std::vector<uint8_t> counters(16, 0);
    for (const Device* c : children)
      if (c->slot >= 1 && c->slot <= 16) counters[c->slot - 1] = c->activity;
    out.push_back(Report(owner, longCol, delay, {index, sub, address}, counters));
    return out;
  }
  if (address == kPairingInfo && sub == kLongRead && longCol >= 0) {
    auto entries = owner.desc.entries.find(kPairingInfo);
    if (entries != owner.desc.entries.end() && entries->second.count(p(4))) return std::nullopt;
    if (auto info = PairingInfo(owner, p(4), children))
      out.push_back(Report(owner, longCol, delay, {index, sub, address, p(4)}, *info));
    else
      out.push_back(Report(owner, shortCol, delay, {index, kError10, sub, address, kUnknownSelector}));
    return out;
  }
  return std::nullopt;
}

std::optional<std::string> ReceiverCommand(const std::vector<std::string>& w, const WorldAccess& world) {
  const std::string& verb = w[0];
  unsigned long long a = 0;
  auto paired = [&](Device** d, Device** r) -> bool {
    *d = w.size() > 1 ? world.find(w[1]) : nullptr;
    if (!*d || (*d)->receiver.empty()) return false;
    *r = world.find((*d)->receiver);
    return *r != nullptr;
  };
  if (verb == "forget") {
    Device* r = w.size() == 3 ? world.find(w[1]) : nullptr;
    if (!r || r->desc.kind != Kind::Receiver) return std::string("usage: forget <receiver> <slot>");
    if (!Number(w[2], 15, &a) || a == 0) return std::string("bad-slot");
    for (Device* d : world.devices())
      if (d->receiver == r->desc.name && d->slot == a) {
        d->receiver.clear();
        d->slot = 0;
        return std::string();
      }
    return std::string("slot-empty");
  }
  if (verb == "disconnect") {
    Device *d = nullptr, *r = nullptr;
    if (w.size() != 3 || !paired(&d, &r) || !Number(w[2], 0xFF, &a))
      return std::string("usage: disconnect <paired device> <reason>");
    d->inRange = false;
    if (r->plugged)
      if (auto n = Notification(*r, *d, 0x40, static_cast<uint8_t>(a), 0, 0)) world.schedule(*r, *n);
    return std::string();
  }
  if (verb == "reconnect") {
    Device *d = nullptr, *r = nullptr;
    if (!paired(&d, &r)) return std::string("usage: reconnect <paired device> [<field>=<value>]...");
    RadioDesc link = d->desc.radio;
    for (size_t i = 2; i < w.size(); ++i) {
      const size_t eq = w[i].find('=');
      if (eq == std::string::npos) return "bad field " + w[i];
      const std::string why = SetLinkField(&link, w[i].substr(0, eq), w[i].substr(eq + 1));
      if (!why.empty()) return why;
    }
    d->desc.radio = link;
    d->inRange = true;
    if (r->plugged)
      if (auto n = ConnectNotification(*r, *d)) world.schedule(*r, *n);
    return std::string();
  }
  if (verb == "use") {
    Device* d = w.size() == 2 || w.size() == 3 ? world.find(w[1]) : nullptr;
    if (!d || (w.size() == 3 && !Number(w[2], 255, &a))) return std::string("usage: use <device> [<times>]");
    d->activity = static_cast<uint8_t>(d->activity + (w.size() == 3 ? a : 1));
    return std::string();
  }
  if (verb == "scan") {
    Device* r = w.size() == 3 ? world.find(w[1]) : nullptr;
    if (!r || r->desc.kind != Kind::Receiver) return std::string("usage: scan <receiver> normal|early|short");
    if (w[2] == "normal")
      r->desc.radio.scan = RadioDesc::Scan::Normal;
    else if (w[2] == "early")
      r->desc.radio.scan = RadioDesc::Scan::Early;
    else if (w[2] == "short")
      r->desc.radio.scan = RadioDesc::Scan::Short;
    else
      return std::string("usage: scan <receiver> normal|early|short");
    return std::string();
  }
  return std::nullopt;
}

}  // namespace zephsim
