// Reading a file's version resource: its fixed version numbers and the
// texts of its first translation.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace velmarisii {

struct VersionNumber {
  WORD major = 0, minor = 0, build = 0, revision = 0;
  bool set = false;
  void Clear() { *this = VersionNumber(); }
};

class CFileVersionInfo {
 public:
  explicit CFileVersionInfo(const std::wstring& fileName);

  bool Load(const std::wstring& fileName);
  bool GetFileVersion(VersionNumber& out) const;
  bool GetProductVersion(VersionNumber& out) const;
  // 0 and 1: the fixed file and product versions as "%lu.%lu.%lu.%lu";
  // 2 to 14: "\Comments" ... "\ProductBuildNumber" of the string table.
  // Trailing white space is removed; `out` is empty on failure.
  bool GetString(int index, std::wstring& out) const;
  // The string table's sub-block ("\ProductName" ...) of the first
  // translation, trailing white space removed; `out` is empty on failure.
  bool GetStringValue(const std::wstring& subBlock, std::wstring& out) const;

 private:
  const VS_FIXEDFILEINFO* Fixed() const;

  std::unique_ptr<BYTE[]> m_block;
  std::wstring m_prefix;
  std::wstring m_language;
  std::wstring m_codePage;
  std::wstring m_fileName;
};

}  // namespace velmarisii
