#include "DfuController.h"

#include "EngineLog.h"

namespace qj {

CDFUController::CDFUController() {
  wchar_t folder[MAX_PATH + 1] = {};
  DWORD size = sizeof folder - sizeof(wchar_t);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kSettingsKey, L"DFUBinaryPath", RRF_RT_REG_SZ, nullptr, folder, &size) ==
      ERROR_SUCCESS)
    folder_ = folder;
}

}  // namespace qj
