// The simulated USB filter driver (SimUsbFilter.h).
#include "SimUsbFilter.h"

#include <cstring>
#include <map>
#include <mutex>

#include "SimProtocol.h"

namespace zephsim {

namespace {

// Holds the bytes of each device's two interfaces in g_usb, by device name and under g_m.
// ParseUsbFilterLine fills a description of the caller's without the lock, and UsbFilterDescribed
// then stores it. ServeUsbFilterExecute answers vendor requests from the stored bytes and writes
// the scroll and sensor bytes back, while UsbStatusChange alters a status byte and builds the
// packet that reports it. A device name not yet stored starts with zero bytes.
constexpr uint32_t kMonitorBit = 0x2000;
constexpr size_t kRequestSize = 12, kStage = 8, kKeyStage = 64;

std::mutex g_m;
std::map<std::string, UsbFilterDesc> g_usb;

bool Number(const std::string& s, unsigned long long max, unsigned long long* v) {
  return ParseNumber(s, v) && *v <= max;
}

// The interface number of an "if=<n>" word; 0 without one.
bool InterfaceWord(const std::vector<std::string>& w, size_t* at, int* iface) {
  *iface = 0;
  if (*at < w.size() && w[*at].compare(0, 3, "if=") == 0) {
    unsigned long long v = 0;
    // The limit of 1 matters because the number indexes a two-element array.
    if (!Number(w[*at].substr(3), 1, &v)) return false;
    *iface = static_cast<int>(v);
    // Steps past the word only when it was an interface word, so the caller goes on at the first
    // field either way.
    ++*at;
  }
  return true;
}

}  // namespace

std::optional<std::string> ParseUsbFilterLine(const std::vector<std::string>& w, UsbFilterDesc* out) {
  size_t at = 1;
  int iface = 0;
  if (!InterfaceWord(w, &at, &iface)) return std::string("usbfilter: if=0 or if=1");
  // Words are applied as they are read: fields not named keep their value, so several lines can
  // build up one interface, and an error leaves the earlier fields set.
  UsbInterfaceDesc& d = out->iface[iface];
  for (; at < w.size(); ++at) {
    const size_t eq = w[at].find('=');
    if (eq == std::string::npos) return std::string("usbfilter: key=value words");
    const std::string key = w[at].substr(0, eq), value = w[at].substr(eq + 1);
    unsigned long long v = 0;
    if (key == "key") {
      std::vector<uint8_t> bytes;
      if (!ParseHex(value, &bytes) || bytes.size() != sizeof d.key) return std::string("usbfilter: key is 16 hex bytes");
      memcpy(d.key, bytes.data(), sizeof d.key);
      continue;
    }
    uint8_t* field = key == "p4" ? &d.p4 : key == "p5" ? &d.p5 : key == "p6" ? &d.p6 : key == "scroll" ? &d.scroll
                     : key == "sensor" ? &d.sensor : nullptr;
    if (field == nullptr) return std::string("usbfilter: no field " + key);
    if (!Number(value, 0xFF, &v)) return std::string("usbfilter: bad value for " + key);
    *field = static_cast<uint8_t>(v);
  }
  return std::nullopt;
}

void UsbFilterDescribed(const std::string& device, const UsbFilterDesc& desc) {
  std::lock_guard<std::mutex> l(g_m);
  // Replaces both interfaces, including bytes that requests or `usbstatus` changed since.
  g_usb[device] = desc;
}

int UsbFilterInterface(const std::string& kind) { return kind == "usb" ? 0 : kind == "usb1" ? 1 : -1; }

uint32_t ServeUsbFilterExecute(const std::string& device, int iface, const std::vector<uint8_t>& in, uint32_t outSize,
                               std::vector<uint8_t>* out) {
  if (in.size() != kRequestSize || iface < 0 || iface > 1) return 87;  // ERROR_INVALID_PARAMETER
  std::lock_guard<std::mutex> l(g_m);
  UsbInterfaceDesc& d = g_usb[device].iface[iface];
  const uint8_t type = in[4], request = in[5];
  // Both are low byte first: in[6] = 0x17 and in[7] = 0 give value 0x0017.
  const uint16_t value = static_cast<uint16_t>(in[6] | in[7] << 8), index = static_cast<uint16_t>(in[8] | in[9] << 8);
  // The default answer: a write, or a request that matches no case below, succeeds with eight zero
  // bytes.
  std::vector<uint8_t> stage(kStage, 0);
  // Only the low byte of value counts here, so 0x0103 matches as well; the key request below
  // compares all 16 bits.
  if (type == 0xC0 && request == 9 && (value & 0xFF) == 3) {  // Get_Full_Status
    stage[0] = d.p6, stage[2] = d.p4, stage[3] = d.p5;
  } else if (type == 0xC0 && request == 9 && value == 7) {  // the link key
    stage.assign(kKeyStage, 0);
    // The 16 key bytes lead a 64-byte stage, the rest zero.
    memcpy(stage.data(), d.key, sizeof d.key);
  } else if (type == 0xC0 && request == 1 && value == 0x0017) {
    stage[0] = d.scroll;
  } else if (type == 0xC0 && request == 1 && (value == 0x000E || (value == 0 && index == 0x000A))) {
    // Two request forms read the same byte, as two forms write it below, so a write by one shows
    // in a read by the other.
    stage[0] = d.sensor;
  } else if (type == 0x40 && request == 2 && value == 0x0017) {
    d.scroll = static_cast<uint8_t>(index);
  } else if (type == 0x40 && request == 2 && value == 0x000E) {
    d.sensor = static_cast<uint8_t>(index);
  } else if (type == 0x40 && request == 1 && value == 0 && (index & 0xFF) == 0x0A) {
    // This form carries the new byte in the high half of index: in[8] = 0x0A and in[9] = 0x64
    // store 0x64.
    d.sensor = static_cast<uint8_t>(index >> 8);
  }
  // Cuts the data to the caller's room without an error; a larger room is not padded.
  if (stage.size() > outSize) stage.resize(outSize);
  *out = std::move(stage);
  return 0;
}

std::optional<std::string> UsbStatusChange(const std::vector<std::string>& w, std::string* kind,
                                           std::vector<uint8_t>* packet) {
  static const char kUsage[] = "usage: usbstatus <device> [if=<n>] p4|p5|p6 <hex>";
  size_t at = 2;
  int iface = 0;
  // Exactly a field and a value must remain, which also rejects too few words before w[1] and
  // w[at] are read.
  if (!InterfaceWord(w, &at, &iface) || at + 2 != w.size()) return std::string(kUsage);
  const std::string& field = w[at];
  unsigned long long v = 0;
  if ((field != "p4" && field != "p5" && field != "p6") || !Number(w[at + 1], 0xFF, &v)) return std::string(kUsage);
  std::lock_guard<std::mutex> l(g_m);
  UsbInterfaceDesc& d = g_usb[w[1]].iface[iface];
  // The digit of the field's name is the number sent: "p5" gives 5.
  const uint8_t number = static_cast<uint8_t>(field[1] - '0');
  (number == 4 ? d.p4 : number == 5 ? d.p5 : d.p6) = static_cast<uint8_t>(v);
  *kind = iface == 0 ? "usb" : "usb1";
  // The five bytes of the monitored read: the number of the byte that
  // changed and its value at 6 and 7.
  packet->assign(9, 0);
  // The bit fills the first four bytes in the machine's order. On a little-endian one, p5 set to
  // 3C gives 00 20 00 00 00 00 05 3C 00.
  memcpy(packet->data(), &kMonitorBit, 4);
  (*packet)[6] = number;
  (*packet)[7] = static_cast<uint8_t>(v);
  return std::nullopt;
}

}  // namespace zephsim
