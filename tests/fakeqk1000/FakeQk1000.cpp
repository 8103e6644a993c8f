// A display-keyboard library for the tests, staged as "Qk1000.dll": its
// manager is the shared display-state manager base with every call
// appended as a line to the file FAKEQK_LOG_FILE names, and the library's
// unloading is written there too.
#include <windows.h>

#include <string>

#include "DisplayStateMgrBase.h"

namespace {

void Log(const std::wstring& line) {
  wchar_t path[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(L"FAKEQK_LOG_FILE", path, MAX_PATH)) return;
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  char text[1024];
  const int n = WideCharToMultiByte(CP_UTF8, 0, (line + L"\n").c_str(), -1, text, sizeof text, nullptr, nullptr);
  DWORD written = 0;
  if (n > 1) WriteFile(file, text, static_cast<DWORD>(n - 1), &written, nullptr);
  CloseHandle(file);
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

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) Log(L"Unload");
  return TRUE;
}

}  // extern "C"
