#include "PathUtil.h"

#include <stdlib.h>

#include "RegCore.h"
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

CRegKey::~CRegKey() { regcore::Close(m_key); }

LONG CRegKey::Open(HKEY root, const wchar_t* path, bool readOnly) {
  m_readOnly = readOnly ? 1 : 0;
  return regcore::Open(m_key, root, path, readOnly);
}

LONG CRegKey::Close() { return regcore::Close(m_key); }

LONG CRegKey::SetString(const wchar_t* name, const std::wstring& text) {
  return regcore::SetString(m_key, name, text.c_str(), text.size());
}

LONG CRegKey::GetString(const wchar_t* name, std::wstring& text) const {
  return regcore::GetString(m_key, name, text);
}

}  // namespace datalib
