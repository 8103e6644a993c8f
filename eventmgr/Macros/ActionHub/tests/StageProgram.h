// A program staged in a folder of its own with the test folder's DLLs it
// needs, so that what it finds beside itself is the test's alone.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"

// Copies the file and, from the test folder into the program folder, every
// DLL it needs directly or through others; never the one left out.
inline void StageWithImports(const std::wstring& from, const std::wstring& to, const std::wstring& programFolder,
                             const std::string& leftOut, std::set<std::string>& staged) {
  ASSERT_TRUE(CopyFileW(from.c_str(), to.c_str(), FALSE)) << zephtest::Narrow(from);
  HMODULE image = LoadLibraryExW(from.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(image, nullptr) << zephtest::Narrow(from);
  const std::vector<std::string> imports = zephtest::ImportedModules(image);
  FreeLibrary(image);
  for (const std::string& name : imports) {
    if (name == leftOut || staged.count(name)) continue;
    const std::wstring wide(name.begin(), name.end());
    const std::wstring source = zephtest::TestDir() + wide;
    if (GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES) continue;  // the system's
    staged.insert(name);
    StageWithImports(source, programFolder + wide, programFolder, leftOut, staged);
  }
}
