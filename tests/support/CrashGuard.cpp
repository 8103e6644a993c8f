// Linked into every test program: a crash ends the program at once with a
// fixed non-zero exit code, instead of waiting for a debugger or a crash
// dialog, and an uncaught C++ exception does the same. Wine hands a
// program's exit code to the test runner in its low byte only, so the code's
// low byte is not zero.
#include <windows.h>

#include <cstdio>
#include <exception>

#include "CrashGuard.h"

namespace {

// Little stack and no heap: this runs on the thread that faulted, perhaps
// with its stack used up.
void Report(const char* what, DWORD code, const void* address) {
  char text[128];
  int n = snprintf(text, sizeof text, "\n*** test program crashed: %s (0x%08lX at %p); ending it\n", what,
                   static_cast<unsigned long>(code), address);
  DWORD written = 0;
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err != nullptr && err != INVALID_HANDLE_VALUE && n > 0) WriteFile(err, text, (DWORD)n, &written, nullptr);
}

[[noreturn]] void End() {
  TerminateProcess(GetCurrentProcess(), zephtest::kCrashExitCode);
  ExitProcess(zephtest::kCrashExitCode);
}

// Stack overflow first, before anything else on that thread wants stack.
LONG WINAPI OnStackOverflow(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) return EXCEPTION_CONTINUE_SEARCH;
  Report("stack overflow", info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress);
  End();
}

LONG WINAPI OnUnhandled(EXCEPTION_POINTERS* info) {
  Report("unhandled exception", info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress);
  End();
}

void OnTerminate() {
  Report("uncaught C++ exception or std::terminate", 0, nullptr);
  End();
}

struct Install {
  Install() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    AddVectoredExceptionHandler(1, OnStackOverflow);
    SetUnhandledExceptionFilter(OnUnhandled);
    std::set_terminate(OnTerminate);
  }
} g_install;

}  // namespace
