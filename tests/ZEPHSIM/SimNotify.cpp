#include "SimNotify.h"

#include "SimProtocol.h"

namespace zephsim {

namespace {
constexpr uint8_t kEepromStatus = 0x40;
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

}  // namespace zephsim
