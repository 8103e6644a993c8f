// A ZEPHSIM display keyboard's memory as the tests read it: a sector's
// bytes, the memory operations journalled since the last look, and what a
// flash update journals.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "E2eHarness.h"
#include "SimHarness.h"

namespace qktest {

inline std::vector<uint8_t> Dump(const zephtest::sim::World& world, const std::string& device, int sector) {
  const auto lines = world.Do("memory " + device + " dump " + std::to_string(sector)).lines;
  if (lines.empty()) return {};
  const std::string hex = zephtest::e2e::Text(zephtest::e2e::Parse(lines[0]), "hex");
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  return out;
}

// The memory operations since the last call: "<op> <sector>" and " failed".
inline std::vector<std::string> Journal(const zephtest::sim::World& world, const std::string& device) {
  std::vector<std::string> out;
  for (const std::string& line : world.Do("memory " + device + " journal take").lines) {
    const zephtest::e2e::Fields f = zephtest::e2e::Parse(line);
    out.push_back(zephtest::e2e::Text(f, "op") + " " + zephtest::e2e::Text(f, "sector") +
                  (zephtest::e2e::Text(f, "failed") == "1" ? " failed" : ""));
  }
  return out;
}

// The value bytes the driver last wrote to a short register of the display
// (device index 2), as hex; empty when none.
inline std::string LastRegisterWrite(const zephtest::sim::World& world, const std::string& device, unsigned reg) {
  std::string last;
  char prefix[16];
  snprintf(prefix, sizeof prefix, "1002%02x%02x", 0x80, reg);
  for (const zephtest::sim::Write& w : world.Writes(device, false))
    if (w.hex.rfind(prefix, 0) == 0) last = w.hex.substr(8, 6);
  return last;
}

// The first keyboard's screens in the order they ran since the last
// call, each its decoded commands ("op" "text", "bitmap", "span", ...).
struct Screen {
  std::vector<zephtest::e2e::Fields> draws;
  std::vector<zephtest::e2e::Fields> Of(const std::string& op) const {
    std::vector<zephtest::e2e::Fields> out;
    for (const auto& d : draws)
      if (zephtest::e2e::Text(d, "op") == op) out.push_back(d);
    return out;
  }
  // The printable form of the texts drawn, in order.
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& d : Of("text")) out.push_back(zephtest::e2e::Text(d, "chars"));
    return out;
  }
};
inline std::vector<Screen> Screens(const zephtest::sim::World& world, const std::string& device) {
  std::vector<Screen> out;
  for (const std::string& line : world.Do("memory " + device + " screens take").lines) {
    if (line.rfind("screen ", 0) == 0) out.emplace_back();
    else if (!out.empty()) out.back().draws.push_back(zephtest::e2e::Parse(line));
  }
  return out;
}
// A text as the screens show it: printable ASCII as it is, a blank, "%"
// and any other byte as %XX.
inline std::string Chars(const std::string& text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : text) {
    if (b > 0x20 && b < 0x7F && b != '%') out += static_cast<char>(b);
    else out += {'%', digits[b >> 4], digits[b & 15]};
  }
  return out;
}
// A text centred in `width` (the odd blank behind), one blank more for an
// odd width, as the screens wrap a line.
inline std::string CentredLine(const std::string& text, size_t width) {
  const size_t d = text.size() < width ? width - text.size() : 0;
  return std::string(d / 2, ' ') + text + std::string(d - d / 2, ' ') + (width % 2 ? " " : "");
}

// A wait that spans a whole image's flash (thirty sectors erased and
// copied, each an answer of the device): on a loaded machine it takes
// longer than one long wait.
constexpr DWORD kWholeFlashWaitMs = 3 * zephtest::kLongWaitMs;
// The debugging module's trace of a keyboard's arrival sent after its
// display's (ZEPHSIM's `arrival display-first`).
constexpr char kDisplayFirstTrace[] = "sent after its display's";

// What a checksum pass and the writes of these sectors journal.
inline std::vector<std::string> Update(std::initializer_list<int> sectors, bool checksumsRead = true) {
  std::vector<std::string> out = {"checksums 1", "read 1", "read 1", "read 1", "read 1"};
  if (!checksumsRead) out.resize(2);
  for (int s : sectors) {
    out.push_back("upload 1");
    out.push_back("erase " + std::to_string(s));
    out.push_back("copy " + std::to_string(s));
  }
  return out;
}
inline std::vector<std::string> UpdateOfAll(bool checksumsRead = true) {
  std::vector<std::string> out = Update({}, checksumsRead);
  for (int s = 2; s < 32; ++s) {
    const std::vector<std::string> one = Update({s});
    out.insert(out.end(), one.end() - 3, one.end());
  }
  return out;
}

}  // namespace qktest
