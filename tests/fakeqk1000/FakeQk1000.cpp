// A display-keyboard library for the tests, staged as "Qk1000.dll": its
// manager is the shared display-state manager base with every call
// written to the log the test hands over (FakeQk_SetLog), and the
// library's unloading is written there too.
#include <windows.h>

#include <string>
#include <vector>

#include "DisplayStateMgrBase.h"

namespace {

std::vector<std::wstring>* g_log = nullptr;

void Log(const std::wstring& line) {
  if (g_log) g_log->push_back(line);
}

class CFakeManager : public orn::CDisplayStateMgr {
 public:
  CFakeManager() { Log(L"Create"); }
  ~CFakeManager() override { Log(L"Delete"); }
  bool Initialize() override {
    Log(L"Initialize");
    return CDisplayStateMgr::Initialize();
  }
  bool Uninitialize() override {
    Log(L"Uninitialize");
    return CDisplayStateMgr::Uninitialize();
  }
  void SendModeCommand(int a, int b, int c) override {
    Log(L"SendModeCommand " + std::to_wstring(a) + L" " + std::to_wstring(b) + L" " + std::to_wstring(c));
  }
  void OnEvent(orn::cEventNotificationHolder* holder) override {
    Log(L"OnEvent " + std::to_wstring(holder && holder->notification ? holder->notification->m_kind : -1));
  }
  bool Attach(orn::IDisplayDevice* device) override {
    const bool attached = CDisplayStateMgr::Attach(device);
    Log(std::wstring(L"Attach ") + (attached ? L"true" : L"false"));
    return attached;
  }
  void OnSettingsApplied() override { Log(L"OnSettingsApplied"); }
  void SendNumberFormat() override { Log(L"SendNumberFormat"); }
  void OnSettingChange(UINT flag, WPARAM, LPARAM) override { Log(L"OnSettingChange " + std::to_wstring(flag)); }
  void SetGreetingName(const CStdStr<wchar_t>& name) override { Log(L"SetGreetingName " + name); }
};

}  // namespace

extern "C" {

__declspec(dllexport) orn::IDisplayStateMgr* CreateDisplayStateMgr() { return new CFakeManager; }

__declspec(dllexport) void FakeQk_SetLog(std::vector<std::wstring>* log) { g_log = log; }

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) Log(L"Unload");
  return TRUE;
}

}  // extern "C"
