// zephwrapper: the event manager's driver wrapper. CDrvApi binds the driver
// client interface as the driver layer installed it; the PQD_ functions
// forward each call to the client operation of the same name, and answer
// QD_DLL_OR_FUNCTION_NOT_FOUND (0x8000001A) while nothing is bound.
#pragma once

#include "DrvInstalled.h"

class CDrvApi {
 public:
  // Loads the installed library, binds it and opens the driver layer; false
  // (nothing bound) when either fails.
  static bool Initialize();
  // Closes the driver layer and frees the library; true when it was bound.
  static bool Deinitialize();
};

// The driver's registration call has no flag: the wrapper passes the
// record alone and the flag only tells how the caller registers.
QD_HANDLE PQD_RegisterEvent(QD_EVENT_REGISTRATION* pReg, bool flag);
