#include "DrvApi.h"

namespace rfpairwiz {

namespace {

HMODULE g_hLibrary = nullptr;
bool g_bAttempted = false;

}  // namespace

void DrvApi_Load() {
  if (g_bAttempted) return;
  g_hLibrary = DrvBinding_LoadInstalled(kDefaultDriverFolder);
  g_bAttempted = true;
}

bool DrvApi_Open() {
  DrvApi_Load();
  PQD_Open();
  return g_bAttempted;
}

void DrvApi_Unload() {
  if (!g_hLibrary) return;
  HMODULE library = g_hLibrary;
  g_hLibrary = nullptr;
  PQD_Close();
  FreeLibrary(library);
  g_bAttempted = false;
  DrvBinding_ClearInstalled();
}

}  // namespace rfpairwiz

// Only the count and the open bind on their own; the other wrappers rely on
// an earlier binding.
void DrvBinding_BeforeCall(DrvEntry entry) {
  if (entry == DrvEntry::GetDeviceCount || entry == DrvEntry::Open) rfpairwiz::DrvApi_Load();
}
