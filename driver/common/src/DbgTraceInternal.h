// What the line formatter and the live-trace client share inside the library.
#pragma once

#include "DbgTrace.h"

constexpr char TS_SHARED_MEMORY_NAME[] = "Local\\TarvTraceScope";

// Registry key of the driver layer's machine-wide settings.
constexpr wchar_t DBG_REG_KEY[]      = L"SOFTWARE\\Tarvello\\ZEPH";
// Per-user key that holds the live-trace flag word "TsZeph".
constexpr wchar_t DBG_REG_USER_KEY[] = L"SOFTWARE\\Tarvello";

// Live-trace flag word of this module ("TsZeph", read with the first line
// that takes the live path).
extern volatile DWORD g_dwTsFlags;

// Back to the defaults: flag word 0x710, both switches on, "TsZeph" read
// again with the next line on the live path.
void TsResetClientSettings();
// TRUE once this module has the live-trace memory mapped.
BOOL TsIsMapped();

// A REG_DWORD value; FALSE (and *pValue untouched) for a missing key or value
// or another type.
BOOL DbgRegReadDword(HKEY root, const wchar_t* subKey, const wchar_t* valueName, DWORD* pValue);
// A non-empty REG_SZ value that fits `chars` characters with its terminator;
// FALSE (and the buffer untouched) otherwise.
BOOL DbgRegReadString(HKEY root, const wchar_t* subKey, const wchar_t* valueName, wchar_t* buffer,
                      DWORD chars);
