// Exclusive input: one handler running a modal action registers itself, and
// a foreign key stops it. The registration belongs to the process.
#pragma once

#include "ActionInterfaces.h"

extern "C" {
// The registered handler, null when none.
__declspec(dllexport) extern orn::IHandler* s_pHandler;
// Stops and replaces a registered handler; null only removes it.
__declspec(dllexport) void SetExclusiveHook(orn::IHandler* handler, int flag);
// The registrations left; 0 without one.
__declspec(dllexport) int RemoveExclusiveHook();
}
