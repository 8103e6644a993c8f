// Other programs as the registry knows them: App Paths entries, the local
// server of an automation class's newest version, the receiver utility's
// host program and the installed instant-messenger clients.
#pragma once

#include <windows.h>

#include <vector>

#include "OrnUtilApi.h"
#include "StdStr.h"

// The App Paths entry of name.extension (for example "winword", "exe").
ORNUTIL_API bool FindApplicationPath(const CStdStr<wchar_t>& name, CStdStr<wchar_t>& path,
                                     const CStdStr<wchar_t>& extension);
// The registered local-server command (arguments included) of the ProgID's
// current version.
ORNUTIL_API bool FindMostRecentProgIdPath(const CStdStr<wchar_t>& progId, CStdStr<wchar_t>& path);
// 1 when the host program of the receiver utility is registered and exists;
// path then holds its registered command.
ORNUTIL_API int IsQJAppInstalled(CStdStr<wchar_t>& path);
// Starts the named messenger client; 1 when its command line was found.
ORNUTIL_API int LaunchMessenger(const CStdStr<wchar_t>& name);
// Appends the names of the installed messenger clients.
ORNUTIL_API void GetAvailableMessengers(std::vector<CStdStr<wchar_t>>& list);
