// Linked into every test program: a crash ends the program at once, instead
// of waiting for a debugger or a crash dialog, and an uncaught C++ exception
// does the same. Where the prefix names the fault recorder as its debugger
// (every prefix of the test runner, scripts/wine-env.sh), a fault goes to it,
// which records it with its backtrace and ends the program; elsewhere the
// program ends itself with a fixed non-zero exit code. Wine hands a program's
// exit code to the test runner in its low byte only, so the code's low byte
// is not zero.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <exception>

#include "CrashGuard.h"

namespace {

bool g_recorder = false;

// Whether faults nobody handles go to the fault recorder, without a box.
bool RecorderNamed() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug", 0, KEY_READ,
                    &key) != ERROR_SUCCESS)
    return false;
  wchar_t debugger[512] = {}, autoStart[8] = {};
  DWORD size = sizeof debugger - sizeof(wchar_t), autoSize = sizeof autoStart - sizeof(wchar_t);
  const bool named = RegQueryValueExW(key, L"Debugger", nullptr, nullptr, (BYTE*)debugger, &size) == ERROR_SUCCESS &&
                     wcsstr(debugger, L"zephfaultrec") != nullptr &&
                     RegQueryValueExW(key, L"Auto", nullptr, nullptr, (BYTE*)autoStart, &autoSize) == ERROR_SUCCESS &&
                     autoStart[0] == L'1';
  RegCloseKey(key);
  return named;
}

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

struct Overflow {
  DWORD code;
  const void* address;
  DWORD thread;
};

// The recorder's record of a stack overflow, written from a thread of its
// own: the one that overflowed has no stack left for files, nor for the
// debugger's start. No backtrace: the stack is the overflow's.
DWORD WINAPI RecordOverflow(void* param) {
  const Overflow* overflow = static_cast<const Overflow*>(param);
  wchar_t path[MAX_PATH], part[MAX_PATH], program[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  const wchar_t* name = wcsrchr(path, L'\\') ? wcsrchr(path, L'\\') + 1 : path;
  swprintf(program, MAX_PATH, L"%ls", name);
  CreateDirectoryW(L"C:\\zeph-faults", nullptr);
  swprintf(part, MAX_PATH, L"C:\\zeph-faults\\%ls-%lu-%lu.part", program, GetCurrentProcessId(), overflow->thread);
  char text[768];
  int n = snprintf(text, sizeof text,
                   "zeph-fault %ls 0x%08lX\nprogram: %ls (process %lu, thread %lu)\n"
                   "exception: 0x%08lX (stack overflow) at %p\nbacktrace: none (the stack is used up)\n",
                   program, overflow->code, path, GetCurrentProcessId(), overflow->thread, overflow->code,
                   overflow->address);
  HANDLE file = CreateFileW(part, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(file, text, n > 0 ? (DWORD)n : 0, &written, nullptr);
  CloseHandle(file);
  wchar_t done[MAX_PATH];
  swprintf(done, MAX_PATH, L"%.*ls.txt", (int)(wcslen(part) - 5), part);
  MoveFileExW(part, done, MOVEFILE_REPLACE_EXISTING);
  return 0;
}

// Stack overflow first, before anything else on that thread wants stack.
LONG WINAPI OnStackOverflow(EXCEPTION_POINTERS* info) {
  if (info->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) return EXCEPTION_CONTINUE_SEARCH;
  Report("stack overflow", info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress);
  if (g_recorder) {
    static Overflow overflow;
    overflow = {info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress, GetCurrentThreadId()};
    HANDLE thread = CreateThread(nullptr, 64 * 1024, RecordOverflow, &overflow, 0, nullptr);
    if (thread) WaitForSingleObject(thread, 10000);
  }
  End();
}

LONG WINAPI OnUnhandled(EXCEPTION_POINTERS* info) {
  Report("unhandled exception", info->ExceptionRecord->ExceptionCode, info->ExceptionRecord->ExceptionAddress);
  // The recorder takes it from here, the program's stack as it faulted.
  if (g_recorder) return EXCEPTION_CONTINUE_SEARCH;
  End();
}

void OnTerminate() {
  Report("uncaught C++ exception or std::terminate", zephtest::kTerminateException, nullptr);
  // Raised, so that the recorder takes the stack that called terminate (for
  // an exception nobody caught, the stack of its throw).
  if (g_recorder) RaiseException(zephtest::kTerminateException, EXCEPTION_NONCONTINUABLE, 0, nullptr);
  End();
}

struct Install {
  Install() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    g_recorder = RecorderNamed();
    AddVectoredExceptionHandler(1, OnStackOverflow);
    SetUnhandledExceptionFilter(OnUnhandled);
    std::set_terminate(OnTerminate);
  }
} g_install;

}  // namespace
