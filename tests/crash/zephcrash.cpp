// Crashes on purpose in the way its argument names, so that the test runner
// can show that a crashing test program fails at once: "access-violation",
// "stack-overflow", "cxx-exception" (thrown and caught by nobody, on a thread
// of its own as a test's worker would), "unguarded-access-violation" (the
// test programs' own crash handling taken away first: what remains is the
// prefix's settings, as a product program has them), "window-procedure"
// (likewise, inside a window procedure), "detached-child" (a detached copy
// of itself faults while this one goes on, as a product program a test
// started would), "clean" (no fault: ends with 0).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

volatile int* volatile g_nowhere = nullptr;

// Recursion the compiler cannot turn into a loop; endless on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int Deeper(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  return Deeper(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

LRESULT CALLBACK FaultingWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) *g_nowhere = 1;
  return DefWindowProcW(window, message, wParam, lParam);
}

int FaultInWindowProcedure() {
  SetUnhandledExceptionFilter(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = FaultingWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ZephCrashWindow";
  RegisterClassW(&wc);
  HWND window = CreateWindowW(wc.lpszClassName, L"zephcrash", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                              wc.hInstance, nullptr);
  if (!window) return 2;
  PostMessageW(window, WM_USER, 0, 0);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

// Starts a detached copy of this program that faults unguarded, then goes on
// working for two minutes, as a long test would: the runner must end it at
// the copy's fault.
int DetachedChildFaults() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring line = L"\"" + std::wstring(path) + L"\" unguarded-access-violation";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(path, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi)) {
    fprintf(stderr, "zephcrash: the copy did not start (error %lu)\n", GetLastError());
    return 2;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  WaitForSingleObject(never, 120000);
  fprintf(stderr, "zephcrash: two minutes went by, the copy's fault unseen\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* how = argc > 1 ? argv[1] : "";
  fprintf(stderr, "zephcrash: %s\n", how);
  fflush(stderr);
  if (strcmp(how, "access-violation") == 0) {
    *g_nowhere = 1;
  } else if (strcmp(how, "stack-overflow") == 0) {
    // On a thread with a small stack: each new stack page costs Wine a fault,
    // and a loaded machine need not pay for a megabyte of them.
    HANDLE thread = CreateThread(
        nullptr, 256 * 1024, [](void*) -> DWORD { return static_cast<DWORD>(Deeper(0)); }, nullptr,
        STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread) WaitForSingleObject(thread, INFINITE);
  } else if (strcmp(how, "cxx-exception") == 0) {
    std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
  } else if (strcmp(how, "unguarded-access-violation") == 0) {
    SetUnhandledExceptionFilter(nullptr);
    *g_nowhere = 1;
  } else if (strcmp(how, "window-procedure") == 0) {
    return FaultInWindowProcedure();
  } else if (strcmp(how, "detached-child") == 0) {
    return DetachedChildFaults();
  } else if (strcmp(how, "clean") == 0) {
    return 0;
  } else {
    fprintf(stderr, "zephcrash: unknown case\n");
    return 2;
  }
  fprintf(stderr, "zephcrash: still alive\n");
  return 0;
}
