// Small path functions and a registry-key holder of the older line.
#pragma once

#include <windows.h>

#include <string>

namespace datalib {

// True when a file or folder matches the path (wildcards allowed).
bool FileExists(const std::wstring& path);
// Gives the owner write access to an existing file; false when it is missing
// or stays read-only. A writable file is left alone, so readers that have it
// open are never disturbed.
bool MakeWritable(const std::wstring& path);
// `folder` unchanged when it already names a file with a three-letter
// extension (or is shorter than 5 characters); else folder + title + extension.
std::wstring MakeFileName(const wchar_t* folder, const wchar_t* title, const wchar_t* extension);
// Drive and folder of the module's file (null: the program) with the given
// title and extension; with both null, the folder with a trailing backslash.
std::wstring GetModuleRelativePath(HMODULE module, const wchar_t* title, const wchar_t* extension);

// Owns one open registry key.
class CRegKey {
 public:
  CRegKey() = default;
  CRegKey(HKEY root, const wchar_t* path, const bool& readOnly);
  ~CRegKey();
  CRegKey(const CRegKey&) = delete;
  CRegKey& operator=(const CRegKey&) = delete;

  // Read-only: opened for reading, falling back to the 32-bit view; else
  // created or opened with full access. Answers the system error code.
  LONG Open(HKEY root, const wchar_t* path, bool readOnly);
  LONG Close();
  LONG SetString(const wchar_t* name, const std::wstring& text);
  // 0 and the text of a REG_SZ or REG_EXPAND_SZ value (not expanded); 1 and
  // an empty text for anything else.
  LONG GetString(const wchar_t* name, std::wstring& text) const;
  HKEY Handle() const { return m_key; }

 private:
  HKEY m_key = nullptr;
  BYTE m_readOnly = 0;
};

}  // namespace datalib
