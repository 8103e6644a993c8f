#include "ForegroundApp.h"

#include "ProcessFinder.h"
#include "VerInfo.h"

IRunningApplicationInfo::~IRunningApplicationInfo() = default;

ForegroundApplicationInfo::ForegroundApplicationInfo() : m_pVersion(new CVerNum) {}
ForegroundApplicationInfo::~ForegroundApplicationInfo() { delete m_pVersion; }

CVerNum* ForegroundApplicationInfo::version() { return m_pVersion; }
CStdStr<wchar_t> ForegroundApplicationInfo::fullPathName() { return m_fullPath; }
CStdStr<wchar_t> ForegroundApplicationInfo::exeName() { return m_exeName; }
HWND ForegroundApplicationInfo::handleToWnd() { return m_hWnd; }
CStdStr<wchar_t> ForegroundApplicationInfo::caption() { return m_caption; }

bool ForegroundApplicationInfo::captureCurrentInformation() {
  // The finder of whoever made it; none is made here.
  CProcessFinder* finder = CProcessFinder::s_pInstance.get();
  if (!finder) return false;
  m_hWnd = CProcessFinder::WaitForegroundWindow();
  DWORD pid = 0;
  if (m_hWnd) GetWindowThreadProcessId(m_hWnd, &pid);
  m_exeName.Empty();
  m_fullPath.Empty();
  if (pid) {
    finder->GetProcessName(pid, m_exeName);
    finder->GetProcessFullName(pid, m_fullPath);
  }
  wchar_t text[200] = {};
  if (m_hWnd) GetWindowTextW(m_hWnd, text, 200);
  m_caption = text;
  *m_pVersion = CVerNum();
  CVerInfo(m_fullPath.c_str()).GetFileVersionNum(*m_pVersion);
  return true;
}
