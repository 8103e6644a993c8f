// Description files: one "key value..." per line, '#' starts a comment.
// README.md lists the keys.
#include <algorithm>
#include <set>

#include "SimProtocol.h"
#include "SimWorld.h"

#include <cstring>

#include "QdGuids.h"

namespace zephsim {

namespace {

bool Number(const std::string& text, unsigned long long max, unsigned long long* out) {
  return ParseNumber(text, out) && *out <= max;
}

// "key=value" words after the fixed ones.
bool Keyed(const std::vector<std::string>& words, size_t from, std::map<std::string, std::string>* out) {
  for (size_t i = from; i < words.size(); ++i) {
    const size_t eq = words[i].find('=');
    if (eq == std::string::npos || eq == 0) return false;
    (*out)[words[i].substr(0, eq)] = words[i].substr(eq + 1);
  }
  return true;
}

// A firmware entity's name prefix: 1 to 3 characters as written, or
// "0x" and 6 hex digits for any three bytes.
bool Prefix(const std::string& word, std::vector<uint8_t>* out) {
  if (word.size() == 8 && word.compare(0, 2, "0x") == 0) return ParseHex(word.substr(2), out);
  if (word.empty() || word.size() > 3) return false;
  out->assign(word.begin(), word.end());
  return true;
}

}  // namespace

bool ParseDescription(const std::string& text, Description* out, std::string* error) {
  struct PendingAnswer {
    size_t line;
    uint8_t index, function;
    FunctionAnswer answer;
  };
  std::vector<PendingAnswer> pendingAnswers;
  Description d;
  bool indexGiven = false;
  std::set<uint8_t> featureIndexes;
  size_t lineNo = 0;
  size_t pos = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    ++lineNo;
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    const std::string& key = w[0];
    unsigned long long a = 0, b = 0;
    if (key == "name") {
      if (w.size() != 2 || !ValidWorldName(w[1])) return fail("name: letters, digits, '-' and '_'");
      d.name = w[1];
    } else if (key == "kind") {
      if (w.size() != 2) return fail("kind: one word");
      if (w[1] == "mouse")
        d.kind = Kind::Mouse;
      else if (w[1] == "keyboard")
        d.kind = Kind::Keyboard;
      else if (w[1] == "receiver")
        d.kind = Kind::Receiver;
      else if (w[1] == "other")
        d.kind = Kind::Other;
      else
        return fail("kind: mouse, keyboard, receiver or other");
    } else if (key == "vid" || key == "pid" || key == "release") {
      if (w.size() != 2 || !Number(w[1], 0xFFFF, &a)) return fail(key + ": a 16-bit number");
      (key == "vid" ? d.vendorId : key == "pid" ? d.productId : d.release) = static_cast<uint16_t>(a);
    } else if (key == "serial" || key == "product") {
      (key == "serial" ? d.serial : d.product) = Rest(line, 1);
      if ((key == "serial" ? d.serial : d.product).size() > 126) return fail(key + ": at most 126 characters");
    } else if (key == "protocol") {
      if (w.size() != 2 || (w[1] != "1.0" && w[1] != "2.0")) return fail("protocol: 1.0 or 2.0");
      d.protocol2 = w[1] == "2.0";
    } else if (key == "index" || key == "connect-protocol" || key == "connect-kind") {
      if (w.size() != 2 || !Number(w[1], 0xFF, &a)) return fail(key + ": an 8-bit number");
      if (key == "index") {
        d.index = static_cast<uint8_t>(a);
        indexGiven = true;
      } else if (key == "connect-protocol")
        d.connectProtocol = static_cast<uint8_t>(a);
      else
        d.connectKind = static_cast<uint8_t>(a & 0x0F);
    } else if (key == "display") {
      if (w.size() != 2 || !Number(w[1], 0xFF, &a)) return fail("display: the display's 8-bit device index");
      d.displayIndex = static_cast<int>(a);
    } else if (key == "arrival") {
      if (w.size() != 2 || (w[1] != "keyboard-first" && w[1] != "display-first"))
        return fail("arrival: keyboard-first or display-first");
      d.displayFirst = w[1] == "display-first";
    } else if (key == "memory") {
      if (w.size() != 2 || (w[1] != "older" && w[1] != "lensa09" && w[1] != "marbeck" && w[1] != "display"))
        return fail("memory: older, lensa09, marbeck or display");
      d.memoryFamily = w[1];
    } else if (key == "memory-share") {
      if (w.size() != 2) return fail("memory-share: the device whose memory it shares");
      d.memoryShare = w[1];
    } else if (key == "delay") {
      if (w.size() != 2 || !Number(w[1], 60000, &a)) return fail("delay: milliseconds up to 60000");
      d.delayMs = static_cast<uint32_t>(a);
    } else if (key == "write-buffer") {
      if (w.size() != 2 || !Number(w[1], 65536, &a)) return fail("write-buffer: bytes up to 65536");
      d.writeBuffer = static_cast<uint32_t>(a);
    } else if (key == "slots") {
      if (w.size() != 2 || !Number(w[1], 15, &a)) return fail("slots: up to 15");
      d.slots = static_cast<uint32_t>(a);
    } else if (key == "collection") {
      std::map<std::string, std::string> kv;
      if (w.size() < 3 || !Number(w[1], 0xFFFF, &a) || !Number(w[2], 0xFFFF, &b) || !Keyed(w, 3, &kv))
        return fail("collection <usage page> <usage> id=<n> in=<n> out=<n> [cc=<n> buttons=<first>]");
      CollectionDesc c;
      c.usagePage = static_cast<uint16_t>(a);
      c.usage = static_cast<uint16_t>(b);
      unsigned long long v = 0;
      for (const auto& [k, value] : kv) {
        if (k == "id" && Number(value, 0xFF, &v))
          c.reportId = static_cast<uint8_t>(v);
        else if (k == "in" && Number(value, kMaxReport, &v) && v >= 2)
          c.inLength = static_cast<uint32_t>(v);
        else if (k == "out" && Number(value, kMaxReport, &v))
          c.outLength = static_cast<uint32_t>(v);
        else if (k == "cc" && Number(value, kMaxReport, &v))
          c.ccBytes = static_cast<uint32_t>(v);
        else if (k == "buttons" && Number(value, 0xFFFF, &v))
          c.firstButton = static_cast<uint16_t>(v);
        else
          return fail("collection: bad " + k);
      }
      if (c.inLength == 0) return fail("collection: in=<2..128> is needed");
      if (c.ccBytes >= c.inLength) return fail("collection: cc= leaves no room in the report");
      if (d.collections.size() >= 16) return fail("collection: at most 16");
      d.collections.push_back(c);
    } else if (key == "filter") {
      std::map<std::string, std::string> kv;
      FilterDesc f;
      uint8_t guid[16];
      std::string driver;
      if (w.size() < 3 || !FilterKind(w[1], guid, &driver) || !Keyed(w, 2, &kv))
        return fail("filter <kind> on=usb|interface|col<n> [instance=<id>] [name=\\\\.\\<name>]");
      f.kind = w[1];
      for (const auto& [k, value] : kv) {
        if (k == "on" && (value == "usb" || value == "interface" ||
                          (value.size() > 3 && value.compare(0, 3, "col") == 0 && Number(value.substr(3), 15, &a))))
          f.on = value;
        else if (k == "instance" && !value.empty() && value.find(' ') == std::string::npos)
          f.instance = value;
        else if (k == "name" && value.size() > 4 && value.compare(0, 4, "\\\\.\\") == 0 &&
                 value.find('\\', 4) == std::string::npos)
          f.name = value;
        else
          return fail("filter: bad " + k);
      }
      if (f.on.empty()) return fail("filter: on=usb|interface|col<n> is needed");
      if (d.filters.size() >= 8) return fail("filter: at most 8");
      d.filters.push_back(f);
    } else if (key == "legacy") {
      LegacyDesc l;
      if (auto why = ParseLegacyLine(w, &l)) return fail(*why);
      d.legacy.push_back(l);
    } else if (key == "usbfilter") {
      if (auto why = ParseUsbFilterLine(w, &d.usb)) return fail(*why);
    } else if (key == "kbdrcv") {
      if (w.size() != 3) return fail("kbdrcv <field> <value>");
      if (auto why = KbdStateSet(&d.kbd, w[1], w[2])) return fail(*why);
    } else if (key == "register") {
      std::vector<uint8_t> value;
      if (w.size() < 3 || !Number(w[1], 0xFF, &a) || !ParseHex(Rest(line, 2), &value) ||
          (value.size() != 3 && value.size() != 16))
        return fail("register <address> <3 or 16 hex bytes>");
      d.registers[static_cast<uint8_t>(a)] = value;
    } else if (key == "instances") {
      if (w.size() != 2 || !Number(w[1], 0xFF, &a)) return fail("instances <address>");
      std::vector<std::vector<uint8_t>>& values = d.instanced[static_cast<uint8_t>(a)];
      values.clear();
      for (uint8_t i = 0; i < 16; ++i) values.push_back({i, 0, 0});
    } else if (key == "instance") {
      std::vector<uint8_t> value;
      if (w.size() < 3 || !Number(w[1], 0xFF, &a) || !ParseHex(Rest(line, 2), &value) || value.size() != 3)
        return fail("instance <address> <3 hex bytes>");
      const auto it = d.instanced.find(static_cast<uint8_t>(a));
      if (it == d.instanced.end()) return fail("instance: no instances line of that address before it");
      it->second[value[0] & 0x0F] = value;
    } else if (key == "entry") {
      std::vector<uint8_t> value;
      if (w.size() < 4 || !Number(w[1], 0xFF, &a) || !Number(w[2], 0xFF, &b) || !ParseHex(Rest(line, 3), &value) ||
          value.empty() || value.size() > 15)
        return fail("entry <address> <selector> <1 to 15 hex bytes>");
      value.resize(15);
      d.entries[static_cast<uint8_t>(a)][static_cast<uint8_t>(b)] = value;
    } else if (key == "feature") {
      std::map<std::string, std::string> kv;
      if (w.size() < 3 || !Number(w[1], 0xFF, &a) || a == 0 || !Number(w[2], 0xFFFF, &b) || !Keyed(w, 3, &kv))
        return fail("feature <index 1..255> <feature id> [flags=<n>]");
      if (!featureIndexes.insert(static_cast<uint8_t>(a)).second) return fail("feature: index used twice");
      FeatureDesc f;
      f.index = static_cast<uint8_t>(a);
      f.id = static_cast<uint16_t>(b);
      unsigned long long v = 0;
      for (const auto& [k, value] : kv) {
        if (k == "flags" && Number(value, 0xFF, &v))
          f.flags = static_cast<uint8_t>(v);
        else if (k == "info" && Number(value, 0xFFFF, &v))
          f.info = static_cast<uint16_t>(v);
        else
          return fail("feature: bad " + k);
      }
      // In index order, whatever order the lines (or edits) give.
      d.features.insert(std::upper_bound(d.features.begin(), d.features.end(), f,
                                         [](const FeatureDesc& x, const FeatureDesc& y) { return x.index < y.index; }),
                        f);
    } else if (key == "answer") {
      constexpr char usage[] = "answer <feature index> <function 0..15>[/<parameter hex>] <up to 16 hex bytes>";
      std::vector<uint8_t> value, params;
      const size_t slash = w.size() > 2 ? w[2].find('/') : std::string::npos;
      const std::string function = w.size() > 2 ? w[2].substr(0, slash) : std::string();
      if (w.size() < 4 || !Number(w[1], 0xFF, &a) || !Number(function, 15, &b) ||
          (slash != std::string::npos && (!ParseHex(w[2].substr(slash + 1), &params) || params.empty() ||
                                          params.size() > 16)) ||
          !ParseHex(Rest(line, 3), &value) || value.size() > 16)
        return fail(usage);
      pendingAnswers.push_back({lineNo, static_cast<uint8_t>(a), static_cast<uint8_t>(b), {params, value}});
    } else if (key == "firmware") {
      // firmware <entity> <type> <prefix> <number> <build> [<byte 8> [<7 hex bytes>]]
      std::vector<uint8_t> prefix, rest;
      unsigned long long type = 0, number = 0, build = 0, extra = 0;
      if (w.size() < 6 || !Number(w[1], 0xFF, &a) || !Number(w[2], 0xFF, &type) || !Prefix(w[3], &prefix) ||
          !Number(w[4], 0xFFFF, &number) || !Number(w[5], 0xFFFF, &build) ||
          (w.size() > 6 && !Number(w[6], 0xFF, &extra)) ||
          (w.size() > 7 && (!ParseHex(Rest(line, 7), &rest) || rest.size() > 7)))
        return fail("firmware <entity> <type> <prefix> <number> <build> [<byte 8> [<up to 7 hex bytes>]]");
      std::vector<uint8_t> entity = {static_cast<uint8_t>(type)};
      entity.insert(entity.end(), prefix.begin(), prefix.end());
      entity.resize(4);
      entity.insert(entity.end(), {uint8_t(number >> 8), uint8_t(number), uint8_t(build >> 8), uint8_t(build),
                                   uint8_t(extra)});
      entity.insert(entity.end(), rest.begin(), rest.end());
      entity.resize(16);
      d.features20.firmware[static_cast<uint8_t>(a)] = entity;
    } else if (key == "devicename" || key == "devicename-hex") {
      std::vector<uint8_t> name;
      if (key == "devicename") {
        const std::string text = Rest(line, 1);
        name.assign(text.begin(), text.end());
      } else if (!ParseHex(Rest(line, 1), &name)) {
        return fail("devicename-hex <hex bytes>");
      }
      if (name.empty() || name.size() > 255) return fail(key + ": 1 to 255 characters");
      d.features20.name = name;
    } else if (key == "namelength") {
      if (w.size() != 2 || !Number(w[1], 0xFF, &a)) return fail("namelength: an 8-bit number");
      d.features20.nameLength = static_cast<int>(a);
    } else if (key == "devicetype") {
      if (w.size() != 2 || !Number(w[1], 0xFF, &a)) return fail("devicetype: an 8-bit number");
      d.features20.deviceType = static_cast<uint8_t>(a);
    } else if (key == "fn-inversion") {
      if (w.size() != 2 || !Number(w[1], 0xFF, &a)) return fail("fn-inversion: an 8-bit number");
      d.features20.fnInversion = static_cast<uint8_t>(a);
    } else if (key == "battery-capability") {
      std::map<std::string, std::string> kv;
      if (!Keyed(w, 1, &kv)) return fail("battery-capability levels= flags= unit= count= critical=");
      std::map<std::string, unsigned long long> v = {{"levels", 0}, {"flags", 0}, {"unit", 0}, {"count", 0}, {"critical", 0}};
      const std::map<std::string, unsigned long long> max = {
          {"levels", 0xFF}, {"flags", 0xFF}, {"unit", 7}, {"count", 0x1FFF}, {"critical", 0xFF}};
      for (const auto& [k, value] : kv)
        if (!max.count(k) || !Number(value, max.at(k), &v[k])) return fail("battery-capability: bad " + k);
      d.features20.batteryCapability = {uint8_t(v["levels"]), uint8_t(v["flags"]),
                                        uint8_t(v["unit"] << 5 | v["count"] >> 8), uint8_t(v["count"]),
                                        uint8_t(v["critical"])};
    } else if (key == "control") {
      std::map<std::string, std::string> kv;
      if (w.size() < 3 || !Number(w[1], 0xFF, &a) || !Number(w[2], 0xFFFF, &b) || !Keyed(w, 3, &kv))
        return fail("control <n> <control id> [second=<id>] [flags=<n>]");
      unsigned long long second = 0, flags = 0;
      for (const auto& [k, value] : kv)
        if (!(k == "second" && Number(value, 0xFFFF, &second)) && !(k == "flags" && Number(value, 0xFF, &flags)))
          return fail("control: bad " + k);
      d.features20.controls[static_cast<uint8_t>(a)] = {uint8_t(b >> 8), uint8_t(b), uint8_t(second >> 8),
                                                       uint8_t(second), uint8_t(flags)};
    } else if (auto why = ParseRadioKey(w, &d)) {
      if (!why->empty()) return fail(*why);
    } else if (auto why = ParseBootKey(w, &d)) {
      if (!why->empty()) return fail(*why);
    } else {
      return fail("unknown key '" + key + "'");
    }
  }
  // Answers go to their feature wherever its line stands.
  for (const PendingAnswer& p : pendingAnswers) {
    lineNo = p.line;
    auto it = std::find_if(d.features.begin(), d.features.end(), [&](const FeatureDesc& f) { return f.index == p.index; });
    if (it == d.features.end()) return fail("answer: no feature at that index");
    std::vector<FunctionAnswer>& list = it->answers[p.function];
    std::erase_if(list, [&](const FunctionAnswer& x) { return x.params == p.answer.params; });
    list.push_back(p.answer);
  }
  lineNo = 0;
  if (d.name.empty()) return fail("no name");
  for (const FilterDesc& f : d.filters)
    if (f.on.compare(0, 3, "col") == 0 && std::stoul(f.on.substr(3)) >= d.collections.size())
      return fail("filter: on=" + f.on + " names no collection");
  d.text = text;
  if (d.kind == Kind::Receiver && d.slots == 0) d.slots = 6;
  if (!indexGiven) d.index = (d.kind == Kind::Receiver || d.protocol2) ? 0xFF : 0;
  *out = std::move(d);
  return true;
}

}  // namespace zephsim

