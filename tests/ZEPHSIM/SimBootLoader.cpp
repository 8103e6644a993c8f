// A receiver's boot loader: the 33-byte update packets of its update-mode
// collection (page 0xFFB0), answered over a simulated flash that the tests
// read back (`flash`) and fault (`bootfault`, `bootcheck`).
#include <algorithm>
#include <cstdio>
#include <functional>

#include "SimProtocol.h"
#include "SimWorld.h"

namespace zephsim {

namespace {

void EnsureFlash(Device& d) {
  if (d.flash.empty()) d.flash.assign(0x10000, 0xFF);
  if (d.ram.empty()) d.ram.assign(128, 0xFF);
}

// True when every byte of the range is erased: the flash takes a write
// only there, so that a write the host did not erase first fails.
bool Erased(const std::vector<uint8_t>& flash, uint32_t from, uint32_t count) {
  return std::all_of(flash.begin() + from, flash.begin() + from + count, [](uint8_t b) { return b == 0xFF; });
}

// The fault chosen for the n-th line or block write: true when it takes the
// place of the answer (a code, none, or a cut that the world carries out).
bool LineFault(Device& d, uint32_t n, const std::function<void(uint8_t)>& answer) {
  const auto f = d.lineFaults.find(n);
  if (f == d.lineFaults.end()) return false;
  if (f->second >= 0) {
    answer(static_cast<uint8_t>(f->second));
  } else if (f->second == Device::kBootUnplug || f->second == Device::kBootKill) {
    d.bootCut = f->second;
    d.bootCutPid = d.bootKillPid[n];
  }
  return true;
}

}  // namespace

std::optional<std::string> ParseBootKey(const std::vector<std::string>& w, Description* d) {
  if (w[0] != "bootloader" && w[0] != "bootversion" && w[0] != "bootdevice") return std::nullopt;
  BootDesc& b = d->boot;
  unsigned long long v[4] = {};
  if (w[0] == "bootdevice") {
    if (w.size() != 2) return std::string("bootdevice: the update-mode device's name");
    b.device = w[1];
    return std::string();
  }
  if (w[0] == "bootversion") {
    if (w.size() != 2 || w[1].size() > 28) return std::string("bootversion: one text of at most 28 characters");
    b.version = w[1];
    return std::string();
  }
  if (w.size() != 5) return std::string("bootloader: <kind 1|2> <flash start> <flash end> <page size>");
  for (int i = 0; i < 4; ++i)
    if (!ParseNumber(w[i + 1], &v[i]) || v[i] > 0xFFFF) return std::string("bootloader: 16-bit numbers");
  if (v[0] != 1 && v[0] != 2) return std::string("bootloader: kind 1 or 2");
  b.kind = static_cast<int>(v[0]);
  b.start = static_cast<uint16_t>(v[1]);
  b.end = static_cast<uint16_t>(v[2]);
  b.page = static_cast<uint16_t>(v[3]);
  return std::string();
}

bool BootLoaderAnswer(Device& d, size_t collection, const std::vector<uint8_t>& request, std::vector<Outgoing>* out) {
  const BootDesc& b = d.desc.boot;
  if (b.kind == 0 || collection >= d.desc.collections.size() || d.desc.collections[collection].usagePage != 0xFFB0 ||
      request.size() < 5)
    return false;
  EnsureFlash(d);
  // A short packet reads as zeros past its end.
  std::vector<uint8_t> q = request;
  if (q.size() < 33) q.resize(33, 0);
  const uint8_t command = q[1];
  const uint32_t address = (static_cast<uint32_t>(q[2]) << 8) | q[3];
  const uint8_t size = std::min<uint8_t>(q[4], 28);
  const int col = static_cast<int>(collection);
  const uint32_t delay = d.desc.delayMs;
  auto answer = [&](uint8_t code, std::vector<uint8_t> data = {}) {
    out->push_back(Report(d, col, delay, {code, q[2], q[3], static_cast<uint8_t>(data.size())}, data));
  };
  switch (command) {
    case 0x80:
      answer(0x80, {uint8_t(b.start >> 8), uint8_t(b.start), uint8_t(b.end >> 8), uint8_t(b.end), uint8_t(b.page >> 8),
                    uint8_t(b.page)});
      break;
    case 0x50:
    case 0xA0:
      answer(command, std::vector<uint8_t>(b.version.begin(), b.version.end()));
      break;
    case 0x10:
      answer(0x10, std::vector<uint8_t>(d.flash.begin() + address, d.flash.begin() + std::min<uint32_t>(address + 16, 0x10000)));
      break;
    case 0x30:
      if (b.kind != 1) return true;
      std::fill(d.flash.begin() + address, d.flash.begin() + std::min<uint32_t>(address + b.page, 0x10000), 0xFF);
      ++d.erasedPages;
      answer(0x30);
      break;
    case 0x20: {
      if (b.kind != 1) return true;
      const uint32_t n = ++d.lineWrites;
      if (LineFault(d, n, [&](uint8_t code) { answer(code); })) return true;
      if (address < b.start || address + size - 1 > b.end || size == 0) {
        answer(0x21);
        break;
      }
      if (!Erased(d.flash, address, size)) {
        answer(0x22);
        break;
      }
      std::copy(q.begin() + 5, q.begin() + 5 + size, d.flash.begin() + address);
      answer(0x20);
      break;
    }
    case 0x70:
      ++d.restarts;
      break;
    case 0xC0:
      if (b.kind != 2 || address + 16 > 128) return true;
      std::copy(q.begin() + 5, q.begin() + 21, d.ram.begin() + address);
      answer(0xC0);
      break;
    case 0xD0:
      if (b.kind != 2) return true;
      switch (q[5]) {
        case 0:
          std::fill(d.flash.begin() + b.start, d.flash.begin() + b.end + 1, 0xFF);
          ++d.erasedPages;
          d.checksumPassed = false;
          break;
        case 1: {
          if (LineFault(d, ++d.lineWrites, [&](uint8_t code) { answer(code); })) return true;
          // The block lands inside the flash only; its part past the end is
          // not written.
          if (address < b.start || address > b.end) {
            answer(0x21);
            return true;
          }
          const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(d.ram.size()), b.end + 1 - address);
          if (!Erased(d.flash, address, count)) {
            answer(0x22);
            return true;
          }
          std::copy(d.ram.begin(), d.ram.begin() + count, d.flash.begin() + address);
          break;
        }
        case 2:
          d.ram.assign(128, 0xFF);
          break;
        case 3:
          d.checksumPassed = !d.checksumFails;
          answer(d.checksumFails ? 0x24 : 0xD0);
          return true;
        default:
          return true;
      }
      answer(0xD0);
      break;
    default:
      break;
  }
  return true;
}

