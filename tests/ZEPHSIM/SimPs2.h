// The simulated PS/2 keyboard driver (filter kind `t8042kbd`, named
// "\\.\T8042KBD" by its description) and the keyboard or cordless receiver
// behind it: one listener registers an event of its own process, which the
// driver sets while it holds records (key strokes, keyboard-info records,
// data-channel frames) for the listener to read in order; bytes sent to the
// keyboard are answered as the keyboard does; `ps2` requests put records
// in its queue.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zephsim {

// A request from the opener's process to the driver: its error (0 success)
// and output.
uint32_t ServePs2Driver(const std::string& device, void* process, uint32_t code, const std::vector<uint8_t>& in,
                        uint32_t outSize, std::vector<uint8_t>* out);
// The device was loaded (its keyboard starts afresh) or went (the listener
// with it).
void Ps2DriverReset(const std::string& device);
// `ps2 <device> [...]`: none when the verb is another's, else "" (ok) or the
// error; alone, the driver's state as a line. `has` tells whether the
// device has the driver.
std::optional<std::string> Ps2Command(const std::vector<std::string>& words, bool has, std::vector<std::string>* lines);

}  // namespace zephsim
