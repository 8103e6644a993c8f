#include "ZephApiFile.h"

#include <shlobj.h>

#include <vector>

namespace {

template <typename Ch>
struct tText;
template <>
struct tText<char> {
  static LONG Open(HKEY* key) { return RegOpenKeyExA(HKEY_LOCAL_MACHINE, kZephKeyA, 0, KEY_READ, key); }
  static LONG Query(HKEY key, DWORD* type, BYTE* data, DWORD* size) {
    return RegQueryValueExA(key, "Path", nullptr, type, data, size);
  }
  static const char* Name() { return kZephApiNameA; }
  static std::string Default() { return DefaultZephFolderA(); }
};
template <>
struct tText<wchar_t> {
  static LONG Open(HKEY* key) { return RegOpenKeyExW(HKEY_LOCAL_MACHINE, kZephKeyW, 0, KEY_READ, key); }
  static LONG Query(HKEY key, DWORD* type, BYTE* data, DWORD* size) {
    return RegQueryValueExW(key, L"Path", nullptr, type, data, size);
  }
  static const wchar_t* Name() { return kZephApiNameW; }
  static std::wstring Default() { return DefaultZephFolderW(); }
};

// "Path" when it is text; empty otherwise.
template <typename Ch>
std::basic_string<Ch> ReadPath() {
  HKEY key = nullptr;
  if (tText<Ch>::Open(&key) != ERROR_SUCCESS) return {};
  DWORD type = 0, size = 0;
  std::basic_string<Ch> out;
  if (tText<Ch>::Query(key, &type, nullptr, &size) == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) &&
      size > 0) {
    std::vector<Ch> buffer(size / sizeof(Ch) + 1);
    if (tText<Ch>::Query(key, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) == ERROR_SUCCESS) {
      buffer[size / sizeof(Ch)] = 0;
      out = buffer.data();
    }
  }
  RegCloseKey(key);
  return out;
}

template <typename Ch>
std::basic_string<Ch> LibraryFile() {
  const std::basic_string<Ch> name = tText<Ch>::Name();
  std::basic_string<Ch> folder = ReadPath<Ch>();
  // The terminator counts too.
  if (folder.empty() || folder.size() + name.size() + 1 > kZephPathBytes) folder = tText<Ch>::Default();
  return folder + name;
}

}  // namespace

std::string DefaultZephFolderA() {
  char folder[MAX_PATH] = {};
  if (SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) return {};
  return std::string(folder) + "\\Tarvshrd\\ZEPH II";
}
std::wstring DefaultZephFolderW() {
  wchar_t folder[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) return {};
  return std::wstring(folder) + L"\\Tarvshrd\\ZEPH II";
}

std::string ZephApiFileA() { return LibraryFile<char>(); }
std::wstring ZephApiFileW() { return LibraryFile<wchar_t>(); }
