// Probe program of the OrnUtil tests: runs one job in a process of its own
// (a fresh log stamp, a pinned Windows version) and writes "key=value"
// lines into the file named first on its command line.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <sstream>
#include <map>
#include <string>

#include "KeyHook.h"
#include "OSInfo.h"
#include "ProcessFinder.h"
#include "SendKeys.h"
#include "TarvLog.h"
#include "WindowsHelper.h"

namespace {

FILE* g_out = nullptr;

std::string Narrow(const std::wstring& w) {
  int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  return s;
}

void Put(const char* key, const std::string& value) { fprintf(g_out, "%s=%s\n", key, value.c_str()); }
void Put(const char* key, const std::wstring& value) { Put(key, Narrow(value)); }
void Put(const char* key, unsigned long long value) { Put(key, std::to_string(value)); }

// Two lines to the given file, the tick count taken around each.
int Log(int argc, wchar_t** argv) {
  if (argc < 1) return 2;
  FILE* file = _wfopen(argv[0], L"wb");
  if (!file) return 3;
  OutputToFILE::Stream() = file;
  Put("tick0", GetTickCount());
  TarvLog().Get(logINFO, L"probe.cpp", 1, L"Probe::Log") << L"first";
  const DWORD after = GetTickCount();
  Put("tick1", after);
  while (GetTickCount() - after < 50) Sleep(5);
  Put("tick2", GetTickCount());
  TarvLog().Get(logINFO, L"probe.cpp", 2, L"Probe::Log") << L"second";
  Put("tick3", GetTickCount());
  OutputToFILE::Stream() = nullptr;
  fclose(file);
  return 0;
}

// The system classification as this process sees it.
int SystemInfo(int, wchar_t**) {
  OSInfo info;
  Put("os", info.version());
  Put("platform", info.platformId());
  Put("build", info.buildNumber());
  Put("spmajor", info.servicePackMajor());
  Put("spminor", info.servicePackMinor());
  Put("sptext", "[" + Narrow(info.servicePack()) + "]");
  Put("vxd", info.useVxdDriver());
  Put("sys", info.useSysDriver());
  Put("leftright", info.distinguishesLeftRightModifiers());
  Put("usb", info.isUSBSupported());
  Put("wifi", info.is802_11bSupported());
  // A known system is captured once; an unknown one on every construction.
  const DWORD platformId = OSInfo::platformId_;
  OSInfo::platformId_ = 0;
  OSInfo again;
  Put("recaptured", OSInfo::platformId_ != 0);
  OSInfo::platformId_ = platformId;

  CPlatforme platform;
  CPlatforme copy(platform);
  Put("kind", copy.Kind());
  Put("is9x", copy.Is9x());

  std::ostringstream out;
  std::streambuf* saved = std::cout.rdbuf(out.rdbuf());
  TvWindowsPermissionsUtils utils;
  int result = 7;
  HRESULT hr = utils.IsMemberOf(TvWindowsPermissionsUtils::Administrators, &result, true);
  std::cout.rdbuf(saved);
  Put("admin_hr", static_cast<unsigned long>(hr));
  Put("admin", result);
  std::string said = out.str();
  for (char& c : said)
    if (c == '\n') c = '|';
  Put("admin_out", said);
  return 0;
}

// One key press and release through PressKeyHelper, as the hook sees them.
int PressKey(int, wchar_t**) {
  zephtest::KeyHook hook;
  if (!hook.Installed()) return 5;
  hook.Drain();
  {
    PressKeyHelper helper;
    helper.SendKey('A', 0);
    helper.SendKey('A', KEYEVENTF_KEYUP);
  }
  const auto keys = hook.Drain();
  Put("keys", zephtest::Describe(keys));
  if (!keys.empty()) {
    Put("scan", keys[0].scan);
    Put("injected", keys[0].injected);
  }
  return 0;
}

int Composition(int, wchar_t**) {
  cVistaHelper helper;
  Put("vista", helper.IsVista());
  Put("composition", helper.IsDWMCompositionEnabled());
  return 0;
}

// The process finder as this process's system type chooses it, with the
// strip-extension flag set.
int Finder(int, wchar_t**) {
  CProcessFinder* finder = CProcessFinder::Instance(true);
  if (!finder) return 5;
  Put("strategy", dynamic_cast<CProcessFinderNT*>(finder)       ? "NT"
                  : dynamic_cast<CProcessFinder2kPlus*>(finder) ? "2kPlus"
                  : dynamic_cast<CProcessFinder95*>(finder)     ? "95"
                                                                : "?");
  CStdStr<wchar_t> name, path;
  Put("name_ok", finder->GetProcessName(GetCurrentProcessId(), name));
  Put("name", name);
  Put("path_ok", finder->GetProcessFullName(GetCurrentProcessId(), path));
  Put("path", path);
  CProcessFinder::ModuleList modules{L"kept"};
  Put("modules_ok", finder->GetProcessModules(GetCurrentProcessId(), modules));
  Put("modules_first", modules.empty() ? std::wstring(L"") : std::wstring(modules.front()));
  Put("running_plain", finder->IsProcessRunning(L"ornutil_probe", false));
  Put("running_caps", finder->IsProcessRunning(L"ORNUTIL_PROBE.EXE", true));
  Put("running_none", finder->IsProcessRunning(L"no_such_program", false));
  // A window of this process stands in front.
  HWND window = CreateWindowExW(0, L"Static", L"probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  SetForegroundWindow(window);
  Put("foreground_is_ours", GetForegroundWindow() == window);
  Put("foreground", finder->GetForegroundProcessName(0));
  DestroyWindow(window);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  g_out = _wfopen(argv[1], L"wb");
  if (!g_out) return 3;
  static const std::map<std::wstring, std::function<int(int, wchar_t**)>> jobs = {
      {L"log", Log},
      {L"osinfo", SystemInfo},
      {L"presskey", PressKey},
      {L"composition", Composition},
      {L"finder", Finder},
  };
  auto job = jobs.find(argv[2]);
  const int rc = job == jobs.end() ? 4 : job->second(argc - 3, argv + 3);
  fclose(g_out);
  return rc;
}
