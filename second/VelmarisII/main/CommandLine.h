// The program's switches.
#pragma once

#include <string>

namespace velmarisii {

class QECommandLineInfo {
 public:
  virtual ~QECommandLineInfo() = default;
  // One entry: a switch without its mark, or a plain entry (ignored).
  virtual void ParseParam(const wchar_t* param, bool isSwitch, bool isLast);

  // Parses entries 1 to argc-1: an entry that begins with "-" or "/" is a
  // switch.
  void Parse(int argc, wchar_t** argv);

  bool m_exit = false;
  bool m_log = false;
  bool m_debugOutput = false;
};

}  // namespace velmarisii
