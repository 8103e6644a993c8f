// What every part of the switcher reaches of its module: the instance handle
// kept at load, the plug-in's customisation parser, the process-wide
// switcher state shared by the handler and the canvases' window procedure,
// and the seams a test replaces (tick count, capture interval scale).
#pragma once

#include <windows.h>

#include "OrnXML.h"

namespace taskhop {

HINSTANCE ModuleInstance();
void SetModuleInstance(HINSTANCE instance);

ornxml::CXMLParser& Parser();

// True from the opening of a switcher until it is closed for good.
bool& SwitcherOpen();
// GetTickCount of the last opening or closing; 0 at load.
DWORD& LastChangeTick();

// The switcher handlers alive in the process; the capture service ends
// with the last one, on the window thread (not at the library's unload,
// where the loader's lock would stop its worker from ending).
int& HandlerCount();

// The tick count the 150 ms and 500 ms rules read.
DWORD Now();
using TickSource = DWORD (*)();
void SetTickSource(TickSource source);  // null: GetTickCount


}  // namespace taskhop
