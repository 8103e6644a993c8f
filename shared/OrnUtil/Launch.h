// Starting programs, documents and addresses, and bringing their windows to
// the front.
#pragma once

#include <windows.h>

#include "OrnUtilApi.h"
#include "StdStr.h"

// Configuration window of a component; the event manager closes it at its
// shut-down. This library neither writes nor reads it.
extern ORNUTIL_API HWND s_VesmiraConfigHwnd;
