// Registry helpers: CRegistry owns one open key and answers platform codes;
// CRegistryClass remembers a root and a path and opens the key per call.
#pragma once

#include <windows.h>

#include "Afx.h"
#include "OrnUtilApi.h"
#include "StdStr.h"

class ORNUTIL_API CRegistry {
 public:
  CRegistry();
  CRegistry(HKEY root, const wchar_t* path, const bool& readOnly);
  ~CRegistry();
  CRegistry(const CRegistry&) = delete;
  CRegistry& operator=(const CRegistry&) = delete;

  // Read-only: read access, then the 32-bit view; otherwise created or
  // opened with full access.
  LONG OpenKey(HKEY root, const wchar_t* path, const bool& readOnly);
  LONG OpenKey(HKEY root, const CStdStr<wchar_t>& path, const bool& readOnly) {
    return OpenKey(root, path.c_str(), readOnly);
  }
  bool IsValid() const { return key_ != nullptr; }
  LONG CloseKey();

  LONG DeleteKey(const wchar_t* name);
  LONG DeleteKey(const CStdStr<wchar_t>& name) { return DeleteKey(name.c_str()); }
  LONG DeleteValue(const wchar_t* name);
  LONG DeleteValue(const CStdStr<wchar_t>& name) { return DeleteValue(name.c_str()); }
  LONG QueryValueEx(const wchar_t* name, DWORD* type, BYTE* data, DWORD* size);
  LONG QueryValueEx(const CStdStr<wchar_t>& name, DWORD* type, BYTE* data, DWORD* size) {
    return QueryValueEx(name.c_str(), type, data, size);
  }
  LONG SetValueEx(const wchar_t* name, DWORD type, const BYTE* data, DWORD size);
  LONG SetValueEx(const CStdStr<wchar_t>& name, DWORD type, const BYTE* data, DWORD size) {
    return SetValueEx(name.c_str(), type, data, size);
  }

  // Sub-key names in a buffer shared by the whole process.
  const wchar_t* GetFirstSubkey();
  const wchar_t* GetNextSubkey();

  // 0 on success, 1 on failure (out empty).
  int ReadStringValue(const wchar_t* name, CStdStr<wchar_t>& out);
  int ReadStringValue(const CStdStr<wchar_t>& name, CStdStr<wchar_t>& out) {
    return ReadStringValue(name.c_str(), out);
  }
  LONG WriteStringValue(const wchar_t* name, const wchar_t* text);
  LONG WriteStringValue(const CStdStr<wchar_t>& name, const CStdStr<wchar_t>& text) {
    return WriteStringValue(name.c_str(), text.c_str());
  }

 private:
  HKEY key_ = nullptr;
  bool readOnly_ = false;
  DWORD index_ = 0;
};

class ORNUTIL_API CRegistryClass {
 public:
  CRegistryClass();
  ~CRegistryClass();
  CRegistryClass(const CRegistryClass& other);
  CRegistryClass& operator=(const CRegistryClass& other);

  int ClearKey();
  int SetRootKey(HKEY root);
  HKEY GetRootKey() const { return root_; }
  CString GetCurrentPath() const { return path_; }
  int PathIsValid() const { return path_.IsEmpty() ? 0 : 1; }
  LONG GetLastResult() const { return result_; }

  int SetKey(CString path, int create);
  int CreateKey(CString path);
  int KeyExists(CString path, HKEY root = nullptr);
  int DeleteKey(CString path);

  int ValueExists(CString name);
  int DeleteValue(CString name);
  int GetDataSize(CString name);
  DWORD GetDataType(CString name);
  int GetSubKeyCount();
  int GetValueCount();
  int GetSubKeyName(DWORD index, CString& out);
  int RenameValue(CString oldName, CString newName);

  CString ReadString(CString name, CString defaultValue);
  int WriteString(CString name, CString text);
  DWORD ReadDword(CString name, DWORD defaultValue);
  int WriteDword(CString name, DWORD value);
  int ReadInt(CString name, int defaultValue);
  int WriteInt(CString name, int value);
  BOOL ReadBool(CString name, BOOL defaultValue);
  int WriteBool(CString name, BOOL value);
  COLORREF ReadColor(CString name, COLORREF defaultValue);
  int WriteColor(CString name, COLORREF value);
  double ReadFloat(CString name, double defaultValue);
  int WriteFloat(CString name, double value);
  COleDateTime ReadDateTime(CString name, COleDateTime defaultValue);
  int WriteDateTime(CString name, COleDateTime value);
  CPoint ReadPoint(CString name, CPoint defaultValue);
  int WritePoint(CString name, CPoint value);
  CSize ReadSize(CString name, CSize defaultValue);
  int WriteSize(CString name, CSize value);
  CRect ReadRect(CString name, CRect defaultValue);
  int WriteRect(CString name, CRect value);
  int ReadFont(CString name, CFont& font);
  int WriteFont(CString name, CFont& font);
  int ReadBinary(CString name, BYTE* buffer, DWORD length);

 private:
  // A value of at most `size` bytes into `data` (zero-filled first).
  bool ReadFixed(const CString& name, void* data, DWORD size);
  bool WriteValue(const CString& name, DWORD type, const void* data, DWORD size);
  HKEY OpenCurrent(REGSAM access);

  LONG result_ = 0;
  HKEY root_ = HKEY_CURRENT_USER;
  CString path_;
};
