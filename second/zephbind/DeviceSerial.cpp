#include "DeviceSerial.h"

#include <cstring>

namespace {

void RemoveAll(std::string& text, const std::string& what) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string DeviceSerialFromName(ULONG model, const char* name) {
  std::string text(name, strnlen(name, 64));
  if (model == kCordedGamingModel) {
    std::string cut = text;
    RemoveAll(cut, "SN:1023-");
    RemoveAll(cut, "-");
    if (cut.size() == 8) text = cut;
  } else if (model == kWirelessGamingModel) {
    // A receiver names its children "SN:" and five groups of hex digits:
    // the serial is the radio serial of the last four.
    if (text.size() >= 19 && text.compare(0, 3, "SN:") == 0)
      text = text.substr(8, 2) + text.substr(11, 2) + text.substr(14, 2) + text.substr(17, 2);
    else if (text.size() >= 8)
      text.resize(8);
  }
  size_t count = 0;
  for (char c : text) {
    if (!IsAsciiAlnum(c)) {
      count = 0;
      break;
    }
    ++count;
  }
  return count < 8 ? kNoSerial : text;
}
