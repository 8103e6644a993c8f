// Helper process of the foreground tests: windows of another program that
// take the foreground, raise the foreground event and serve a running
// object. Modes (BASE names this run's events: BASE.1, BASE.2, ...):
//   front BASE OTHERWINDOW   1: in front with a window, event raised, set 1;
//                            on 2: a second window in front, event raised,
//                            set 3; on 4: event raised, then OTHERWINDOW
//                            (a hexadecimal handle) put in front, event
//                            raised, set 5; on 6: ends.
//   server BASE CLSID        a window in front, set 1; at WM_NULL registers
//                            a running object of CLSID and records what the
//                            foreground and its lock time-out were then;
//                            on 2: revokes it and ends.
//   platform                 exits with the Windows version code
// The exit code is 0 when everything held, else the number of the check
// that failed.
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "KeyStrokes.h"

namespace {

std::wstring g_base;

HANDLE Event(int n) {
  return OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, (g_base + L"." + std::to_wstring(n)).c_str());
}
bool Signal(int n) { return SetEvent(Event(n)) != FALSE; }

// Waits for an event while serving this thread's windows.
bool WaitServing(int n) {
  HANDLE event = Event(n);
  const ULONGLONG end = GetTickCount64() + 120000;
  while (GetTickCount64() < end) {
    const DWORD wait = MsgWaitForMultipleObjects(1, &event, FALSE, 1000, QS_ALLINPUT);
    if (wait == WAIT_OBJECT_0) return true;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  return false;
}

IUnknown* g_object = nullptr;
CLSID g_class;
DWORD g_registration = 0;
int g_nullCheck = 10;  // not yet seen

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NULL && g_object && !g_registration) {
    DWORD timeout = 1;
    SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
    wchar_t className[64] = {};
    GetClassNameW(GetForegroundWindow(), className, 64);
    g_nullCheck = timeout != 0 ? 11 : wcscmp(className, L"DOVEDIVAZAD") != 0 ? 12 : 0;
    if (FAILED(RegisterActiveObject(g_object, g_class, ACTIVEOBJECT_STRONG, &g_registration))) g_nullCheck = 13;
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND FrontWindow(const wchar_t* title) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"DataLibForegroundHelper";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                                nullptr, nullptr, wc.hInstance, nullptr);
  if (!window) return nullptr;
  SetForegroundWindow(window);
  for (int i = 0; i < 500 && GetForegroundWindow() != window; ++i) Sleep(10);
  return GetForegroundWindow() == window ? window : nullptr;
}

void Raise(HWND window) { NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, window, OBJID_WINDOW, CHILDID_SELF); }

int Front(HWND other) {
  HWND first = FrontWindow(L"helper one");
  if (!first) return 1;
  Raise(first);
  Signal(1);
  if (!WaitServing(2)) return 2;
  HWND second = FrontWindow(L"helper two");
  if (!second) return 3;
  Raise(second);
  Signal(3);
  if (!WaitServing(4)) return 4;
  Raise(second);
  SetForegroundWindow(other);
  Raise(other);
  Signal(5);
  if (!WaitServing(6)) return 6;
  return 0;
}

// A running object needs nothing but an identity.
class Object : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid != IID_IUnknown) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
  ULONG STDMETHODCALLTYPE Release() override { return InterlockedDecrement(&refs_); }

 private:
  LONG refs_ = 1;
};

int Server(const wchar_t* classText) {
  if (FAILED(CoInitialize(nullptr))) return 1;
  if (FAILED(CLSIDFromString(classText, &g_class))) return 2;
  static Object object;
  g_object = &object;
  if (!FrontWindow(L"automation server")) return 3;
  Signal(1);
  if (!WaitServing(2)) return 4;
  if (g_registration) RevokeActiveObject(g_registration, nullptr);
  CoUninitialize();
  return g_nullCheck;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  g_base = argc > 2 ? argv[2] : L"";
  if (mode == L"front" && argc > 3)
    return Front(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(wcstoull(argv[3], nullptr, 16))));
  if (mode == L"server" && argc > 3) return Server(argv[3]);
  if (mode == L"platform") return datalib::CPlatform().VersionCode();
  return 100;
}
