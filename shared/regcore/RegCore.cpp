#include "RegCore.h"

#include <vector>

namespace regcore {

LONG Open(HKEY& key, HKEY root, const wchar_t* path, bool readOnly) {
  if (key) Close(key);
  LONG rc;
  if (readOnly) {
    rc = RegOpenKeyExW(root, path, 0, KEY_READ, &key);
    if (rc != ERROR_SUCCESS) rc = RegOpenKeyExW(root, path, 0, KEY_READ | KEY_WOW64_32KEY, &key);
  } else {
    rc = RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  }
  if (rc != ERROR_SUCCESS) key = nullptr;
  return rc;
}

LONG Close(HKEY& key) {
  if (!key) return ERROR_INVALID_HANDLE;
  const LONG rc = RegCloseKey(key);
  key = nullptr;
  return rc;
}

LONG SetString(HKEY key, const wchar_t* name, const wchar_t* text, size_t length) {
  if (!key) return ERROR_INVALID_HANDLE;
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                        static_cast<DWORD>((length + 1) * sizeof(wchar_t)));
}

int GetString(HKEY key, const wchar_t* name, std::wstring& text) {
  text.clear();
  DWORD type = 0, size = 0;
  if (!key || RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return 1;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return 1;
  if (size == 0) return 0;
  // The value may grow between the two reads: the second read's size and
  // type are the ones that count.
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
  DWORD read = size;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &read) != ERROR_SUCCESS)
    return 1;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return 1;
  const size_t stored = read / sizeof(wchar_t);
  size_t n = 0;
  while (n < stored && buffer[n] != L'\0') ++n;
  text.assign(buffer.data(), n);
  return 0;
}

}  // namespace regcore
