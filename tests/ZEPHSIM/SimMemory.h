// The onboard memory of a simulated gaming mouse: sectors of 512 bytes
// (sector 0 RAM, the others flash that only an erase sets back to FF), the
// memory commands and reads of its registers 0xA0 and 0xA2, the profile it
// runs (register 0x0F) with its current level (register 0x63), and the
// memory writes that arrive as framed transfers. README.md, "Onboard memory".
#pragma once

#include <string>
#include <vector>

#include "SimWorld.h"

namespace zephsim {

// The answer of a 1.0 request to a device with a memory: true when the
// memory takes the register; then `value` holds what the answer carries
// after {index, sub-id, address}, or `error` the 1.0 error code.
bool MemoryRegister(const Device& d, uint8_t sub, uint8_t address, const std::vector<uint8_t>& request,
                    std::vector<uint8_t>* value, uint8_t* error);

// A framed transfer's reassembled data: false when it is a memory write that
// cannot be made (the device then answers framed-transfer error 8).
bool MemoryTransfer(const Device& d, const std::vector<uint8_t>& data);
bool HasMemory(const Device& d);

// A framed transfer's frame n (from 1) came, its data so far in `data`: a
// display keyboard's memory counts it against an unplug it was asked for.
void MemoryFrame(const Device& d, const std::vector<uint8_t>& data, unsigned n);

// True once when the device's memory reached the step at which it was
// asked to be unplugged (`memory <device> unplug`): the request that got
// there is not answered and the device goes.
bool MemoryCutDue(const Device& d);

// `memory <device> ...`: answer lines and the closing line.
void MemoryControl(const std::vector<std::string>& words, const Device& d, std::vector<std::string>* lines,
                   std::string* status);

// The running profile's entry of a button (from 1) as its header holds it
// now; false for the built-in profile or a button beyond the family's.
bool MemoryButtonEntry(const Device& d, unsigned button, uint8_t entry[3]);

// A copy of every sector of the device's memory; false without one.
bool MemorySectors(const Device& d, std::vector<std::vector<uint8_t>>* sectors);

// A memory made afresh when its device is loaded again; all of them at reset.
void MemoryForget(const std::string& device);
void MemoryForgetAll();

}  // namespace zephsim
