// A module of the test folder that links OrnUtil as a plug-in would: what it
// sees of the library's statics is compared with what the test program sees.
#include <windows.h>

#include "OSInfo.h"

extern "C" __declspec(dllexport) const void* TestDll_OsTypeAddress() { return &OSInfo::os_; }

extern "C" __declspec(dllexport) int TestDll_OsType() { return OSInfo().version(); }
