#include "PathUtil.h"

#include <stdlib.h>

#include <vector>

#include "StdStr.h"

namespace datalib {

bool FileExists(const std::wstring& path) { return CStdStr<wchar_t>(path).FileExists(); }

bool MakeWritable(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) return true;
  return SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) != 0;
}

std::wstring MakeFileName(const wchar_t* folder, const wchar_t* title, const wchar_t* extension) {
  std::wstring first = folder ? folder : L"";
  if (first.size() < 5 || first[first.size() - 4] == L'.') return first;
  wchar_t path[MAX_PATH] = {};
  if (_wmakepath_s(path, MAX_PATH, nullptr, folder, title, extension) != 0) return std::wstring();
  return path;
}

std::wstring GetModuleRelativePath(HMODULE module, const wchar_t* title, const wchar_t* extension) {
  wchar_t file[MAX_PATH] = {};
  GetModuleFileNameW(module, file, MAX_PATH);
  CStdStr<wchar_t> folder = CStdStr<wchar_t>(file).GetFolder();
  if (!title && !extension) return folder;
  wchar_t path[MAX_PATH] = {};
  if (_wmakepath_s(path, MAX_PATH, nullptr, folder.c_str(), title, extension) != 0) return std::wstring();
  return path;
}

CRegKey::CRegKey(HKEY root, const wchar_t* path, const bool& readOnly) { Open(root, path, readOnly); }

CRegKey::~CRegKey() {
  if (m_key) RegCloseKey(m_key);
}

LONG CRegKey::Open(HKEY root, const wchar_t* path, bool readOnly) {
  if (m_key) Close();
  m_readOnly = readOnly ? 1 : 0;
  LONG rc;
  if (readOnly) {
    rc = RegOpenKeyExW(root, path, 0, KEY_READ, &m_key);
    if (rc != ERROR_SUCCESS) rc = RegOpenKeyExW(root, path, 0, KEY_READ | KEY_WOW64_32KEY, &m_key);
  } else {
    rc = RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
  }
  if (rc != ERROR_SUCCESS) m_key = nullptr;
  return rc;
}

LONG CRegKey::Close() {
  if (!m_key) return ERROR_INVALID_HANDLE;
  LONG rc = RegCloseKey(m_key);
  m_key = nullptr;
  return rc;
}

LONG CRegKey::SetString(const wchar_t* name, const std::wstring& text) {
  return RegSetValueExW(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

LONG CRegKey::GetString(const wchar_t* name, std::wstring& text) const {
  text.clear();
  DWORD type = 0, size = 0;
  if (!m_key || RegQueryValueExW(m_key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return 1;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return 1;
  std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) != ERROR_SUCCESS)
    return 1;
  size_t chars = size / sizeof(wchar_t);
  size_t n = 0;
  while (n < chars && buf[n] != L'\0') ++n;
  text.assign(buf.data(), n);
  return 0;
}

}  // namespace datalib
