// A text file written whole, for the model and settings files the tests put
// where the units read them.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "TestSupport.h"

namespace zephtest {

// Call under ASSERT_NO_FATAL_FAILURE where the test needs the file.
inline void WriteText(const std::wstring& path, const std::string& text) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << Narrow(path);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
  CloseHandle(h);
}

}  // namespace zephtest