namespace zephsim {

namespace {

std::string WithoutComment(const std::string& line) {
  std::string l = line.substr(0, line.find('#'));
  if (!l.empty() && l.back() == '\r') l.pop_back();
  return l;
}

// How many leading words name what a line sets: the key and its address,
// index or number where the key can stand more than once.
size_t SlotWords(const std::string& key, size_t words) {
  if (key == "collection" || key == "legacy") return words;  // only the same line again
  if (key == "filter" || key == "kbdrcv") return 2;
  if (key == "register" || key == "instances" || key == "feature" || key == "firmware" || key == "control") return 2;
  if (key == "entry" || key == "answer" || key == "instance") return 3;
  return 1;
}

}  // namespace

bool EditDescription(const std::string& text, const std::string& line, bool drop, std::string* out) {
  const std::vector<std::string> words = Words(WithoutComment(line));
  if (words.empty() || words[0] == "name") return false;
  const size_t n = drop ? words.size() : std::min(words.size(), SlotWords(words[0], words.size()));
  std::string result;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    const std::string l = text.substr(pos, nl - pos);
    pos = nl + 1;
    const std::vector<std::string> w = Words(WithoutComment(l));
    if (w.size() >= n && std::equal(words.begin(), words.begin() + static_cast<long>(n), w.begin())) continue;
    result += l + "\n";
  }
  if (!drop) result += line + "\n";
  *out = result;
  return true;
}

}  // namespace zephsim

