// The framed-transfer peer of the simulated devices: it takes the host's
// data frames and control packets, acknowledges frames that ask for it (or
// acknowledges them wrongly, or never), and sends on order the notifications
// and malformed reports a test chooses. README.md, "Framed transfer".
#pragma once

#include <string>
#include <vector>

#include "SimWorld.h"

namespace zephsim {

// The peer's answers to a report the host wrote on `collection` of `owner`
// for `target` (owner itself, or a receiver's child by the report's index);
// false when the report is no framed-transfer frame or control packet, or
// the child is out of range.
bool HotHostWrote(const Device& owner, const Device& target, bool inRange, size_t collection,
                  const std::vector<uint8_t>& bytes, std::vector<Outgoing>* out);

// `hot <device> ...`: the answer lines and the closing line; reports to
// send go to `out`.
void HotControl(const std::vector<std::string>& words, const Device& d, std::vector<std::string>* lines,
                std::string* status, std::vector<Outgoing>* out);

// Forgets every device's peer state (the world's `reset`).
void HotForget();

}  // namespace zephsim
