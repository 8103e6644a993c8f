#include "Foreground.h"

namespace keyinput {

void GrabForeground(bool ntPlatform, bool& attached, DWORD& foregroundThread, DWORD& selfThread) {
  attached = false;
  selfThread = GetCurrentThreadId();
  if (ntPlatform) {
    INPUT alt[2] = {};
    alt[0].type = alt[1].type = INPUT_KEYBOARD;
    alt[0].ki.wVk = alt[1].ki.wVk = VK_LMENU;
    alt[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, alt, sizeof(INPUT));
  }
  DWORD process = 0;
  foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), &process);
  if (process == GetCurrentProcessId()) return;
  attached = AttachThreadInput(selfThread, foregroundThread, TRUE) != FALSE;
  if (attached) {
    HWND popup = CreateWindowExW(0, L"Button", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (popup) SendMessageW(popup, WM_CLOSE, 0, 0);
  }
}

void ReleaseForeground(bool& attached, DWORD foregroundThread, DWORD selfThread) {
  if (attached) {
    // Under Wine a thread that leaves the shared input takes its own active
    // window along, while the foreground stays with the input left behind,
    // which then has no window: nothing would be in front, and a window of
    // this thread made the foreground one while attached would not be. It
    // is made the foreground window again.
    const HWND active = GetActiveWindow();
    AttachThreadInput(selfThread, foregroundThread, FALSE);
    if (active && !GetForegroundWindow()) SetForegroundWindow(active);
  }
  attached = false;
}

}  // namespace keyinput

#include <oleauto.h>

namespace keyinput {

HRESULT GetActiveObjectBringingForward(REFCLSID classId, void* reserved, IUnknown** object,
                                       const wchar_t* windowClass, UINT lockTimeoutFlags) {
  HRESULT hr = GetActiveObject(classId, reserved, object);
  if (SUCCEEDED(hr)) return hr;
  const HWND previous = GetForegroundWindow();
  const HWND forward = FindWindowW(windowClass, nullptr);
  DWORD lockTimeout = 0;
  if (forward) {
    SystemParametersInfoW(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &lockTimeout, 0);
    SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, lockTimeoutFlags);
    SetForegroundWindow(forward);
    if (previous) {
      // A hung window must not hang the caller: the idle wait below is
      // bounded too.
      DWORD_PTR ignored = 0;
      SendMessageTimeoutW(previous, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 500, &ignored);
      DWORD pid = 0;
      GetWindowThreadProcessId(previous, &pid);
      if (HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, pid)) {
        WaitForInputIdle(process, 500);
        CloseHandle(process);
      }
    }
  }
  for (int attempt = 0; attempt < 5; ++attempt) {
    hr = GetActiveObject(classId, reserved, object);
    if (SUCCEEDED(hr)) break;
    if (attempt < 4) Sleep(200);
  }
  if (forward) {
    if (previous) SetForegroundWindow(previous);
    SystemParametersInfoW(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<PVOID>(static_cast<ULONG_PTR>(lockTimeout)),
                          lockTimeoutFlags);
  }
  return hr;
}

}  // namespace keyinput
