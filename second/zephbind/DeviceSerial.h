// The serial text that the older line's programs give a gaming mouse: the
// key of its object, its per-user folder and its onboard state.
#pragma once

#include <windows.h>

#include <string>

inline constexpr ULONG kWirelessGamingModel = 0x10000AA;
inline constexpr ULONG kCordedGamingModel = 0x10000AB;
inline constexpr char kNoSerial[] = "00000000";

// From the device's 8-bit name (at most 64 characters are looked at):
// - the cable's name loses every "SN:1023-" and then every "-", and those
//   become the serial when exactly 8 characters remain;
// - a receiver child's name "SN:%04X-%02X-%02X-%02X-%02X" gives its last four
//   pairs of digits; another wireless name is cut to its first 8;
// - other models keep the name.
// A result with fewer than 8 characters, or with one that is neither a digit
// nor an ASCII letter, is "00000000".
std::string DeviceSerialFromName(ULONG model, const char* name);
