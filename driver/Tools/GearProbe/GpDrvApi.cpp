// Binding of the driver client interface. The library is looked for once;
// whether or not it loads, nothing is reported here: the wrappers' fixed
// status shows it at the first call.
#include "GpDrvApi.h"

namespace {
LONG g_bBound = 0;
}  // namespace

void DrvApi_Load() {
  if (g_bBound) return;
  g_bBound = 1;
  DrvBinding_LoadInstalled();
}

void DrvBinding_BeforeCall(DrvEntry) { DrvApi_Load(); }
