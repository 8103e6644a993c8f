#include "DrvInstalled.h"

#include <cstdio>
#include <cstring>

#include "BindByName.h"

namespace {

struct tFeatureEntries {
  PFN_QD_GetFeatureList pGetFeatureList;
  PFN_QD_GetFeatureInfo pGetFeatureInfo;
};
tFeatureEntries g_FeatureEntries = {};

// "Path" into the folder's buffer; false when the key or the value is
// missing (an empty folder), *pbTooLong when it does not fit.
bool ReadZephFolder(char (&sFolder)[MAX_PATH + 1], bool* pbTooLong) {
  sFolder[0] = '\0';
  *pbTooLong = false;
  HKEY hKey = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDrvZephKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return false;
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
  const int n = snprintf(sFile, sizeof sFile, "%s%s%s", sFolder, bSeparator ? "\\" : "", kDrvZephLibrary);
  if (n < 0 || static_cast<size_t>(n) >= sizeof sFile) {
    sFile[0] = '\0';
    return false;
  }
  return true;
}

HMODULE DrvBinding_LoadInstalled(const char* sFallbackFolder) {
  char sFolder[MAX_PATH + 1];
  bool bTooLong = false;
  if (!ReadZephFolder(sFolder, &bTooLong) && !bTooLong && sFallbackFolder) {
    if (strlen(sFallbackFolder) >= sizeof sFolder) return nullptr;
    strcpy(sFolder, sFallbackFolder);
  }
  char sFile[MAX_PATH];
  if (bTooLong || !ZephLibraryFileName(sFolder, sFile)) return nullptr;
  // A bare name is looked for in the program's and the system's folders
  // only: one of that name planted in the current folder or on the path
  // must not be loaded.
  HMODULE hApi = sFolder[0] ? LoadLibraryA(sFile) : LoadLibraryExA(sFile, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!hApi) return nullptr;
  DrvBinding_Bind(hApi);
  BindByName(g_FeatureEntries.pGetFeatureList, hApi, "QD_GetFeatureList");
  BindByName(g_FeatureEntries.pGetFeatureInfo, hApi, "QD_GetFeatureInfo");
  return hApi;
}

void DrvBinding_ClearInstalled() {
  DrvBinding_Clear();
  g_FeatureEntries = {};
}

#define DRV_FEATURE_FORWARD(which, entry, ...)        \
  DrvBinding_BeforeCall(DrvEntry::which);             \
  if (!g_FeatureEntries.entry) return QD_DLL_OR_FUNCTION_NOT_FOUND; \
  return g_FeatureEntries.entry(__VA_ARGS__)

QD_STATUS PQD_GetFeatureList(QD_DEVICE_MODEL model, QD_FEATURE_ID* pList, ULONG* pCount) {
  DRV_FEATURE_FORWARD(GetFeatureList, pGetFeatureList, model, pList, pCount);
}
QD_STATUS PQD_GetFeatureInfo(QD_DEVICE_MODEL model, QD_FEATURE_ID feature, QD_FEATURE_INFO* pInfo, ULONG* pSize) {
  DRV_FEATURE_FORWARD(GetFeatureInfo, pGetFeatureInfo, model, feature, pInfo, pSize);
}