namespace zephsim {

// The PS/2 keyboard driver is reached by its name alone; its interface
// class is the world's own.
constexpr GUID kPs2DriverInterface = {0x5a3e0c41, 0x7b92, 0x4d6e, {0x9f, 0x1a, 0x2c, 0x84, 0x60, 0xd7, 0x3b, 0x15}};

bool FilterKind(const std::string& kind, uint8_t guid[16], std::string* driver) {
  struct Row {
    const char* kind;
    const GUID* guid;
    const char* driver;
  };
  static const Row rows[] = {
      {"hid-mouse", &GUID_INTERFACE_RAWPDO_THIDFILT_MOUSE, "THIDFILT"},
      {"hid-cc", &GUID_INTERFACE_RAWPDO_THIDFILT_CC, "THIDFILT"},
      {"hid-keyboard", &GUID_INTERFACE_RAWPDO_THIDFILT_KEYBOARD, "THIDFILT"},
      {"hid-wheel", &GUID_INTERFACE_RAWPDO_THIDFILT_WHEEL, "THIDFILT"},
      {"hid-power", &GUID_INTERFACE_RAWPDO_THIDFILT_POWER, "THIDFILT"},
      {"hid-other", &GUID_INTERFACE_RAWPDO_THIDFILT_OTHER, "THIDFILT"},
      {"mou", &GUID_INTERFACE_RAWPDO_TMOUFILT, "TMOUFILT"},
      {"usb", &GUID_INTERFACE_RAWPDO_TUSBFILT, "TUSBFILT"},
      {"usb1", &GUID_INTERFACE_RAWPDO_TUSBFILT, "TUSBFILT"},  // a receiver's second interface
      {"tccfltr", &GUID_CLASS_TARVELLO_USB_KBD, "tccfltr"},
      {"thidusbk", &GUID_CLASS_TARVELLO_USB_KEYBOARD, "THidusbK"},
      {"tmouke", &GUID_CLASS_TARVELLO_LEGACY_MOUSE, "TMOUKE"},
      {"t8042kbd", &kPs2DriverInterface, "T8042KBD"},
  };
  for (const Row& r : rows)
    if (kind == r.kind) {
      memcpy(guid, r.guid, 16);
      *driver = r.driver;
      return true;
    }
  return false;
}

}  // namespace zephsim

