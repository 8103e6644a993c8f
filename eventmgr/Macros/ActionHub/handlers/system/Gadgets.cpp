#include "Gadgets.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <new>

#include "FileName.h"
#include "KeyPress.h"
#include "Launch.h"
#include "OSInfo.h"
#include "ProcessFinder.h"
#include "Registry.h"
#include "SendKeys.h"

namespace orn {

namespace {

// The window in front when the Sidebar was last called up; on the event
// manager's window thread only.
HWND g_remembered = nullptr;

// Starts the program named by the machine key's value; false when the key,
// the value or the file is missing.
bool StartFromRegistry(const CStdStr<wchar_t>& path, const CStdStr<wchar_t>& valueName) {
  CRegistry key;
  if (key.OpenKey(HKEY_LOCAL_MACHINE, path, true) != ERROR_SUCCESS) return false;
  CStdStr<wchar_t> value;
  key.ReadStringValue(valueName, value);
  if (value.empty()) return false;
  wchar_t expanded[MAX_PATH] = {};
  const DWORD length = ExpandEnvironmentStringsW(value.c_str(), expanded, MAX_PATH);
  if (length == 0 || length > MAX_PATH) return false;
  CStdStr<wchar_t> file(expanded);
  if (!file.empty() && file.front() == L'"') file.erase(0, 1);
  if (!file.empty() && file.back() == L'"') file.pop_back();
  if (!CFileName::FileExists(file.c_str())) return false;
  ExecuteProgram(CStdStr<wchar_t>(expanded), SW_SHOWNORMAL, false, nullptr);
  return true;
}

void BringBack(HWND window) {
  WINDOWPLACEMENT placement{sizeof(placement)};
  if ((GetWindowPlacement(window, &placement) && placement.showCmd == SW_SHOWMINIMIZED) || IsIconic(window))
    ShowWindow(window, SW_RESTORE);
  ForegroundAttentionGrabber grabber;
  SetForegroundWindow(window);
}

// Ctrl, Shift and Alt of the engine's modifiers code; false for an unknown
// code.
bool EngineModifiers(DWORD code, bool& ctrl, bool& shift, bool& alt) {
  if (code > 7) return false;
  alt = code & 1;
  ctrl = code & 2;
  shift = code & 4;
  return true;
}

}  // namespace

cHandlerGadgets::cHandlerGadgets() {
  DefineParamText(L"sidebar", L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\sidebar.exe");
  DefineParamText(L"YahooWidgetsEXE", L"YahooWidgetEngine.exe");
  DefineParamText(L"YahooWidgetsRegPath", L"SOFTWARE\\Yahoo\\WidgetEngine");
  DefineParamText(L"YahooWidgetsRegKey", L"InstallPath");
  DefineParamText(L"YahooWidgetsDownload", L"http://widgets.yahoo.com/download/");
  DefineParamText(L"YahooWidgetsShortcut", L"{F8}");
  DefineParamText(L"SidebarShortcut", L"{*}{SPACE}");
}

IMacro* cHandlerGadgets::Create() { return new (std::nothrow) cHandlerGadgets; }

int cHandlerGadgets::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"Gadgets\"  ";
  return 1;
}

HWND cHandlerGadgets::RememberedWindow() { return g_remembered; }
void cHandlerGadgets::ForgetWindowForTests() { g_remembered = nullptr; }

int cHandlerGadgets::Go(const wchar_t*, ITrigger*) {
  const OSInfo info;
  if (info.version() == OSInfo::OS_VISTA) {
    const HWND front = GetForegroundWindow();
    CProcessFinder* finder = CProcessFinder::Instance(false);
    const CStdStr<wchar_t> process =
        finder ? finder->GetForegroundProcessName(reinterpret_cast<unsigned long long>(front)) : CStdStr<wchar_t>();
    const bool sidebar = _wcsicmp(process.c_str(), L"sidebar.exe") == 0;
    if (sidebar && IsWindowVisible(front)) {
      if (g_remembered && IsWindow(g_remembered)) BringBack(g_remembered);
      return 1;
    }
    if (!sidebar) g_remembered = front;
    CStdStr<wchar_t> key;
    GetParam(L"sidebar", key);
    if (StartFromRegistry(key, L"")) return 1;
    CallWidgetEngine();
  } else if (info.version() == OSInfo::OS_WIN7) {
    CProcessFinder* finder = CProcessFinder::Instance(false);
    if (finder && finder->IsProcessRunning(L"sidebar.exe", false)) {
      keybd_event(VK_RWIN, 0, 0, 0);
      keybd_event('G', 0, 0, 0);
      keybd_event('G', 0, KEYEVENTF_KEYUP, 0);
      keybd_event(VK_RWIN, 0, KEYEVENTF_KEYUP, 0);
    }
  } else {
    CallWidgetEngine();
  }
  return 1;
}

void cHandlerGadgets::CallWidgetEngine() {
  CStdStr<wchar_t> engine, path, valueName, download, shortcut;
  GetParam(L"YahooWidgetsEXE", engine);
  GetParam(L"YahooWidgetsRegPath", path);
  GetParam(L"YahooWidgetsRegKey", valueName);
  GetParam(L"YahooWidgetsDownload", download);
  GetParam(L"YahooWidgetsShortcut", shortcut);
  CProcessFinder* finder = CProcessFinder::Instance(false);
  if (finder && finder->IsProcessRunning(engine, false)) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Yahoo\\WidgetEngine", 0, KEY_READ, &key) == ERROR_SUCCESS) {
      DWORD modifiers = 0, virtualKey = 0, size = sizeof(DWORD);
      const bool haveModifiers = RegQueryValueExW(key, L"KonsposeModifiers", nullptr, nullptr,
                                                  reinterpret_cast<BYTE*>(&modifiers), &size) == ERROR_SUCCESS &&
                                 size == sizeof(DWORD);
      if (haveModifiers) {
        size = sizeof(DWORD);
        RegQueryValueExW(key, L"KonsposeKey", nullptr, nullptr, reinterpret_cast<BYTE*>(&virtualKey), &size);
      }
      RegCloseKey(key);
      bool ctrl = false, shift = false, alt = false;
      if (haveModifiers && EngineModifiers(modifiers, ctrl, shift, alt)) {
        CKtPressKey press;
        const BYTE keyCode = static_cast<BYTE>(virtualKey & 0xFF);
        if (ctrl) press.PressKey(VK_CONTROL, 0);
        if (shift) press.PressKey(VK_SHIFT, 0);
        if (alt) press.PressKey(VK_MENU, 0);
        press.PressKey(keyCode, 0);
        press.PressKey(keyCode, KEYEVENTF_KEYUP);
        if (alt) press.PressKey(VK_MENU, KEYEVENTF_KEYUP);
        if (shift) press.PressKey(VK_SHIFT, KEYEVENTF_KEYUP);
        if (ctrl) press.PressKey(VK_CONTROL, KEYEVENTF_KEYUP);
      }
    }
    SendKeys(shortcut.c_str());
  }
  if (!StartFromRegistry(path, valueName))
    ShellExecuteW(nullptr, L"open", download.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace orn
