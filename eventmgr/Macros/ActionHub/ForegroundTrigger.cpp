#include "ForegroundTrigger.h"

#include <cwchar>
#include <memory>

#include "EventNotifications.h"
#include "OrnMon.h"
#include "ProcessFinder.h"

namespace orn {

namespace {

HWND g_lastTopLevel = nullptr;  // kept for a later object
CProcessFinder* g_finder = nullptr;

// Windows of the shell whose activation is no change of program.
bool IsShellWindow(const wchar_t* className) {
  for (const wchar_t* shell : {L"DV2ControlHost", L"Shell_TrayWnd", L"wndclass_desked_gsk"})
    if (_wcsicmp(className, shell) == 0) return true;
  return false;
}

}  // namespace

CTriggerForegroundWindow::CTriggerForegroundWindow() {
  if (!g_finder) g_finder = CProcessFinder::Instance(false);
}

IMacro* CTriggerForegroundWindow::Create() { return Shared::AddHolder(); }

void CTriggerForegroundWindow::Release() {
  if (!Shared::DropHolder()) return;
  m_hookWnd.Shutdown();
  delete this;
}

int CTriggerForegroundWindow::GetClassString(CStdStr<wchar_t>&) { return 0; }

bool CTriggerForegroundWindow::SupportsEvents(const wchar_t* events) {
  return events && _wcsicmp(events, L"SoftTrigger") == 0;
}

IDevice* CTriggerForegroundWindow::GetDevice() { return nullptr; }

int CTriggerForegroundWindow::OnInitComplete() {
  if (Shared::Holders() != 1 || m_hookWnd.GetSafeHwnd()) return 1;
  OnHookEvent(HookForeground, reinterpret_cast<WPARAM>(GetForegroundWindow()), 0);
  return m_hookWnd.Create(HookForeground, this);
}

int CTriggerForegroundWindow::OnHookEvent(int, WPARAM wParam, LPARAM) {
  const HWND window = reinterpret_cast<HWND>(wParam);
  if (!window) return 1;
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  HWND topLevel = window;
  while (HWND parent = GetParent(topLevel)) topLevel = parent;
  wchar_t className[261] = {};
  GetClassNameW(topLevel, className, 261);
  if (topLevel == g_lastTopLevel || IsShellWindow(className)) return 1;
  g_lastTopLevel = topLevel;

  wchar_t text[32];
  swprintf(text, 32, L"%d,%d", static_cast<int>(reinterpret_cast<LONG_PTR>(window)), static_cast<int>(processId));
  if (!m_host) return 1;
  TellWheelHandlers(text);

  CStdStr<wchar_t> program;
  if (!g_finder || !g_finder->GetProcessName(processId, program) || program.empty()) return 1;
  SendEventNotification(m_host, std::make_unique<cEventNotification>(kForegroundNotification, program));
  return 1;
}

void CTriggerForegroundWindow::TellWheelHandlers(const wchar_t* text) {
  auto tell = [&](IButton* button, bool wheel) {
    ITrigger* trigger = button ? button->GetTrigger() : nullptr;
    if (!trigger) return;
    if (IHandler* handler = m_host->FindTriggerHandler(trigger, L"ButtonDownUp", wheel)) handler->Go(text, trigger);
  };
  for (int i = 0;; ++i) {
    IDevice* device = m_host->GetDeviceOfClass(kPointingDevice, i);
    if (!device) return;
    bool flag = false;
    ITriggerState* state = nullptr;
    tell(device->FindShiftwellButton(flag, state), true);
    tell(device->FindSpecialButton(flag, state), false);
  }
}

}  // namespace orn
