// The older line's binding of the driver client interface: ZephApi.dll
// loaded once from the folder that HKLM "Software\Tarvello\ZEPH" "Path"
// names, its entry points bound into drvbind's table. Of the wrappers only
// PQD_GetDeviceCount and PQD_Open load; the others rely on an earlier load.
// Built twice from one source: zephbind8 (8-bit texts of the system code page)
// and zephbind16 (UTF-16 texts); a module links one of them.
#pragma once

#include "DrvBinding.h"

// Loads and binds once; later calls do nothing until DrvApi_Unload. Always
// true: callers test the entry they need.
bool DrvApi_Load();
// Loads if needed; true when QD_Open is bound (then called, its status not
// examined), false when the library or the entry is missing.
bool DrvApi_Open();
// PQD_Close, then the library freed and the table cleared; always true.
bool DrvApi_Unload();
