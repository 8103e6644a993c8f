// The simulated filter drivers: what their raw interfaces answer to the
// five requests of the filter-module manager, the event packets they hold
// for a pending read, the parameters a get answers, the faults a test puts
// in their way and the log of every request. The world (ZEPHSIM.cpp) owns
// the pipes and hands each filter opener's messages here.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zephsim {

// One open of a filter interface: the opener's process (for completions in
// its memory), the device, the filter's kind, and how an answer reaches the
// opener's pipe.
struct FilterOpen {
  uint64_t opener = 0;
  DWORD pid = 0;
  std::string device;
  std::string kind;
  std::function<void(std::vector<uint8_t>)> reply;
};

void FilterOpened(const FilterOpen& open);
// The opener went: its requests still pending are dropped, untouched.
void FilterClosed(uint64_t opener);
// A message the opener wrote: a request or a cancel.
void FilterHostWrote(uint64_t opener, const std::vector<uint8_t>& message);
// The device is gone: its pending requests complete with "device not connected",
// and its queued packets go with it.
void FilterDeviceGone(const std::string& device);
// A device was loaded anew: the packets queued for the old one go.
void FilterDropPackets(const std::string& device);
// The time stamps of the packets the device's filters handed out, as reads
// got them (performance counter; the latest 1,024 of each filter): "stamp
// filter=<kind> pid=<reader's process> n=<number> t=<counter>"; `clear`
// forgets them.
void FilterStamps(const std::string& device, bool clear, std::vector<std::string>* lines);
// Forgets every packet, parameter, fault and log.
void FilterReset();
struct KbdDriverState;
// A device was loaded: the identity and state its keyboard drivers answer from.
void FilterDescribed(const std::string& device, uint16_t vendorId, uint16_t productId, const KbdDriverState& state);
// Completes held requests when their time comes; runs for the world's life.
void FilterTimerThread();

// The control requests of the filter drivers (`ioctls`, `packet`, `param`,
// `ioctlfault`, `kbdrcv`): none when the verb is another's, else "" (ok) or the error,
// with the data lines. `kinds` tells the filter kinds a device has (false:
// no such device).
std::optional<std::string> FilterCommand(const std::vector<std::string>& words,
                                         const std::function<bool(const std::string& device,
                                                                  std::vector<std::string>* kinds)>& kinds,
                                         std::vector<std::string>* lines);

}  // namespace zephsim
