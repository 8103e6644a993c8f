#include "CommandLine.h"

#include <cwchar>

namespace velmarisii {

void QECommandLineInfo::ParseParam(const wchar_t* param, bool isSwitch, bool) {
  if (!isSwitch) return;
  if (_wcsicmp(param, L"x") == 0 || _wcsicmp(param, L"shutdown") == 0)
    m_exit = true;
  else if (_wcsicmp(param, L"log") == 0)
    m_log = true;
  else if (_wcsicmp(param, L"outputdebugstring") == 0)
    m_debugOutput = true;
}

void QECommandLineInfo::Parse(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) {
    const wchar_t* entry = argv[i];
    const bool isSwitch = entry[0] == L'-' || entry[0] == L'/';
    ParseParam(isSwitch ? entry + 1 : entry, isSwitch, i == argc - 1);
  }
}

}  // namespace velmarisii
