/*
 * Starts and ends the program, and keeps it to one running instance. InitInstance parses the
 * command line, starts logging if asked, then looks for an instance that already runs; if there is
 * one, the switches are posted to its window and this process ends. Otherwise it creates the main
 * window and the COM object and posts the switches to its own window, so both cases share
 * ForwardCommandLine. ExitInstance undoes this, with the log file closed after the window and the
 * COM object are gone.
 */
#include "OrnApp.h"

#include "VelmarisCOM.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cwctype>
#include <direct.h>
#include <stdexcept>

#include "FileName.h"
#include "MainWnd.h"
#include "Registry.h"
#include "TarvLog.h"

namespace velmaris {

namespace {

constexpr wchar_t kMainClass[] = L"BrantorMainWndClass";

// "device:" values: hexadecimal, an optional "0X", an empty text 0, any
// other character -1.
LONGLONG ParseDevice(std::wstring text) {
  // Upper case first, so the prefix test and the digit ranges need one form only: "0x1f" becomes
  // "1F", then 1 * 16 + 15 = 31.
  std::transform(text.begin(), text.end(), text.begin(), ::towupper);
  if (text.size() > 2 && text.compare(0, 2, L"0X") == 0) text = text.substr(2);
  LONGLONG value = 0;
  for (wchar_t c : text) {
    if (c >= L'0' && c <= L'9') value = value * 16 + (c - L'0');
    else if (c >= L'A' && c <= L'F') value = value * 16 + (c - L'A' + 10);
    else return -1;
  }
  return value;
}

}  // namespace

const RegisteredMessages& Messages() {
  // Registered once, on the first call. Windows gives the same number for the same string to every
  // program of the session, so the texts must match the other side's exactly.
  static const RegisteredMessages messages = {
      RegisterWindowMessageW(L"TaskbarCreated"),
      RegisterWindowMessageW(L"WM_FORCE_CLOSE_C1F8CD74_E533_4952_AF6C_0E30D99053BF"),
      RegisterWindowMessageW(L"WM_STONVALESTARTED_9D33DB26-19B7-41ec-BD45-100C0844ADCD"),
      RegisterWindowMessageW(L"QV_START_LOGGING_3F519ACD-2689-4107-A859-049C182912ED"),
      RegisterWindowMessageW(L"QV_STOP_LOGGING_2177ADE9-ECBA-4588-8874-E01588EA156F"),
      RegisterWindowMessageW(L"QV_OUTPUTDEBUGSTRING_ON_23698636-8EBC-436f-AED5-7C8A2EDBC14B"),
      RegisterWindowMessageW(L"QV_OUTPUTDEBUGSTRING_OFF_958E6ECD-7A16-400e-988E-FFA6A85D1DA2")};
  return messages;
}

void QECommandLineInfo::ParseParam(const wchar_t* param, BOOL flag, BOOL last) {
  if (flag && param) {
    const std::wstring text = param;
    std::wstring lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::towlower);
    auto is = [&](const wchar_t* word) { return _wcsicmp(text.c_str(), word) == 0; };
    // The order matters: "shutdown" has to be tested before the rule that takes a leading small
    // "s" as show. "restart" is accepted without setting anything.
    if (is(L"show")) m_bShow = true;
    else if (is(L"log")) m_bLog = true;
    else if (is(L"outputdebugstring")) m_bOutputDebugString = true;
    else if (is(L"shutdown")) m_bExit = true;
    else if (is(L"restart")) {
    } else if (!text.empty() && text[0] == L's') m_bShow = true;
    else if (is(L"h")) m_bHideIcon = true;
    else if (is(L"x")) m_bExit = true;
    else if (is(L"LaunchGaming")) m_bLaunchGaming = true;
    else {
      // Searches the lowered text, so keys must be given in lower case. "tab:3" yields "3";
      // without the key the result is false and value stays as it was.
      auto valueOf = [&](const std::wstring& key, std::wstring& value) {
        if (lower.find(key) == std::wstring::npos) return false;
        value = key.size() <= lower.size() ? lower.substr(key.size()) : std::wstring();
        return true;
      };
      std::wstring value;
      if (valueOf(L"device:", value)) m_nDevice = ParseDevice(value);
      if (valueOf(L"button_no:", value)) m_nButtonNo = _wtoi(value.c_str());
      if (valueOf(L"tab:", value)) m_nTab = _wtoi(value.c_str());
      if (valueOf(L"focus:", value)) m_bFocus = _wtoi(value.c_str()) != 0;
    }
  }
  // Also runs for the switches taken above and for parameters that are not switches, so the base
  // class sees the whole command line.
  CCommandLineInfo::ParseParam(param, flag, last);
}

