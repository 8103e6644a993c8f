#include "SwitchableWindow.h"

#include "BaseWindow.h"
#include "ProcessFinder.h"
#include "Settings.h"

namespace taskhop {

namespace {

CProcessFinder* Finder() {
  static CProcessFinder* finder = CProcessFinder::Instance(false);
  return finder;
}

const wchar_t* const kExcludedClasses[] = {
    L"Shell_TrayWnd", L"WindowsScreenSaverClass", L"SideBar_AppBarWindow", L"KFWindow",
    L"AcrobatOffscreenDocumentWnd", L"BaseWindow", L"Progman", L"ORNUIMainWndClass", L"QvZoomWindow"};

}  // namespace

bool ProcessNameOfWindow(HWND window, CStdStr<wchar_t>& name) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  CProcessFinder* finder = Finder();
  return process && finder && finder->GetProcessName(process, name);
}

void RecordFrontProcess(HWND front) {
  Settings* settings = Settings::Instance();
  CStdStr<wchar_t> name;
  if (settings->IsFrontApplicationOnly() && front && ProcessNameOfWindow(front, name))
    settings->SetFrontProcessName(name);
}

bool IsWindowProcessElevated(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  HANDLE process =
      OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_WRITE | PROCESS_VM_READ | PROCESS_VM_OPERATION, FALSE, pid);
  if (!process) return true;
  bool elevated = true;
  const HRESULT result = Settings::IsProcessElevated(process, elevated);
  CloseHandle(process);
  return result == E_FAIL ? true : elevated;
}

bool IsSwitchableWindow(HWND window, bool ignoreFrontApplication) {
  if (!IsWindowVisible(window)) return false;
  wchar_t className[1001] = {};
  GetClassNameW(window, className, 1001);
  if (wcsstr(className, L"AppSwitchBaseWindow")) return false;
  for (const wchar_t* excluded : kExcludedClasses)
    if (_wcsicmp(className, excluded) == 0) return false;
  Settings* settings = Settings::Instance();
  if (settings->windowsVersion6) {
    if (_wcsicmp(className, L"SideBar_HTMLHostWindow") == 0 || _wcsicmp(className, L"BasicWindow") == 0) return false;
    if (_wcsicmp(className, L"Internet Explorer_Server") == 0) {
      if (HWND parent = GetParent(window)) {
        wchar_t parentClass[101] = {};
        GetClassNameW(parent, parentClass, 101);
        if (_wcsicmp(parentClass, L"SideBar_HTMLHostWindow") == 0) return false;
      }
    }
  }
  const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
  if ((GetWindow(window, GW_OWNER) && !(exStyle & WS_EX_APPWINDOW)) || (exStyle & WS_EX_TOOLWINDOW)) return false;
  RECT rect{};
  GetWindowRect(window, &rect);
  if (!(rect.left + 1 < rect.right && rect.top + 1 < rect.bottom)) return false;
  if (!ignoreFrontApplication && settings->IsFrontApplicationOnly() && !settings->GetFrontProcessName().empty()) {
    CStdStr<wchar_t> name;
    if (ProcessNameOfWindow(window, name)) return EqualNoCase(name.c_str(), settings->GetFrontProcessName().c_str());
  }
  return true;
}

}  // namespace taskhop
