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

}  // namespace orn
