// A process running without elevation starts the program directly. An
// elevated one starts it with the token of the desktop shell's process, the
// logged-on user's ordinary one; when the shell's token cannot be used, the
// program is not started rather than started elevated. Without a shell
// window (Wine reports every process elevated and runs no shell) the
// caller's rights are the only ones the session has: a direct start.
#include "UnelevatedLib.h"

#include <string>

namespace {

bool CallerIsElevated() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
  DWORD size = 0;
  const bool full = GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size) &&
                    type == TokenElevationTypeFull;
  CloseHandle(token);
  return full;
}

// A primary token of the shell's process, or null.
HANDLE ShellToken(HWND shell) {
  DWORD pid = 0;
  if (!GetWindowThreadProcessId(shell, &pid) || !pid) return nullptr;
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return nullptr;
  HANDLE token = nullptr, primary = nullptr;
  if (OpenProcessToken(process, TOKEN_DUPLICATE, &token)) {
    DuplicateTokenEx(token, TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE | TOKEN_ADJUST_DEFAULT |
                                TOKEN_ADJUST_SESSIONID,
                     nullptr, SecurityImpersonation, TokenPrimary, &primary);
    CloseHandle(token);
  }
  CloseHandle(process);
  return primary;
}

}  // namespace

UNELEVATED_API int WINAPI RunNonElevated(HWND, LPCWSTR program, LPCWSTR arguments, LPCWSTR folder) {
  if (!program || !*program) return 0;
  std::wstring commandLine = program;
  if (arguments && *arguments) commandLine += L" " + std::wstring(arguments);
  const wchar_t* directory = folder && *folder ? folder : nullptr;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  BOOL started = FALSE;
  // Both calls may write into the command line they are given.
  HWND shell = CallerIsElevated() ? GetShellWindow() : nullptr;
  if (!shell) {
    started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, directory, &startup,
                             &process);
  } else if (HANDLE token = ShellToken(shell)) {
    started = CreateProcessWithTokenW(token, 0, nullptr, commandLine.data(), 0, nullptr, directory, &startup, &process);
    CloseHandle(token);
  }
  if (!started) return 0;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 1;
}
