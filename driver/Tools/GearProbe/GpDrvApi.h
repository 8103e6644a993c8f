// The driver client interface, bound by name at run time from the folder
// that the driver layer's "Path" names. Every wrapper (those of drvbind and
// the two feature calls here) binds on first use and answers
// QD_DLL_OR_FUNCTION_NOT_FOUND (PQD_RegisterEvent: no handle) for a function
// that is not bound.
#pragma once

#include "DrvBinding.h"

void DrvApi_Load();

// The value "Path" of the open driver key, at most 260 bytes, terminated (in
// the spare byte when the value lacks its terminator; empty unless read);
// the registry's result, and the value's type in *pType.
LONG ReadZephPathValue(HKEY hKey, char (&sFolder)[MAX_PATH + 1], DWORD* pType);

// The file the binding loads: the folder of "Path" with a separator, then
// the library's name; the bare name when the value is missing or empty.
// False when the name would not fit in MAX_PATH, which counts as no library.
bool ZephLibraryFileName(const char* sFolder, char (&sFile)[MAX_PATH]);

QD_STATUS PQD_GetFeatureList(QD_DEVICE_MODEL model, QD_FEATURE_ID* pList, ULONG* pCount);
QD_STATUS PQD_GetFeatureInfo(QD_DEVICE_MODEL model, QD_FEATURE_ID feature, QD_FEATURE_INFO* pInfo, ULONG* pSize);
