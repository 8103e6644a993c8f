#include "SimNotify.h"

#include "SimProtocol.h"

namespace zephsim {

namespace {
constexpr uint8_t kEepromStatus = 0x40;
constexpr uint8_t kRadioLink = 0x46;
}  // namespace

std::string EepromRequest(const std::vector<std::string>& w, Device& d) {
  unsigned long long n = 0;
  if (w.size() == 3 && w[2] == "never") {
    d.eepromBusyReads = -1;
  } else if (w.size() == 3 && w[2] == "ready") {
    d.eepromBusyReads = 0;
  } else if (w.size() == 4 && w[2] == "busy" && ParseNumber(w[3], &n) && n <= 1000000) {
    d.eepromBusyReads = static_cast<long>(n);
  } else {
    return "usage: eeprom <device> busy <n>|never|ready";
  }
  return "";
}

bool EepromBusyRead(Device& d, uint8_t address, std::vector<uint8_t>* value) {
  if (address != kEepromStatus) return false;
  if (d.eepromBusyReads == 0) return false;
  if (d.eepromBusyReads > 0) --d.eepromBusyReads;
  *value = {0x01, 0x00, 0x00};
  return true;
}

std::string NotifyRequest(const std::vector<std::string>& w, const Device& owner, const Device& d,
                          std::vector<Outgoing>* out) {
  unsigned long long a = 0;
  uint8_t p[4] = {};
  uint8_t sub = kRadioLink;
  if (w[0] == "notification") {
    std::string hex;
    for (size_t i = 3; i < w.size(); ++i) hex += w[i];
    std::vector<uint8_t> bytes;
    if (w.size() < 3 || !ParseNumber(w[2], &a) || a > 0xFF || !ParseHex(hex, &bytes) || bytes.size() > 4)
      return "usage: notification <device> <sub-id> <up to 4 hex bytes>";
    sub = static_cast<uint8_t>(a);
    for (size_t i = 0; i < bytes.size(); ++i) p[i] = bytes[i];
  } else if (d.desc.kind == Kind::Receiver) {
    constexpr char usage[] = "usage: radio <receiver> <lock mask> <channel>...";
    if (w.size() < 4 || w.size() > 6 || !ParseNumber(w[2], &a) || a > 0xFF) return usage;
    p[0] = static_cast<uint8_t>(a);
    for (size_t i = 3; i < w.size(); ++i) {
      if (!ParseNumber(w[i], &a) || a > 0xFF) return usage;
      p[i - 2] = static_cast<uint8_t>(a);
    }
  } else {
    if (w.size() != 3 || !ParseNumber(w[2], &a) || a > 0xFF) return "usage: radio <device> <channel>";
    p[3] = static_cast<uint8_t>(a);
  }
  auto n = Notification(owner, d, sub, p[0], p[1], p[2], p[3]);
  if (!n) return "no-short-collection";
  out->push_back(*n);
  return "";
}

}  // namespace zephsim
