// Where the older line's programs look for the driver client interface.
#pragma once

#include <windows.h>

#include <string>

inline constexpr char kZephKeyA[] = "Software\\Tarvello\\ZEPH";
inline constexpr wchar_t kZephKeyW[] = L"Software\\Tarvello\\ZEPH";
inline constexpr char kZephApiNameA[] = "\\ZephApi.dll";
inline constexpr wchar_t kZephApiNameW[] = L"\\ZephApi.dll";
inline constexpr size_t kZephPathBytes = 260;

// The system's common program files folder followed by "\Tarvshrd\ZEPH II";
// empty when the shell does not know that folder.
std::string DefaultZephFolderA();
std::wstring DefaultZephFolderW();

// The library's file: the text of "Path" followed by "\ZephApi.dll". The
// default folder when the key or the value is missing, the value is not
// text, or the whole does not fit into 260 bytes (characters for the UTF-16
// form) with its terminator.
std::string ZephApiFileA();
std::wstring ZephApiFileW();
