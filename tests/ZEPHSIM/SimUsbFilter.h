// The simulated USB filter driver of older cordless receivers: each
// interface's status bytes (P4 the sub-device, P5 battery, channel and
// secure request, P6 lock and link states), its link key and the smart-scroll
// and sensor bytes, as a description's `usbfilter` lines give them; the
// vendor requests it answers from them; and `usbstatus`, which changes a
// status byte while the driver runs. Interface 0 is the filter kind "usb",
// interface 1 "usb1".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zephsim {

struct UsbInterfaceDesc {
  uint8_t p4 = 0, p5 = 0, p6 = 0;
  uint8_t key[16] = {};
  uint8_t scroll = 0;  // the smart-scroll byte a read answers
  uint8_t sensor = 0;  // the sensor byte a read answers
};
struct UsbFilterDesc {
  UsbInterfaceDesc iface[2];
};

// Parses "usbfilter [if=<n>] p4=<hex> p5=<hex> p6=<hex> key=<32 hex digits>
// scroll=<n> sensor=<n>" into the interface's bytes; the error otherwise.
std::optional<std::string> ParseUsbFilterLine(const std::vector<std::string>& words, UsbFilterDesc* out);
// The device was loaded with these bytes (again: they are its bytes anew).
void UsbFilterDescribed(const std::string& device, const UsbFilterDesc& desc);
// The interface of a filter kind: 0 "usb", 1 "usb1", -1 another kind.
int UsbFilterInterface(const std::string& kind);
// A vendor request (IOCTL 0x220400, 12 bytes) on the interface: its error
// (0 success) and its data stage.
uint32_t ServeUsbFilterExecute(const std::string& device, int iface, const std::vector<uint8_t>& in, uint32_t outSize,
                               std::vector<uint8_t>* out);
// `usbstatus <device> [if=<n>] p4|p5|p6 <hex>`: changes the byte; `kind` gets
// the interface's filter kind and `packet` the 9-byte monitor packet the
// driver sends when notification 0x2000 is armed there. The error otherwise.
std::optional<std::string> UsbStatusChange(const std::vector<std::string>& words, std::string* kind,
                                           std::vector<uint8_t>* packet);

}  // namespace zephsim
