// Brings up the desktop of a fresh Wine prefix before a test runs, and holds
// it open until the prefix's server ends.
//
// The first process of a prefix that touches a window starts the desktop
// manager (explorer.exe /desktop) and waits at most 10 s for it. On a loaded
// machine the manager takes longer; the process then makes a desktop window
// of its own that nobody manages, and every process of the prefix, later ones
// included, is left without a display driver: their top-level windows fail.
// This program starts the manager itself, before anything else looks at the
// desktop, waits for it as long as it takes, and checks that the desktop has
// its display driver. Then it waits until the RPC service runs, which the
// desktop manager or the first COM program of the prefix starts on demand:
// while a service starts, the service manager holds its start lock, and a
// program's own StartService waits at most 3 s for it (error 1055). It
// prints "ready" or "failed: <why>" on its standard output, then stays, so
// that the desktop never closes behind the test.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

void Say(const char* text) {
  DWORD written = 0;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE) {
    WriteFile(out, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    WriteFile(out, "\n", 1, &written, nullptr);
  }
}

int Fail(const char* why) {
  char line[160];
  snprintf(line, sizeof line, "failed: %s (error %lu)", why, GetLastError());
  Say(line);
  return 1;
}

// Starts the service unless it runs or is starting, and waits until it runs.
bool ServiceRunning(const wchar_t* name, DWORD waitMs) {
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  SC_HANDLE service = manager ? OpenServiceW(manager, name, SERVICE_START | SERVICE_QUERY_STATUS) : nullptr;
  bool running = false;
  const DWORD start = GetTickCount();
  SERVICE_STATUS status{};
  while (service && QueryServiceStatus(service, &status) && GetTickCount() - start < waitMs) {
    if (status.dwCurrentState == SERVICE_RUNNING) {
      running = true;
      break;
    }
    // Another start of it may hold the lock: its state then says so.
    if (status.dwCurrentState == SERVICE_STOPPED) StartServiceW(service, 0, nullptr);
    Sleep(50);
  }
  if (service) CloseServiceHandle(service);
  if (manager) CloseServiceHandle(manager);
  return running;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const DWORD waitMs = 180000;  // far beyond any start seen under load
  wchar_t command[] = L"C:\\windows\\system32\\explorer.exe /desktop";
  STARTUPINFOW si = {sizeof si};
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return Fail("explorer.exe did not start");
  CloseHandle(pi.hThread);
  // The manager goes idle in its message loop, after it made and set up the
  // desktop window. Only then may this process look at the desktop.
  // A manager that finds its desktop already managed ends without going idle;
  // the desktop is checked either way.
  DWORD idle = WaitForInputIdle(pi.hProcess, waitMs);
  CloseHandle(pi.hProcess);
  if (idle == WAIT_TIMEOUT) return Fail("the desktop manager did not become idle");
  HWND desktop = GetDesktopWindow();
  if (desktop == nullptr) return Fail("no desktop window");
  // Wine's desktop manager names the display driver of its desktop in this
  // property; a desktop without it gives every process the null driver.
  if (GetPropW(desktop, L"__wine_display_device_guid") == nullptr)
    return Fail("the desktop has no display driver");
  if (!ServiceRunning(L"RpcSs", waitMs)) return Fail("the RPC service did not start");
  Say("ready");
  Sleep(INFINITE);
  return 0;
}
