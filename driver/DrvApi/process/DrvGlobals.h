// ZEPHAPI's own view of the process roles and shared memory: the records are
// the module contract's (DrvShared.h); these are this process's instances.
#pragma once

#include "DrvShared.h"

extern tGlobalData* g_pGbl;       // this process's globals, null before load and after unload
extern tMainShare* g_pMainShare;  // this process's view of the shared global memory