namespace zephsim {

std::optional<std::string> KbdStateSet(KbdDriverState* s, const std::string& field, const std::string& value) {
  if (field == "key") {
    std::vector<uint8_t> bytes;
    if (!ParseHex(value, &bytes) || bytes.size() != sizeof s->key) return std::string("kbdrcv: key is 16 hex bytes");
    memcpy(s->key, bytes.data(), sizeof s->key);
    return std::nullopt;
  }
  struct Field {
    const char* name;
    uint32_t KbdDriverState::*member;
    unsigned long long max;
  };
  static const Field fields[] = {
      {"id", &KbdDriverState::id, 0xFF},          {"subid", &KbdDriverState::subid, 0xFFFF},
      {"battery", &KbdDriverState::battery, 0xFF}, {"channel", &KbdDriverState::channel, 0xFF},
      {"secured", &KbdDriverState::secured, 0xFF}, {"valid", &KbdDriverState::valid, 0xFF},
      {"lock", &KbdDriverState::lock, 0xFF},       {"flock", &KbdDriverState::flock, 0xFFFF},
  };
  for (const Field& f : fields) {
    if (field != f.name) continue;
    unsigned long long v = 0;
    if (!ParseNumber(value, &v) || v > f.max) return std::string("kbdrcv: bad value for " + field);
    s->*f.member = static_cast<uint32_t>(v);
    return std::nullopt;
  }
  return std::string("kbdrcv: no field " + field);
}

std::string KbdStateLine(const KbdDriverState& s) {
  char line[200];
  snprintf(line, sizeof line,
           "kbdrcv id=%u subid=0x%04X battery=%u channel=%u secured=%u valid=%u lock=%u flock=%u notify=%u asking=%u key=",
           s.id, s.subid, s.battery, s.channel, s.secured, s.valid, s.lock, s.flock, s.notify, s.asking);
  return line + HexOf(s.key, sizeof s.key);
}

bool IsKbdDriverKind(const std::string& kind) { return kind == "tccfltr" || kind == "thidusbk"; }

// The keyboard filter's control device: its prefix and the interface path
// without the device-path prefix and the next three characters, upper-cased.
std::string KbdControlName(const std::string& kind, const std::string& path) {
  if (kind != "tccfltr" || path.size() <= 7) return {};
  std::string name = "\\\\.\\TUSBKBD" + path.substr(7);
  std::transform(name.begin(), name.end(), name.begin(), [](char c) { return char(toupper(c)); });
  return name;
}

}  // namespace zephsim
