// The program's application object, its command line, the single-instance
// guard and the forwarding of a second start's command line.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

#include "Afx.h"
#include "InstanceCheck.h"
#include "Wait.h"  // ScaledWait, which every wait of the program goes through

namespace VelmarisCOMDir {
class CVelmarisCOM;
}

namespace velmaris {

class CMainWnd;

class QECommandLineInfo : public CCommandLineInfo {
 public:
  void ParseParam(const wchar_t* param, BOOL flag, BOOL last) override;

  bool m_bShow = false;
  bool m_bExit = false;
  bool m_bHideIcon = false;
  bool m_bLog = false;
  bool m_bOutputDebugString = false;
  LONGLONG m_nDevice = -1;
  LONG m_nTab = -1;
  LONG m_nButtonNo = -1;
  bool m_bFocus = false;
  bool m_bLaunchGaming = false;
};

// Posts the command line's requests to a window (the first instance's, or
// the program's own); nothing for a null window.
void ForwardCommandLine(HWND window, const QECommandLineInfo& info);

using tarv::CTarvInstanceCheck;

class CORNApp : public CWinApp {
 public:
  CORNApp() : CWinApp(L"Velmaris") {}
  BOOL InitInstance() override;
  int Run() override;
  int ExitInstance() override;
  void OpenLogFile();
  void CloseLogFile();
  bool LaunchGaming() const { return m_bLaunchGaming; }

 private:
  bool TakeConfigRequest();
  const std::wstring& GetLogFilePath();

  CMainWnd* m_mainWindow = nullptr;
  VelmarisCOMDir::CVelmarisCOM* m_com = nullptr;  // the automation-server directory
  FILE* m_log = nullptr;
  std::wstring m_logPath;
  bool m_logPathKnown = false;
  bool m_bLaunchGaming = false;
};

void EnableDebugStrings();
void DisableDebugStrings();

// The registered messages of the program, registered before start-up.
struct RegisteredMessages {
  UINT taskbarCreated, forceClose, stonvaleStarted, startLogging, stopLogging, debugOn, debugOff;
};
const RegisteredMessages& Messages();

}  // namespace velmaris
