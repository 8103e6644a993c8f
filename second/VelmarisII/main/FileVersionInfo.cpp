#include "FileVersionInfo.h"

#include <cwchar>
#include <cwctype>

namespace velmarisii {

namespace {

const wchar_t* const kStringNames[] = {
    L"\\Comments",      L"\\CompanyName",      L"\\FileDescription", L"\\FileVersion",  L"\\InternalName",
    L"\\LegalCopyright", L"\\LegalTrademarks", L"\\OriginalFilename", L"\\PrivateBuild", L"\\ProductName",
    L"\\ProductVersion", L"\\SpecialBuild",    L"\\ProductBuildNumber",
};

VersionNumber Split(DWORD high, DWORD low) {
  VersionNumber v;
  v.major = HIWORD(high);
  v.minor = LOWORD(high);
  v.build = HIWORD(low);
  v.revision = LOWORD(low);
  v.set = true;
  return v;
}

std::wstring Format(const VersionNumber& v) {
  wchar_t text[64];
  swprintf(text, 64, L"%lu.%lu.%lu.%lu", static_cast<unsigned long>(v.major), static_cast<unsigned long>(v.minor),
           static_cast<unsigned long>(v.build), static_cast<unsigned long>(v.revision));
  return text;
}

}  // namespace

CFileVersionInfo::CFileVersionInfo(const std::wstring& fileName) { Load(fileName); }

bool CFileVersionInfo::Load(const std::wstring& fileName) {
  m_fileName = fileName;
  m_block.reset();
  const DWORD size = GetFileVersionInfoSizeW(fileName.c_str(), nullptr);
  if (size == 0) return false;
  m_block = std::make_unique<BYTE[]>(size);
  if (!GetFileVersionInfoW(fileName.c_str(), 0, size, m_block.get())) {
    m_block.reset();
    return false;
  }
  void* translation = nullptr;
  UINT length = 0;
  m_language = L"0409";
  m_codePage = L"04E4";
  // Only a resource with exactly one translation names its own.
  if (VerQueryValueW(m_block.get(), L"\\VarFileInfo\\Translation", &translation, &length) && length == 4) {
    const WORD* words = static_cast<const WORD*>(translation);
    wchar_t text[8];
    swprintf(text, 8, L"%.4x", words[0]);
    m_language = text;
    swprintf(text, 8, L"%.4x", words[1]);
    m_codePage = text;
  }
  m_prefix = L"\\StringFileInfo\\" + m_language + m_codePage;
  return true;
}

const VS_FIXEDFILEINFO* CFileVersionInfo::Fixed() const {
  if (!m_block) return nullptr;
  void* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(m_block.get(), L"\\", &fixed, &length) || length < sizeof(VS_FIXEDFILEINFO)) return nullptr;
  return static_cast<const VS_FIXEDFILEINFO*>(fixed);
}

bool CFileVersionInfo::GetFileVersion(VersionNumber& out) const {
  const VS_FIXEDFILEINFO* fixed = Fixed();
  if (!fixed) return false;
  out = Split(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  return true;
}

bool CFileVersionInfo::GetProductVersion(VersionNumber& out) const {
  const VS_FIXEDFILEINFO* fixed = Fixed();
  if (!fixed) return false;
  out = Split(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  return true;
}

bool CFileVersionInfo::GetString(int index, std::wstring& out) const {
  out.clear();
  if (!m_block || index < 0 || index > 14) return false;
  if (index > 1) return GetStringValue(kStringNames[index - 2], out);
  VersionNumber v;
  if (!(index == 0 ? GetFileVersion(v) : GetProductVersion(v))) return false;
  out = Format(v);
  return true;
}

bool CFileVersionInfo::GetStringValue(const std::wstring& subBlock, std::wstring& out) const {
  out.clear();
  if (!m_block) return false;
  void* value = nullptr;
  UINT length = 0;
  const std::wstring name = m_prefix + subBlock;
  if (!VerQueryValueW(m_block.get(), name.c_str(), &value, &length) || !value) return false;
  const wchar_t* chars = static_cast<const wchar_t*>(value);
  out.assign(chars, wcsnlen(chars, length));
  while (!out.empty() && iswspace(out.back())) out.pop_back();
  return true;
}

}  // namespace velmarisii
