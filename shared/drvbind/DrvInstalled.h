// The driver client interface as the driver layer installed it: the library
// in the folder that HKLM "Software\Tarvello\ZEPH" "Path" names (a bare name
// when the value is missing or empty, looked for only in the program's and
// the system's folders), its fourteen entries of DrvBinding.h and the two
// feature entries, whose wrappers are here.
#pragma once

#include "DrvBinding.h"

inline constexpr char kDrvZephKey[] = "Software\\Tarvello\\ZEPH";
inline constexpr char kDrvZephLibrary[] = "ZephApi.dll";

// The value "Path" of the open driver key, at most 260 bytes, terminated (in
// the spare byte when the value lacks its terminator; empty unless read);
// the registry's result, and the value's type in *pType.
LONG ReadZephPathValue(HKEY hKey, char (&sFolder)[MAX_PATH + 1], DWORD* pType);

// The file the binding loads: the folder of "Path" with a separator, then
// the library's name; the bare name when the value is missing or empty.
// False when the name would not fit in MAX_PATH, which counts as no library.
bool ZephLibraryFileName(const char* sFolder, char (&sFile)[MAX_PATH]);

// Loads the installed library and binds all sixteen entries; null (and
// nothing bound) when it does not load. Each call loads again: the caller
// keeps its own once-rule. A program with a folder of its own for a missing
// key or "Path" value gives it (a full path, or one from the current drive's
// root); without it a missing value means the bare name.
HMODULE DrvBinding_LoadInstalled(const char* sFallbackFolder = nullptr);
// Forgets every entry (the library itself is the caller's to free).
void DrvBinding_ClearInstalled();

QD_STATUS PQD_GetFeatureList(QD_DEVICE_MODEL model, QD_FEATURE_ID* pList, ULONG* pCount);
QD_STATUS PQD_GetFeatureInfo(QD_DEVICE_MODEL model, QD_FEATURE_ID feature, QD_FEATURE_INFO* pInfo, ULONG* pSize);