void ForwardCommandLine(HWND window, const QECommandLineInfo& info) {
  if (!window) return;
  if (info.m_bHideIcon) PostMessageW(window, 0x8D1E, 1, 1);
  if (info.m_bShow) {
    // Needs both a device and a tab. A device text with a bad digit parsed to -1, so it ends in
    // the plain show command below.
    if (info.m_nDevice != -1 && info.m_nTab != -1) {
      // Two 16-bit halves in each parameter: focus 1 and tab 2 give 0x10002, button 3 and device 5
      // give 0x30005.
      const WPARAM wParam = (static_cast<WPARAM>(info.m_bFocus) << 16) | (info.m_nTab & 0xFFFF);
      const LPARAM lParam = ((info.m_nButtonNo & 0xFFFF) << 16) | (info.m_nDevice & 0xFFFF);
      PostMessageW(window, 0x8D29, wParam, lParam);
    } else {
      PostMessageW(window, WM_COMMAND, 132, 0);
    }
  } else if (info.m_bExit) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    if (HWND setup = FindWindowW(L"GearSetupMainWndClass", nullptr)) PostMessageW(setup, WM_CLOSE, 0, 0);
  }
}

void EnableDebugStrings() { OutputToFILE::OutputDebugStrings() = true; }
void DisableDebugStrings() { OutputToFILE::OutputDebugStrings() = false; }

const std::wstring& CORNApp::GetLogFilePath() {
  if (m_logPathKnown) return m_logPath;
  // Set before the lookup, so a failure is remembered too and later calls return the empty path
  // without trying again.
  m_logPathKnown = true;
  wchar_t folder[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, folder, CSIDL_APPDATA, TRUE)) return m_logPath;
  std::wstring path = folder;
  for (const wchar_t* part : {L"\\Tarvello", L"\\Velmaris", L"\\Logs"}) {
    path += part;
    // Creates one level per pass, parents first. The result is ignored because a folder that
    // already exists also reports failure.
    _wmkdir(path.c_str());
  }
  m_logPath = path + L"\\VelmarisLog.xml";
  return m_logPath;
}

void CORNApp::OpenLogFile() {
  // The call to GetLogFilePath also fills m_logPath, which the next line opens for appending.
  if (m_log || GetLogFilePath().empty()) return;
  FILE* file = _wfopen(m_logPath.c_str(), L"a");
  if (!file) return;
  m_log = file;
  OutputToFILE::Replace(OutputToFILE::Stream(), file);
}

void CORNApp::CloseLogFile() {
  if (!m_log) return;
  // Waits for a line another thread is writing to the file.
  OutputToFILE::Replace(m_log, nullptr);
  // Must follow the replacement, or a log line could go to a closed file.
  fclose(m_log);
  m_log = nullptr;
}

bool CORNApp::TakeConfigRequest() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\Velmaris", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return false;
  // The value's presence alone is the request; its data is not read. Deleting it makes the request
  // count once.
  const bool requested = RegQueryValueExW(key, L"ConfigVelmaris", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  if (requested) RegDeleteValueW(key, L"ConfigVelmaris");
  RegCloseKey(key);
  return requested;
}

