// Host writes held at the world: while a device is held, none of its
// openers reads what the host writes, so that on a device whose pipes
// buffer no writes ("write-buffer 0") each write stays pending at the host
// until the device is released, or until the host cancels it.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zephsim {

// The requests `hold <device>` and `release <device>`: the closing line, or
// nothing when the request is another one. `known` tells whether a device
// of that name is in the world. A hold is answered once every opener of the
// device has stopped reading.
std::optional<std::string> HoldRequest(const std::vector<std::string>& words,
                                       const std::function<bool(const std::string&)>& known);

// Releases every hold (the world's reset).
void ReleaseHolds();

// Reads the next message the host wrote on one opener's pipe of `device`,
// reading nothing while the device is held. 0 or the system error:
// ERROR_OPERATION_ABORTED when `stop` was set, ERROR_MORE_DATA (with *done
// filled) for a longer message. `event` is the caller's manual-reset event.
DWORD ReadHostWrite(const std::string& device, HANDLE pipe, void* data, DWORD size, DWORD* done, HANDLE stop,
                    HANDLE event);

}  // namespace zephsim
