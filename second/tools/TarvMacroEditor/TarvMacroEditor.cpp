// TarvMacroEditor.exe: one instance at a time; a later start brings the
// running editor forward, a closing request closes it unsaved.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <cwchar>

#include "MainDlg.h"
#include "WindowHelpers.h"

CAppModule _Module;

namespace {

// The running editor's dialog, in a named mapping rather than a shared image
// section, so that a copy of the program in another folder finds it too.
constexpr wchar_t kWindowSlotName[] = L"TARV__MACROEDITOR_WINDOW";

HANDLE g_slotMapping = nullptr;
HWND* g_slot = nullptr;

void OpenWindowSlot() {
  g_slotMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(UINT64), kWindowSlotName);
  if (g_slotMapping) g_slot = static_cast<HWND*>(MapViewOfFile(g_slotMapping, FILE_MAP_WRITE, 0, 0, sizeof(UINT64)));
}

HWND RunningWindow() { return g_slot ? *g_slot : nullptr; }

bool IsClosingRequest(const wchar_t* commandLine) {
  for (const wchar_t* request : {L"/q", L"/Q", L"-q", L"-Q", L"/x", L"/X"})
    if (wcscmp(commandLine, request) == 0) return true;
  return false;
}

void BringRunningEditorForward() {
  if (HWND running = RunningWindow()) tarvtools::BringWindowForward(running);
}

}  // namespace

// The first instance's dialog, stored during its initialisation and never
// cleared.
void StoreEditorWindow(HWND window) {
  if (g_slot) *g_slot = window;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int show) {
  CoInitialize(nullptr);
  OpenWindowSlot();
  if (IsClosingRequest(commandLine ? commandLine : L"")) {
    if (HWND running = RunningWindow()) PostMessageW(running, WM_CLOSE, 0, 0);
    CoUninitialize();
    return 0;
  }
  BringRunningEditorForward();
  CreateMutexW(nullptr, TRUE, L"TARV__MACROEDITOR");  // held until the process ends
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    BringRunningEditorForward();
    CoUninitialize();
    return 0;
  }

  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  _Module.Init(instance);
  CMessageLoop loop;
  _Module.AddMessageLoop(&loop);
  int code = 0;
  {
    CMainDlg dialog;
    if (dialog.Create(nullptr)) {
      // An initialisation that failed has asked the loop to end: no window.
      MSG quit;
      if (!PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) dialog.ShowWindow(show);
      code = loop.Run();
      if (dialog.IsWindow()) dialog.DestroyWindow();
    }
  }
  _Module.RemoveMessageLoop();
  _Module.Term();
  CoUninitialize();
  return code;
}
