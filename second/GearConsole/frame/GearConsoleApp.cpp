#include "GearConsoleApp.h"

#include <shellapi.h>

#include <cwchar>
#include <cwctype>
#include <algorithm>

#include "InstanceCheck.h"
#include "MainFrame.h"
#include "PathUtil.h"
#include "resource.h"

namespace gearconsole {

namespace {

std::wstring Lower(const wchar_t* text) {
  std::wstring out(text ? text : L"");
  for (wchar_t& c : out)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
  return out;
}

// Hexadecimal digits after an optional "0x" (only when longer than two
// characters); any other character gives -1, nothing 0.
uint64_t ParseDevice(const std::wstring& value) {
  size_t at = 0;
  if (value.size() > 2 && value[0] == L'0' && (value[1] == L'x' || value[1] == L'X')) at = 2;
  uint64_t id = 0;
  for (; at < value.size(); ++at) {
    const wchar_t c = value[at];
    int digit;
    if (c >= L'0' && c <= L'9')
      digit = c - L'0';
    else if (c >= L'a' && c <= L'f')
      digit = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F')
      digit = c - L'A' + 10;
    else
      return ~0ull;
    id = id * 16 + static_cast<uint64_t>(digit);
  }
  return id;
}

template <size_t N>
void CopyCut(wchar_t (&to)[N], const std::wstring& from) {
  const size_t n = from.size() < N - 1 ? from.size() : N - 1;
  wmemcpy(to, from.c_str(), n);
  wmemset(to + n, 0, N - n);
}

HWND FindMainWindow() { return FindWindowW(kMainWindowClass, nullptr); }

}  // namespace

void CGearConsCmdLineInfo::ParseParam(const wchar_t* param, BOOL flag, BOOL last) {
  if (flag) {
    if (_wcsicmp(param, L"shutdown") == 0) {
      shutdown = true;
    } else if (_wcsicmp(param, L"restart") == 0) {
    } else {
      // The keys in any letter case; the values as given (a profile's name
      // is shown as typed).
      const std::wstring given = param;
      const std::wstring copy = Lower(param);
      const auto value = [&](const wchar_t* key) { return given.substr(std::min(given.size(), wcslen(key))); };
      if (copy.find(L"device:") != std::wstring::npos) deviceId = ParseDevice(value(L"device:"));
      if (copy.find(L"profile:") != std::wstring::npos) profileName = value(L"profile:");
      if (copy.find(L"page:") != std::wstring::npos) page = static_cast<int>(wcstol(value(L"page:").c_str(), nullptr, 10));
      if (copy.find(L"button_no:") != std::wstring::npos) buttonText = value(L"button_no:");
    }
  }
  CCommandLineInfo::ParseParam(param, flag, last);
}

LaunchHandOver* HandOverBlock() {
  static LaunchHandOver* block = [] {
    HANDLE mapping =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LaunchHandOver), kHandOverName);
    return mapping ? static_cast<LaunchHandOver*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(LaunchHandOver)))
                   : nullptr;
  }();
  return block;
}

void WriteHandOver(const CGearConsCmdLineInfo& info) {
  LaunchHandOver* block = HandOverBlock();
  if (!block) return;
  block->deviceId = info.deviceId;
  CopyCut(block->profileName, info.profileName);
  block->page = info.page;
  block->padding = 0;
  CopyCut(block->buttonText, info.buttonText);
}

BOOL CGearConsoleApp::InitInstance() {
  INITCOMMONCONTROLSEX controls{8, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  ParseCommandLine(m_commandLine);
  WriteHandOver(m_commandLine);
  velmarisii::CTarvInstanceCheck guard;
  if (guard.OpenMapping()) {
    HWND window = FindMainWindow();
    for (int retries = 0; !window && retries < 3; ++retries) {
      Sleep(1000);
      window = FindMainWindow();
    }
    if (!window) return FALSE;
    if (m_commandLine.shutdown) {
      CloseRunningInstance(window, m_commandLine);
      return FALSE;
    }
    PostMessageW(window, kActivateRequestMessage, 0, 0);
    ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOWNORMAL);
    SetForegroundWindow(window);
    return FALSE;
  }
  if (m_commandLine.shutdown) return FALSE;
  velmarisii::CTarvInstanceCheck().CreateMapping();

  CWinApp::InitInstance();
  if (!AfxOleInit()) return FALSE;
  AfxEnableControlContainer();
  SetRegistryKey(L"Local AppWizard-Generated Applications");

  auto* frame = new CMainFrame;
  m_pMainWnd = frame;
  if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, nullptr)) {
    // The object went with its window, or was never given one.
    if (m_pMainWnd == frame && !frame->GetSafeHwnd()) delete frame;
    m_pMainWnd = nullptr;
    return FALSE;
  }
  StartEventManager();
  frame->ShowWindow(SW_SHOW);
  frame->UpdateWindow();
  return TRUE;
}

void CGearConsoleApp::CloseRunningInstance(HWND window, const CGearConsCmdLineInfo& info) {
  if (!window || !info.shutdown) return;
  PostMessageW(window, WM_CLOSE, 0, 0);
  Sleep(100);
  if (HWND other = FindMainWindow()) PostMessageW(other, WM_CLOSE, 0, 0);
}

void CGearConsoleApp::StartEventManager() {
  const std::wstring folder = datalib::GetModuleRelativePath(nullptr, nullptr, nullptr);
  const std::wstring program = folder + L"VelmarisII.exe";
  if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  ShellExecuteW(nullptr, nullptr, program.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL);
}

}  // namespace gearconsole
