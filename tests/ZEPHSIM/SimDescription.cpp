// Description files: one "key value..." per line, '#' starts a comment.
// README.md lists the keys.
#include <algorithm>
#include <set>

#include "SimProtocol.h"
#include "SimWorld.h"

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

// The line after its first n words, without surrounding blanks.
std::string Rest(const std::string& line, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n; ++k) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  }
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  std::string rest = line.substr(i);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
  return rest;
}

}  // namespace

bool ParseDescription(const std::string& text, Description* out, std::string* error) {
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
    } else if (key == "delay") {
      if (w.size() != 2 || !Number(w[1], 60000, &a)) return fail("delay: milliseconds up to 60000");
      d.delayMs = static_cast<uint32_t>(a);
    } else if (key == "slots") {
      if (w.size() != 2 || !Number(w[1], 15, &a)) return fail("slots: up to 15");
      d.slots = static_cast<uint32_t>(a);
    } else if (key == "collection") {
      std::map<std::string, std::string> kv;
      if (w.size() < 3 || !Number(w[1], 0xFFFF, &a) || !Number(w[2], 0xFFFF, &b) || !Keyed(w, 3, &kv))
        return fail("collection <usage page> <usage> id=<n> in=<n> out=<n>");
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
        else
          return fail("collection: bad " + k);
      }
      if (c.inLength == 0) return fail("collection: in=<2..128> is needed");
      if (d.collections.size() >= 16) return fail("collection: at most 16");
      d.collections.push_back(c);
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
        else
          return fail("feature: bad " + k);
      }
      d.features.push_back(f);
    } else if (key == "answer") {
      std::vector<uint8_t> value;
      if (w.size() < 4 || !Number(w[1], 0xFF, &a) || !Number(w[2], 15, &b) || !ParseHex(Rest(line, 3), &value) ||
          value.size() > 16)
        return fail("answer <feature index> <function 0..15> <up to 16 hex bytes>");
      auto it = std::find_if(d.features.begin(), d.features.end(), [&](const FeatureDesc& f) { return f.index == a; });
      if (it == d.features.end()) return fail("answer: no feature at that index yet");
      it->answers[static_cast<uint8_t>(b)] = value;
    } else {
      return fail("unknown key '" + key + "'");
    }
  }
  lineNo = 0;
  if (d.name.empty()) return fail("no name");
  if (d.kind == Kind::Receiver && d.slots == 0) d.slots = 6;
  if (!indexGiven) d.index = (d.kind == Kind::Receiver || d.protocol2) ? 0xFF : 0;
  *out = std::move(d);
  return true;
}

}  // namespace zephsim
