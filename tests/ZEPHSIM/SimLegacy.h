// The simulated legacy mouse driver: its devices as a description's
// `legacy` lines give them, what its control device answers to the
// module's requests (function numbers decoded from the code) and the
// `legacyset` request that changes a device while the driver runs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zephsim {

// One device of the driver, numbered by its place in the description.
struct LegacyDesc {
  uint32_t model = 0, plugged = 0, uid = 0;
  uint16_t connection = 10;  // 4 PS/2, 10 USB, anything else
  uint16_t vid = 0, pid = 0;
  uint32_t node = 0;         // the device node of its HID node
  bool speed = true;         // whether the speed probe answers
  uint32_t speedX = 10, speedY = 10;
  std::string path;          // what the path query gives
  std::map<uint32_t, uint32_t> params;  // driver parameters by number
  // What the device functions set and get back.
  uint32_t acceleration = 0, orientation = 0, chording = 0, channel = 0, swap = 0;
  std::map<uint32_t, uint32_t> mapping;  // by button
  uint64_t stamp = 0;  // when it last moved; the latest stamp is the last used device
};

// Parses "legacy key=value..." into the next device; the error otherwise.
std::optional<std::string> ParseLegacyLine(const std::vector<std::string>& words, LegacyDesc* out);
// The control device `device` was loaded with these devices.
void LegacyDescribed(const std::string& device, const std::vector<LegacyDesc>& devices);
// A request to the control device from the opener's process: its error
// (0 success) and output.
uint32_t ServeLegacyDriver(const std::string& device, void* process, uint32_t code, const std::vector<uint8_t>& in, uint32_t outSize,
                           std::vector<uint8_t>* out);
// `legacyset <device> <number> key=value...`, `legacy <device> <number>
// buttons <mask> | move <dx> <dy> | cordless <bits> [post]`,
// `legacychange <device> [post]` and `legacyfault <device> <function> <n>
// status <lStatus>` (the next n requests of the function answer lStatus):
// none when the verb is another's, else "" (ok) or the error.
std::optional<std::string> LegacyCommand(const std::vector<std::string>& words);

}  // namespace zephsim
