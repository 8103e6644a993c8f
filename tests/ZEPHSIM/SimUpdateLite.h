// A paired device's update mode: its key word (1.0 register 0xF0, 2.0 the
// update feature 0x00C0) drops its link, which returns in update mode; then
// it takes an image in 15-byte packets written into its register 0xE2 and
// answers each with a flags byte (toggle, signature restart, refusal,
// completion on the poll), with the faults the tests order. README.md,
// "Device updates".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "SimWorld.h"

namespace zephsim {

// What a host write to a paired device asks of the world besides answers.
struct LiteOutcome {
  bool answered = false;  // the request was the update mode's: `out` answers it
  std::vector<Outgoing> out;
  // The link drops (out of range) after the answer and returns this long
  // later; -1 when it stays.
  int dropLinkMs = -1;
};

// Under the world's lock: a host write to `child` paired behind `owner`.
LiteOutcome LiteHostWrote(const Device& owner, const Device& child, bool inRange, const std::vector<uint8_t>& q);

// `lite <device> [clear|restart <n> [<passes>]|refuse <n>|loss <n> <ms>|notoggle <n>|polls <n>]`:
// nullopt when the verb is another's, else the error ("" ok) with its lines.
std::optional<std::string> LiteControl(const std::vector<std::string>& words, const Device* d,
                                       std::vector<std::string>* lines);

// The device is in its update mode (a device in recovery mode needs no key word).
void LiteSetUpdateMode(const std::string& device);

// A device loaded again, or the whole world reset.
void LiteForget(const std::string& device);
void LiteForgetAll();

}  // namespace zephsim
