// The program's own product version, as the updater's "check" request
// names it.
#pragma once

#include "StdStr.h"

namespace gearconsole {

// The "ProductVersion" text of the running program's version resource;
// empty without one. Always true.
bool GetProgramVersionString(CStdStr<wchar_t>& out);

}  // namespace gearconsole
