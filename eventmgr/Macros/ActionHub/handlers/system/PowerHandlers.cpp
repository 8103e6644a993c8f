#include "PowerHandlers.h"

#include <mmsystem.h>
#include <powrprof.h>

#include <new>

#include "BatteryInterfaces.h"

namespace orn {

namespace {

// Failures are ignored: a refused privilege only makes the request fail.
void EnableShutdownPrivilege() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return;
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid))
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
  CloseHandle(token);
}

PowerCalls SystemCalls() {
  PowerCalls calls;
  calls.enableShutdownPrivilege = &EnableShutdownPrivilege;
  calls.setSuspendState = &SetSuspendState;
  calls.exitWindowsEx = &ExitWindowsEx;
  calls.playSound = &PlaySoundW;
  return calls;
}

PowerCalls g_calls = SystemCalls();

}  // namespace

PowerCalls SetPowerCalls(const PowerCalls& calls) {
  const PowerCalls previous = g_calls;
  const PowerCalls system = SystemCalls();
  g_calls.enableShutdownPrivilege = calls.enableShutdownPrivilege ? calls.enableShutdownPrivilege
                                                                  : system.enableShutdownPrivilege;
  g_calls.setSuspendState = calls.setSuspendState ? calls.setSuspendState : system.setSuspendState;
  g_calls.exitWindowsEx = calls.exitWindowsEx ? calls.exitWindowsEx : system.exitWindowsEx;
  g_calls.playSound = calls.playSound ? calls.playSound : system.playSound;
  return previous;
}

BOOL PlaySoundThrough(LPCWSTR sound, HMODULE module, DWORD flags) { return g_calls.playSound(sound, module, flags); }

// ---------------------------------------------------------------------------
CHandlerPlaySound::CHandlerPlaySound() { DefineParam(L"SoundFile", L""); }

IMacro* CHandlerPlaySound::Create() { return new (std::nothrow) CHandlerPlaySound; }

CHandlerPlaySound::~CHandlerPlaySound() { g_calls.playSound(nullptr, nullptr, SND_PURGE); }

int CHandlerPlaySound::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"PlaySound\"  ";
  return 1;
}

int CHandlerPlaySound::Go(const wchar_t*, ITrigger*) {
  CStdStr<wchar_t> file;
  GetParam(L"SoundFile", file);
  if (!file.empty()) g_calls.playSound(file.c_str(), nullptr, SND_FILENAME | SND_NOWAIT | SND_NODEFAULT | SND_ASYNC);
  return 1;
}

// ---------------------------------------------------------------------------
CHandlerPowerManagement::CHandlerPowerManagement() { DefineParamInt(L"action", 0); }

IMacro* CHandlerPowerManagement::Create() { return new (std::nothrow) CHandlerPowerManagement; }

int CHandlerPowerManagement::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"PowerManagement\"  ";
  return 1;
}

int CHandlerPowerManagement::GetAction() {
  int action = 0;
  GetParamInt(L"action", action);
  return action;
}

void CHandlerPowerManagement::SetAction(int value) { SetParamInt(L"action", value); }

int CHandlerPowerManagement::Go(const wchar_t*, ITrigger*) {
  const int action = GetAction();
  UINT flags = 0;
  switch (action) {
    case kStandby:
      break;
    case kRestart:
      flags = EWX_REBOOT;
      break;
    case kShutDown:
      flags = EWX_SHUTDOWN;
      break;
    case kLogOff:
      flags = EWX_LOGOFF;
      break;
    default:
      return 1;
  }
  g_calls.enableShutdownPrivilege();
  if (action == kStandby) {
    g_calls.setSuspendState(FALSE, FALSE, FALSE);
    if (HWND settings = FindWindowW(L"ORNUIMainWndClass", nullptr)) PostMessageW(settings, WM_CLOSE, 0, 0);
  } else {
    g_calls.exitWindowsEx(flags, 0xFFFFFFFF);
  }
  return 1;
}

// ---------------------------------------------------------------------------
CHandlerBatteryStatus::CHandlerBatteryStatus() { DefineParamInt(L"action", 0); }

IMacro* CHandlerBatteryStatus::Create() { return new (std::nothrow) CHandlerBatteryStatus; }

int CHandlerBatteryStatus::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"BatteryStatus\"  ";
  return 1;
}

int CHandlerBatteryStatus::Go(const wchar_t*, ITrigger* trigger) {
  int action = 0;
  GetParamInt(L"action", action);
  if (!trigger) return 1;
  IEventMgr* host = trigger->GetHost();
  IDeviceBatteryMgr* batteries = host ? host->GetBatteryManager() : nullptr;
  IDevice* device = trigger->GetDevice();
  if (!batteries || !device) return 1;
  if (action != 0)
    batteries->ShowDeviceBatteryStatus(device, device->GetHandle());
  else
    batteries->ShowReceiverBatteryStatus(device->GetHandle());
  return 1;
}

}  // namespace orn
