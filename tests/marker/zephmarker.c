/* Marker program of the tests: a small windowed program that records how it
   was started (command line, current folder, show state and position, process id
   and its window) into the file named by the environment variable ZEPH_MARKER_FILE,
   then runs until its window is closed. With ZEPH_MARKER_STARTS set, each
   start also appends a line "start PID TICK COMMANDLINE" to that file, before
   the record, so that a test can count the starts of one program. With
   ZEPH_MARKER_EXIT set to a number, it ends with that exit code once it has
   recorded; with ZEPH_MARKER_EXITS, a list "ARGUMENTS=CODE;ARGUMENTS=CODE"
   (codes decimal or 0x hexadecimal), a start whose arguments are one entry's
   ends with its code (others run on). Plain C on the system libraries, so
   that a copy runs from any folder. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

static LRESULT CALLBACK MarkerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

static void PutUtf8(FILE* file, const char* key, const wchar_t* value) {
  char text[8192];
  int n = WideCharToMultiByte(CP_UTF8, 0, value, -1, text, sizeof text, NULL, NULL);
  fprintf(file, "%s=%s\n", key, n > 0 ? text : "");
}

/* Written beside the target and renamed, so that a reader sees all or nothing. */
static void Record(HWND window, int show) {
  wchar_t target[MAX_PATH], temp[MAX_PATH + 8], folder[MAX_PATH];
  STARTUPINFOW startup;
  FILE* file;
  if (!GetEnvironmentVariableW(L"ZEPH_MARKER_FILE", target, MAX_PATH)) return;
  swprintf(temp, MAX_PATH + 8, L"%ls.part", target);
  file = _wfopen(temp, L"wb");
  if (!file) return;
  GetStartupInfoW(&startup);
  GetCurrentDirectoryW(MAX_PATH, folder);
  PutUtf8(file, "cmdline", GetCommandLineW());
  PutUtf8(file, "cwd", folder);
  fprintf(file, "show=%d\n", (startup.dwFlags & STARTF_USESHOWWINDOW) ? (int)startup.wShowWindow : -1);
  fprintf(file, "cmdshow=%d\n", show);
  if (startup.dwFlags & STARTF_USEPOSITION)
    fprintf(file, "position=%lu,%lu\n", startup.dwX, startup.dwY);
  else
    fprintf(file, "position=none\n");
  fprintf(file, "pid=%lu\n", GetCurrentProcessId());
  fprintf(file, "hwnd=%lld\n", (long long)(LONG_PTR)window);
  fclose(file);
  MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING);
}

/* One write a line, appended, so that starts side by side keep whole lines. */
static void AppendStart(void) {
  wchar_t target[MAX_PATH];
  char line[8300];
  int n;
  HANDLE file;
  DWORD written = 0;
  if (!GetEnvironmentVariableW(L"ZEPH_MARKER_STARTS", target, MAX_PATH)) return;
  n = snprintf(line, sizeof line, "start %lu %lu ", GetCurrentProcessId(), GetTickCount());
  n += WideCharToMultiByte(CP_UTF8, 0, GetCommandLineW(), -1, line + n, (int)sizeof line - n - 2, NULL, NULL) - 1;
  line[n++] = '\n';
  file = CreateFileW(target, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return;
  WriteFile(file, line, (DWORD)n, &written, NULL);
  CloseHandle(file);
}

/* The command line after the program's name and the blanks that follow it. */
static const wchar_t* Arguments(void) {
  const wchar_t* p = GetCommandLineW();
  if (*p == L'"') {
    for (++p; *p && *p != L'"'; ++p) {
    }
    if (*p) ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  while (*p == L' ' || *p == L'\t') ++p;
  return p;
}

/* The exit code ZEPH_MARKER_EXITS gives these arguments; 0 when none does. */
static int ExitCodeOfArguments(DWORD* code) {
  wchar_t table[2048];
  const wchar_t* arguments = Arguments();
  const size_t length = wcslen(arguments);
  wchar_t* entry;
  if (!GetEnvironmentVariableW(L"ZEPH_MARKER_EXITS", table, 2048)) return 0;
  for (entry = table; entry && *entry;) {
    wchar_t* next = wcschr(entry, L';');
    wchar_t* equals;
    if (next) *next++ = L'\0';
    equals = wcsrchr(entry, L'=');
    if (equals && (size_t)(equals - entry) == length && wcsncmp(entry, arguments, length) == 0) {
      *code = wcstoul(equals + 1, NULL, 0);
      return 1;
    }
    entry = next;
  }
  return 0;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int show) {
  WNDCLASSW wc = {0};
  HWND window;
  MSG msg;
  (void)previous;
  (void)commandLine;
  wc.lpfnWndProc = MarkerProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"ZephMarkerWindow";
  RegisterClassW(&wc);
  window = CreateWindowExW(0, L"ZephMarkerWindow", L"Zeph marker", WS_OVERLAPPEDWINDOW, 40, 40, 200, 120, NULL, NULL,
                           instance, NULL);
  ShowWindow(window, show);
  UpdateWindow(window);
  /* The start line first: a test that ends the marker once its record is
     in has then seen its start counted too. */
  AppendStart();
  Record(window, show);
  {
    wchar_t code[16];
    DWORD byArguments = 0;
    if (GetEnvironmentVariableW(L"ZEPH_MARKER_EXIT", code, 16)) return _wtoi(code);
    if (ExitCodeOfArguments(&byArguments)) return (int)byArguments;
  }
  while (GetMessageW(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
