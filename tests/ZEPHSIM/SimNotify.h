// Control requests of the battery, radio and display notifications and of
// a display's EEPROM status register 0x40: pure logic over the world's
// devices, their reports scheduled by ZEPHSIM.cpp.
#pragma once

#include <string>
#include <vector>

#include "SimWorld.h"

namespace zephsim {

// `eeprom <device> busy <n>|never|ready`: register 0x40 reads busy
// (01 00 00) for the next n reads, on every read, or as stored again.
// "" on success, else the error reason.
std::string EepromRequest(const std::vector<std::string>& w, Device& d);
// What a read of register 0x40 answers while the device's EEPROM is busy;
// false when it is ready (the stored value answers).
bool EepromBusyRead(Device& d, uint8_t address, std::vector<uint8_t>* value);

// `notification <device> <sub-id> <hex>` (up to four parameter bytes, report bytes
// 3 to 6), `radio <device> <channel>` (0x46 with the channel in byte 6) and
// `radio <receiver> <lock mask> <channel>...` (0x46: byte 3 the mask of open
// pairing locks, byte 4 + k the channel of radio k). The reports go to
// `out`; "" on success, else the error reason.
std::string NotifyRequest(const std::vector<std::string>& w, const Device& owner, const Device& d,
                          std::vector<Outgoing>* out);

}  // namespace zephsim
