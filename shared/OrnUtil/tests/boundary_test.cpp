// OrnUtil.dll and afxlite.dll as their users meet them: one shared C++
// runtime, one copy of the exported statics in every module, the extension
// library registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Afx.h"
#include "FileName.h"
#include "Launch.h"
#include "OSInfo.h"
#include "ProcAddress.h"
#include "TestSupport.h"

using namespace zephtest;

namespace {

bool Has(const std::vector<std::string>& list, const char* name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

TEST(BoundaryTest, LibrariesImportTheSharedRuntime) {
  for (const wchar_t* dll : {L"OrnUtil.dll", L"afxlite.dll"}) {
    HMODULE module = GetModuleHandleW(dll);
    ASSERT_NE(module, nullptr) << Narrow(dll);
    const auto imports = ImportedModules(module);
    EXPECT_TRUE(Has(imports, "libstdc++-6.dll")) << Narrow(dll);
    EXPECT_TRUE(Has(imports, "libgcc_s_seh-1.dll")) << Narrow(dll);
  }
  EXPECT_TRUE(Has(ImportedModules(GetModuleHandleW(L"OrnUtil.dll")), "afxlite.dll"));
}

TEST(BoundaryTest, ProgramAndPluginShareOneSystemType) {
  OSInfo info;
  HMODULE plugin = LoadLibraryW(L"ornutil_testdll.dll");
  ASSERT_NE(plugin, nullptr);
  auto address = BindExport<const void* (*)()>(plugin, "TestDll_OsTypeAddress");
  auto type = BindExport<int (*)()>(plugin, "TestDll_OsType");
  ASSERT_TRUE(address && type);
  EXPECT_EQ(address(), static_cast<const void*>(&OSInfo::os_));
  const OSInfo::OSType saved = OSInfo::os_;
  OSInfo::os_ = OSInfo::OS_WINXP;  // known: the plug-in's OSInfo does not capture again
  EXPECT_EQ(type(), OSInfo::OS_WINXP);
  OSInfo::os_ = saved;
  FreeLibrary(plugin);
}

TEST(BoundaryTest, ExportedDataIsTheLibrarysOwn) {
  HMODULE ornUtil = GetModuleHandleW(L"OrnUtil.dll");
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(ornUtil, "s_VesmiraConfigHwnd")),
            static_cast<void*>(&s_VesmiraConfigHwnd));
  EXPECT_EQ(s_VesmiraConfigHwnd, nullptr);
  EXPECT_EQ(CFileName::ExeInstance, nullptr);
}

TEST(BoundaryTest, OrnUtilIsARegisteredExtensionLibrary) {
  const auto modules = CDynLinkLibrary::RegisteredModules();
  EXPECT_NE(std::find(modules.begin(), modules.end(), GetModuleHandleW(L"OrnUtil.dll")), modules.end());
}

}  // namespace
