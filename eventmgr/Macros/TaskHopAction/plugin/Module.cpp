/*
 * Holds one copy of each module-wide value; the parser and the switcher's state are handed out by
 * reference, so callers read and write the same object.
 */
#include "Module.h"

namespace taskhop {

namespace {
HINSTANCE g_instance = nullptr;
TickSource g_tick = nullptr;
}  // namespace

HINSTANCE ModuleInstance() { return g_instance; }
void SetModuleInstance(HINSTANCE instance) { g_instance = instance; }

ornxml::CXMLParser& Parser() {
  // Built at the first call and kept for later ones.
  static ornxml::CXMLParser parser;
  return parser;
}

bool& SwitcherOpen() {
  static bool open = false;
  return open;
}

DWORD& LastChangeTick() {
  static DWORD tick = 0;
  return tick;
}

int& HandlerCount() {
  static int count = 0;
  return count;
}

DWORD Now() { return g_tick ? g_tick() : GetTickCount(); }
void SetTickSource(TickSource source) { g_tick = source; }

}  // namespace taskhop