std::optional<std::string> BootControl(const std::vector<std::string>& w, Device* d, std::vector<std::string>* lines) {
  const std::string& verb = w[0];
  if (verb != "flash" && verb != "bootfault" && verb != "bootcheck" && verb != "bootmemory") return std::nullopt;
  unsigned long long a = 0, b = 0;
  if (verb == "bootmemory") {
    unsigned long long v[3] = {};
    bool ok = d && w.size() == 5 && d->desc.boot.kind != 0;
    for (int i = 0; ok && i < 3; ++i) ok = ParseNumber(w[i + 2], &v[i]) && v[i] <= 0xFFFF;
    if (!ok) return std::string("usage: bootmemory <boot loader> <flash start> <flash end> <page size>");
    d->desc.boot.start = static_cast<uint16_t>(v[0]);
    d->desc.boot.end = static_cast<uint16_t>(v[1]);
    d->desc.boot.page = static_cast<uint16_t>(v[2]);
    return std::string();
  }
  if (verb == "flash") {
    if (!d || w.size() != 4 || !ParseNumber(w[2], &a) || !ParseNumber(w[3], &b) || a + b > 0x10000)
      return std::string("usage: flash <device> <address> <count>");
    EnsureFlash(*d);
    const std::vector<uint8_t> bytes(d->flash.begin() + a, d->flash.begin() + a + b);
    char head[96];
    snprintf(head, sizeof head, "flash erased=%u lines=%u restarts=%u hex=", d->erasedPages, d->lineWrites, d->restarts);
    lines->push_back(head + HexOf(bytes));
    return std::string();
  }
  if (verb == "bootcheck") {
    if (!d || w.size() != 3 || (w[2] != "pass" && w[2] != "fail")) return std::string("usage: bootcheck <device> pass|fail");
    d->checksumFails = w[2] == "fail";
    return std::string();
  }
  if (d && w.size() == 3 && w[2] == "stay") {
    if (d->desc.boot.device.empty()) return std::string("bootfault stay: a receiver with a bootdevice");
    d->bootStays = true;
    return std::string();
  }
  const std::string usage = "usage: bootfault <device> <n-th line write from now> <code>|silence|unplug|kill <pid>";
  if (d && w.size() == 5 && w[3] == "kill" && ParseNumber(w[2], &a) && a != 0 && ParseNumber(w[4], &b) && b != 0 &&
      b <= 0xFFFFFFFF) {
    const uint32_t n = d->lineWrites + static_cast<uint32_t>(a);
    d->lineFaults[n] = Device::kBootKill;
    d->bootKillPid[n] = static_cast<uint32_t>(b);
    return std::string();
  }
  if (!d || w.size() != 4 || !ParseNumber(w[2], &a) || a == 0) return usage;
  if (w[3] == "unplug")
    d->lineFaults[d->lineWrites + static_cast<uint32_t>(a)] = Device::kBootUnplug;
  else if (w[3] == "silence")
    d->lineFaults[d->lineWrites + static_cast<uint32_t>(a)] = -1;
  else if (ParseNumber(w[3], &b) && b <= 0xFF)
    d->lineFaults[d->lineWrites + static_cast<uint32_t>(a)] = static_cast<int>(b);
  else
    return usage;
  return std::string();
}

}  // namespace zephsim
