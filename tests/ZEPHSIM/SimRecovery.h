// A paired device fallen into its recovery mode: it waits behind its
// receiver at index 0x75 and connects there only when the receiver is told
// to look for it (the update-lite enter word and 0x75 in its register
// 0xF0); it then takes update packets at once. README.md, "Device updates".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "SimWorld.h"

namespace zephsim {

constexpr uint8_t kRecoveryIndex = 0x75;

// `recovery <device> <receiver>|off`: nullopt when the verb is another's,
// else "" (ok) or the error.
std::optional<std::string> RecoveryCommand(const std::vector<std::string>& words, const WorldAccess& world);

// Under the world's lock: a write the receiver `owner` took itself; the
// connection notification of its device in recovery mode when the write
// asks the receiver to look for one. `devices` are all of the world's.
std::vector<Outgoing> RecoveryHostWrote(const Device& owner, const std::vector<Device*>& devices,
                                        const std::vector<uint8_t>& q);

}  // namespace zephsim