BOOL CORNApp::InitInstance() {
  BOOL result = FALSE;
  try {
    QECommandLineInfo info;
    ParseCommandLine(info);
    m_bLaunchGaming = info.m_bLaunchGaming;
    bool logging = false;
    {
      CRegistry key(HKEY_CURRENT_USER, L"Software\\Tarvello\\Velmaris", false);
      CStdStr<wchar_t> enable;
      logging = key.IsValid() && key.ReadStringValue(L"EnableLog", enable) == 0 && enable == L"1";
    }
    if (info.m_bLog || logging) OpenLogFile();
    if (info.m_bOutputDebugString) EnableDebugStrings();
    if (TarvLog::ReportingLevel() >= logINFO && OutputToFILE::Stream())
      TarvLog().Get(logINFO, L".\\ORN", 117, L"CORNApp::InitInstance") << L"Velmaris session start";

    CTarvInstanceCheck check;
    if (check.OpenMapping()) {
      HWND first = FindWindowW(kMainClass, nullptr);
      // The other instance may hold the mapping before its window exists, so the search is
      // repeated up to three times, a second apart. If none appears, ForwardCommandLine does
      // nothing with the null handle.
      for (int retry = 0; !first && retry < 3; ++retry) {
        Sleep(1000);
        first = FindWindowW(kMainClass, nullptr);
      }
      ForwardCommandLine(first, info);
      return FALSE;
    }
    // With no other instance running there is nothing to close, so no window is created.
    if (info.m_bExit) return FALSE;
    check.CreateMapping();
    InitCommonControls();
    CWinApp::InitInstance();
    if (!AfxOleInit()) {
      AfxMessageBox(100, MB_OK);
      return FALSE;
    }
    // Calls into busy automation servers wait quietly: no busy dialogs.
    if (COleMessageFilter* filter = AfxOleGetMessageFilter()) {
      filter->SetMessagePendingDelay(10000);
      filter->SetRetryReply(1);
      filter->EnableBusyDialog(FALSE);
      filter->EnableNotRespondingDialog(FALSE);
    }
    AfxEnableControlContainer();
    SetRegistryKey(L"Tarvello\\Velmaris");
    SetCurrentDirectoryW(CFileName(static_cast<HMODULE>(nullptr), nullptr, nullptr).c_str());
    m_mainWindow = new CMainWnd;
    if (!m_mainWindow->Create(kMainClass, nullptr)) return FALSE;
    m_pMainWnd = m_mainWindow;
    // Set before the remaining steps: an exception caught from here on still returns TRUE, and the
    // program runs with the window it has.
    result = TRUE;
    m_com = VelmarisCOMDir::CVelmarisCOM::Construct();
    if (!info.m_bShow && TakeConfigRequest()) info.m_bShow = true;
    ForwardCommandLine(m_mainWindow->GetSafeHwnd(), info);
  } catch (const std::exception&) {
  } catch (CException* e) {
    // MFC exceptions are thrown as pointers and do not derive from std::exception, so they need
    // their own handler and must be released with Delete.
    e->Delete();
  }
  return result;
}

int CORNApp::Run() {
  try {
    return CWinApp::Run();
  } catch (const std::exception&) {
    return 1;
  } catch (CException* e) {
    e->Delete();
    return 2;
  }
}

int CORNApp::ExitInstance() {
  // MFC also calls this when InitInstance returned FALSE, so each pointer may still be null. A
  // window object whose Create failed is deleted here too.
  delete m_mainWindow;
  m_mainWindow = nullptr;
  m_pMainWnd = nullptr;
  if (m_com) {
    VelmarisCOMDir::CVelmarisCOM::Destroy();
    m_com = nullptr;
  }
  CloseLogFile();
  return CWinApp::ExitInstance();
}

}  // namespace velmaris
