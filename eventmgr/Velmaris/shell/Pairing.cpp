// The radio pairing wizard for a receiver that asks for it (0x8D25, or the
// receiver's status notice).
#include <cstdio>

#include "MainWnd.h"

#include "EventMgr.h"
#include "Launch.h"

namespace velmaris {

bool CMainWnd::RadioPairingWizardRuns() {
  HANDLE running = ::OpenEventW(SYNCHRONIZE, FALSE, L"RFPAIRWIZ_MUTEX");
  if (!running) return false;
  ::CloseHandle(running);
  return true;
}

bool CMainWnd::StartRadioPairingWizard(DeviceHandle receiver) {
  wchar_t argument[16];
  swprintf(argument, 16, L"%x", static_cast<unsigned>(receiver & 0xFFFFFFFFu));
  return ShellOpenWithFocus((ProgramFolder() + L"RfPairWiz.exe").c_str(), argument, nullptr, true);
}

}  // namespace velmaris
