// Binding of the driver client interface. The library is looked for once;
// whether or not it loads, nothing is reported here: the wrappers' fixed
// status shows it at the first call.
#include "GpDrvApi.h"

#include <cstring>

#include "BindByName.h"
#include "GearProbe.h"

namespace {

struct tBinding {
  LONG bBound = 0;
  PFN_QD_GetFeatureList pGetFeatureList = nullptr;
  PFN_QD_GetFeatureInfo pGetFeatureInfo = nullptr;
};
tBinding g_Binding;

// "Path" into the folder's buffer; false when the key or the value is
// missing (an empty folder), *pbTooLong when it does not fit.
bool ReadZephFolder(char (&sFolder)[MAX_PATH + 1], bool* pbTooLong) {
  sFolder[0] = '\0';
  *pbTooLong = false;
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, GP_ZEPH_KEY, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
  DWORD type = 0;
  const LONG result = ReadZephPathValue(hKey, sFolder, &type);
  RegCloseKey(hKey);
  if (result == ERROR_MORE_DATA) *pbTooLong = true;
  return result == ERROR_SUCCESS;
}

}  // namespace

LONG ReadZephPathValue(HKEY hKey, char (&sFolder)[MAX_PATH + 1], DWORD* pType) {
  DWORD cb = MAX_PATH;
  const LONG result = RegQueryValueExA(hKey, "Path", nullptr, pType, reinterpret_cast<BYTE*>(sFolder), &cb);
  sFolder[result == ERROR_SUCCESS && cb <= MAX_PATH ? cb : 0] = '\0';
  return result;
}

bool ZephLibraryFileName(const char* sFolder, char (&sFile)[MAX_PATH]) {
  const size_t length = strlen(sFolder);
  const bool bSeparator = length > 0 && sFolder[length - 1] != '\\';
  const int n = snprintf(sFile, sizeof sFile, "%s%s%s", sFolder, bSeparator ? "\\" : "", GP_ZEPH_LIBRARY);
  if (n < 0 || static_cast<size_t>(n) >= sizeof sFile) {
    sFile[0] = '\0';
    return false;
  }
  return true;
}

void DrvApi_Load() {
  if (g_Binding.bBound) return;
  g_Binding.bBound = 1;
  char sFolder[MAX_PATH + 1];
  bool bTooLong = false;
  ReadZephFolder(sFolder, &bTooLong);
  char sFile[MAX_PATH];
  if (bTooLong || !ZephLibraryFileName(sFolder, sFile)) return;
  // A bare name is looked for in the program's and the system's folders
  // only: one of that name planted in the current folder or on the path
  // must not be loaded.
  HMODULE hApi = sFolder[0] ? LoadLibraryA(sFile) : LoadLibraryExA(sFile, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!hApi) return;
  DrvBinding_Bind(hApi);
  BindByName(g_Binding.pGetFeatureList, hApi, "QD_GetFeatureList");
  BindByName(g_Binding.pGetFeatureInfo, hApi, "QD_GetFeatureInfo");
}

void DrvBinding_BeforeCall(DrvEntry) { DrvApi_Load(); }

// The bound function with the caller's arguments, else the fixed answer.
#define GP_FORWARD(entry, fixed, ...)        \
  DrvApi_Load();                             \
  if (!g_Binding.entry) return fixed;        \
  return g_Binding.entry(__VA_ARGS__)

QD_STATUS PQD_GetFeatureList(QD_DEVICE_MODEL model, QD_FEATURE_ID* pList, ULONG* pCount) {
  GP_FORWARD(pGetFeatureList, QD_DLL_OR_FUNCTION_NOT_FOUND, model, pList, pCount);
}
QD_STATUS PQD_GetFeatureInfo(QD_DEVICE_MODEL model, QD_FEATURE_ID feature, QD_FEATURE_INFO* pInfo, ULONG* pSize) {
  GP_FORWARD(pGetFeatureInfo, QD_DLL_OR_FUNCTION_NOT_FOUND, model, feature, pInfo, pSize);
}
