#include "ZephWrapper.h"

namespace {
HMODULE g_library = nullptr;
}  // namespace

// Binding is CDrvApi::Initialize's work alone: a call before it, or after
// a failed one, finds its entry empty.
void DrvBinding_BeforeCall(DrvEntry) {}

bool CDrvApi::Initialize() {
  if (g_library) return true;
  g_library = DrvBinding_LoadInstalled();
  if (!g_library) return false;
  if (PQD_Open() != QD_SUCCESS) {
    DrvBinding_ClearInstalled();
    FreeLibrary(g_library);
    g_library = nullptr;
    return false;
  }
  return true;
}

bool CDrvApi::Deinitialize() {
  if (!g_library) return false;
  PQD_Close();
  DrvBinding_ClearInstalled();
  FreeLibrary(g_library);
  g_library = nullptr;
  return true;
}

QD_HANDLE PQD_RegisterEvent(QD_EVENT_REGISTRATION* pReg, bool) { return PQD_RegisterEvent(pReg); }
