// What the media tests share: the user's application-data folder of the
// program (HKCU "User Shell Folders" "AppData" points at a folder of the
// test's own for the whole run; the media manager reads it once).
#pragma once

#include <string>

namespace velmaristest {

// The test's application-data folder, without a trailing backslash.
const std::wstring& UserDataRoot();

}  // namespace velmaristest
