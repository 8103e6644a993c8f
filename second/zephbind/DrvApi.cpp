#include "DrvApi.h"

#include "ZephApiFile.h"

namespace {

HMODULE g_hLibrary = nullptr;
bool g_bAttempted = false;

}  // namespace

bool DrvApi_Load() {
  if (g_bAttempted) return true;
#ifdef DRVAPI_WIDE
  g_hLibrary = LoadLibraryW(ZephApiFileW().c_str());
#else
  g_hLibrary = LoadLibraryA(ZephApiFileA().c_str());
#endif
  if (g_hLibrary) DrvBinding_Bind(g_hLibrary);
  g_bAttempted = true;
  return true;
}

bool DrvApi_Open() {
  DrvApi_Load();
  if (!g_DrvEntries.pOpen) return false;
  PQD_Open();
  return true;
}

bool DrvApi_Unload() {
  PQD_Close();
  FreeLibrary(g_hLibrary);
  g_hLibrary = nullptr;
  g_bAttempted = false;
  DrvBinding_Clear();
  return true;
}

// Counting the devices and opening may come first; every other call relies
// on a load that came before it.
void DrvBinding_BeforeCall(DrvEntry entry) {
  if (entry == DrvEntry::GetDeviceCount || entry == DrvEntry::Open) DrvApi_Load();
}
