// The state the simulated keyboard drivers answer from, as description
// lines and the `kbdrcv` request set it (SimDescription.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zephsim {

// What the keyboard drivers (`tccfltr`, `thidusbk`) answer from: a
// receiver's paired keyboard, its link and the F-Lock state (`kbdrcv`).
struct KbdDriverState {
  uint32_t id = 0;       // device id (command 25)
  uint32_t subid = 0;    // sub-device id of the paired keyboard (command 24)
  uint32_t battery = 0;  // command 26
  uint32_t channel = 0;  // command 27; command 11 sets it
  uint32_t secured = 0, valid = 1;  // command 29
  uint32_t lock = 0;     // command 1 sets it
  uint32_t flock = 0;    // commands 30 and 31, the keyboard's vendor request
  uint32_t notify = 0;   // the keyboard's notifications on (1) or off (0)
  uint8_t key[16] = {};  // command 23
  // The keyboard asks to secure its link (`secure`): 1, 2 once the
  // receiver's lock opened for it.
  uint32_t asking = 0;
};
// Sets one field by its name; the error when the field or value is bad.
std::optional<std::string> KbdStateSet(KbdDriverState* s, const std::string& field, const std::string& value);
// "kbdrcv id= subid= ..." of the state.
std::string KbdStateLine(const KbdDriverState& s);
// Whether a filter kind is one of the keyboard drivers, and its named
// control device for an interface path (empty: none).
bool IsKbdDriverKind(const std::string& kind);
std::string KbdControlName(const std::string& kind, const std::string& path);

}  // namespace zephsim

#include <vector>

namespace zephsim {

// The keyboard filter's 5-byte notification of `kbdnotify <device> keymap|sleep|cc|roller <hex>`
// (the data bytes after the size and kind), or the error.
std::optional<std::string> KbdNotifyRecord(const std::vector<std::string>& words, std::vector<uint8_t>* record);
// The receiver's 20-byte status record of `kbdstatus <device> <field>=<hex> ...`:
// every field not named holds 0xFF; the device index is the receiver's id.
std::optional<std::string> KbdStatusRecord(const std::vector<std::string>& words, uint32_t id,
                                           std::vector<uint8_t>* record);

}  // namespace zephsim
