// Control requests of a display's EEPROM status register 0x40: pure logic
// over the world's devices.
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

}  // namespace zephsim
