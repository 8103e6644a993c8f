// hidservsvc.exe: a test-only service program that stands in for the
// system's HID input service. Started by the service control manager under
// the name it is registered with, it reports running until it is told to
// stop; started with the argument "pending", it stays "start pending"
// instead (a service whose start never ends). Nothing else: the diagnostics
// only ask how it stands.
#include <windows.h>

namespace {

SERVICE_STATUS_HANDLE g_status = nullptr;
HANDLE g_stop = nullptr;

void Report(DWORD state) {
  SERVICE_STATUS s = {};
  s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  s.dwCurrentState = state;
  s.dwControlsAccepted = state == SERVICE_RUNNING || state == SERVICE_START_PENDING ? SERVICE_ACCEPT_STOP : 0;
  s.dwWaitHint = state == SERVICE_START_PENDING ? 1000 : 0;
  SetServiceStatus(g_status, &s);
}

DWORD WINAPI Control(DWORD control, DWORD, LPVOID, LPVOID) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
    Report(SERVICE_STOP_PENDING);
    SetEvent(g_stop);
  }
  return NO_ERROR;
}

void WINAPI Main(DWORD argc, LPSTR* argv) {
  g_status = RegisterServiceCtrlHandlerExA(argc > 0 ? argv[0] : "", Control, nullptr);
  if (!g_status) return;
  const bool pending = argc > 1 && lstrcmpiA(argv[1], "pending") == 0;
  Report(pending ? SERVICE_START_PENDING : SERVICE_RUNNING);
  WaitForSingleObject(g_stop, INFINITE);
  Report(SERVICE_STOPPED);
}

}  // namespace

int main() {
  g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // An own-process service: the dispatcher takes any name it is started as.
  SERVICE_TABLE_ENTRYA table[] = {{const_cast<LPSTR>(""), Main}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherA(table) ? 0 : static_cast<int>(GetLastError());
}
