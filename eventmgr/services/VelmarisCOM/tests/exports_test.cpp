// What VelmarisCOM.dll exports, read from its export table, and what a
// caller (this program) imports of it: functions only, so that a caller can
// delay-load the library.
#include <windows.h>

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "VelmarisCOM.h"

namespace {

template <typename T>
const T* At(HMODULE module, DWORD rva) {
  return reinterpret_cast<const T*>(reinterpret_cast<const BYTE*>(module) + rva);
}

const IMAGE_NT_HEADERS* Headers(HMODULE module) {
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
  return At<IMAGE_NT_HEADERS>(module, static_cast<DWORD>(dos->e_lfanew));
}

bool InCode(HMODULE module, DWORD rva) {
  const IMAGE_NT_HEADERS* nt = Headers(module);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
  for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section)
    if (rva >= section->VirtualAddress && rva < section->VirtualAddress + section->Misc.VirtualSize)
      return (section->Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0;
  return false;
}

// Export name -> whether it is code.
std::map<std::string, bool> Exports(HMODULE module) {
  std::map<std::string, bool> exports;
  const IMAGE_DATA_DIRECTORY& dir = Headers(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (!dir.VirtualAddress) return exports;
  auto* table = At<IMAGE_EXPORT_DIRECTORY>(module, dir.VirtualAddress);
  auto* names = At<DWORD>(module, table->AddressOfNames);
  auto* ordinals = At<WORD>(module, table->AddressOfNameOrdinals);
  auto* functions = At<DWORD>(module, table->AddressOfFunctions);
  for (DWORD i = 0; i < table->NumberOfNames; ++i)
    exports[At<char>(module, names[i])] = InCode(module, functions[ordinals[i]]);
  return exports;
}

std::vector<std::string> ImportsFrom(HMODULE module, const char* library) {
  std::vector<std::string> imports;
  const IMAGE_DATA_DIRECTORY& dir = Headers(module)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* desc = At<IMAGE_IMPORT_DESCRIPTOR>(module, dir.VirtualAddress); desc->Name; ++desc) {
    if (_stricmp(At<char>(module, desc->Name), library) != 0) continue;
    for (auto* thunk = At<IMAGE_THUNK_DATA>(module, desc->OriginalFirstThunk); thunk->u1.AddressOfData; ++thunk)
      if (!IMAGE_SNAP_BY_ORDINAL(thunk->u1.Ordinal))
        imports.push_back(At<IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(thunk->u1.AddressOfData))->Name);
  }
  return imports;
}

std::string Demangled(const std::string& name) {
  int status = 0;
  char* text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  std::string result = status == 0 && text ? text : name;
  std::free(text);
  return result;
}

TEST(DirectoryExports, TheClassIsExportedByItsMembers) {
  HMODULE library = GetModuleHandleW(L"VelmarisCOM.dll");
  ASSERT_NE(library, nullptr);
  std::vector<std::string> functions;
  for (const auto& [name, code] : Exports(library))
    if (code) functions.push_back(Demangled(name));
  const char* const expected[] = {
      "VelmarisCOMDir::CVelmarisCOM::Construct()",
      "VelmarisCOMDir::CVelmarisCOM::Destroy()",
      "VelmarisCOMDir::CVelmarisCOM::CVelmarisCOM()",
      "VelmarisCOMDir::CVelmarisCOM::~CVelmarisCOM()",
      "VelmarisCOMDir::CVelmarisCOM::GetCOMInterface(CStdStr<wchar_t>, int, void**)",
      "VelmarisCOMDir::CVelmarisCOM::COMInterfacePresent(CStdStr<wchar_t>, int)",
      "VelmarisCOMDir::CVelmarisCOM::GetHeadPosition(int)",
      "VelmarisCOMDir::CVelmarisCOM::GetNext(int, VelmarisCOMDir::CPositionTag*&)",
      "VelmarisCOMDir::CVelmarisCOM::LoadTypeLibraries()",
  };
  for (const char* name : expected) {
    bool found = false;
    for (const auto& function : functions) found = found || function == name;
    EXPECT_TRUE(found) << name;
  }
}

TEST(DirectoryExports, ACallerImportsFunctionsOnly) {
  HMODULE library = GetModuleHandleW(L"VelmarisCOM.dll");
  ASSERT_NE(library, nullptr);
  std::map<std::string, bool> exports = Exports(library);
  std::vector<std::string> imports = ImportsFrom(GetModuleHandleW(nullptr), "VelmarisCOM.dll");
  EXPECT_GE(imports.size(), 8u);
  for (const auto& name : imports) {
    auto it = exports.find(name);
    ASSERT_NE(it, exports.end()) << name;
    EXPECT_TRUE(it->second) << "data imported: " << Demangled(name);
  }
}

}  // namespace
