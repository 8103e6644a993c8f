#include "SystemCursor.h"

namespace orn {

namespace {
SetSystemCursorFunction g_setSystemCursor = nullptr;
}  // namespace

BOOL SetSystemCursorThrough(HCURSOR cursor, DWORD id) {
  return g_setSystemCursor ? g_setSystemCursor(cursor, id) : SetSystemCursor(cursor, id);
}

SetSystemCursorFunction ReplaceSetSystemCursor(SetSystemCursorFunction replacement) {
  SetSystemCursorFunction previous = g_setSystemCursor;
  g_setSystemCursor = replacement;
  return previous;
}

HCURSOR CurrentCursor() {
  HMODULE user = GetModuleHandleW(L"User32");
  if (!user) return nullptr;
  using CursorInfoFunction = BOOL(WINAPI*)(CURSORINFO*);
  auto read = reinterpret_cast<CursorInfoFunction>(reinterpret_cast<void*>(GetProcAddress(user, "GetAccCursorInfo")));
  if (!read)
    read = reinterpret_cast<CursorInfoFunction>(reinterpret_cast<void*>(GetProcAddress(user, "GetCursorInfo")));
  CURSORINFO info{};
  info.cbSize = 24;
  return read && read(&info) ? info.hCursor : nullptr;
}

bool CursorReplacementAllowed() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof(version);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  return GetVersionExW(&version) != FALSE;
#pragma GCC diagnostic pop
}

}  // namespace orn
