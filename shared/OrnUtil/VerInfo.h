// Version numbers, the version resource of a program file, and the query
// that the event manager appends to its support web addresses.
#pragma once

#include <windows.h>

#include "ActionInterfaces.h"
#include "OrnUtilApi.h"
#include "StdStr.h"

// Seen from this version.
enum VERNUM_COMPARISON {
  VERNUM_OLDER = 0,
  VERNUM_EQUAL = 1,
  VERNUM_NEWER_BUILD = 2,
  VERNUM_NEWER_FIX = 3,
  VERNUM_NEWER_MINOR = 4,
  VERNUM_NEWER_MAJOR = 5,
};

// major.minor.fix.build; valid once some part has been set.
class ORNUTIL_API CVerNum {
 public:
  CVerNum() = default;
  CVerNum(WORD major, WORD minor, WORD fix, WORD build);
  explicit CVerNum(const wchar_t* text);

  void SetMajor(WORD value) { major_ = value; valid_ = TRUE; }
  void SetMinor(WORD value) { minor_ = value; valid_ = TRUE; }
  void SetFix(WORD value) { fix_ = value; valid_ = TRUE; }
  void SetBuild(WORD value) { build_ = value; valid_ = TRUE; }
  WORD GetMajor() const { return major_; }
  WORD GetMinor() const { return minor_; }
  WORD GetFix() const { return fix_; }
  WORD GetBuild() const { return build_; }
  BOOL IsValid() const { return valid_; }

  // Dotted text; a run of points is one separator, each piece is read up to
  // its first non-digit.
  void Set(const wchar_t* text);
  VERNUM_COMPARISON Compare(const CVerNum& other) const;

 private:
  WORD major_ = 0;
  WORD minor_ = 0;
  WORD fix_ = 0;
  WORD build_ = 0;
  BOOL valid_ = FALSE;
};

enum VERFIELD {
  VERFIELD_FILE_VERSION_NUMBER = 0,
  VERFIELD_PRODUCT_VERSION_NUMBER,
  VERFIELD_COMMENTS,
  VERFIELD_COMPANY_NAME,
  VERFIELD_FILE_DESCRIPTION,
  VERFIELD_FILE_VERSION,
  VERFIELD_INTERNAL_NAME,
  VERFIELD_LEGAL_COPYRIGHT,
  VERFIELD_LEGAL_TRADEMARKS,
  VERFIELD_ORIGINAL_FILENAME,
  VERFIELD_PRIVATE_BUILD,
  VERFIELD_PRODUCT_NAME,
  VERFIELD_PRODUCT_VERSION,
  VERFIELD_SPECIAL_BUILD,
  VERFIELD_PRODUCT_BUILD_NUMBER,
};

// The version resource of one file. A copy holds a copy of the resource, so
// that each object frees only its own block.
class ORNUTIL_API CVerInfo {
 public:
  CVerInfo() = default;
  explicit CVerInfo(const wchar_t* file);
  CVerInfo(const CVerInfo& other);
  CVerInfo& operator=(const CVerInfo& other);
  ~CVerInfo();

  BOOL Init(const wchar_t* file);

  BOOL GetFileVersionNum(CVerNum& version) const;
  BOOL GetProductVersionNum(CVerNum& version) const;
  BOOL GetFileVersionNum(CStdStr<wchar_t>& text) const;
  BOOL GetProductVersionNum(CStdStr<wchar_t>& text) const;
  BOOL GetStringValue(const wchar_t* key, CStdStr<wchar_t>& text) const;
  BOOL GetField(VERFIELD field, CStdStr<wchar_t>& text) const;
  static BOOL GetFieldName(VERFIELD field, CStdStr<wchar_t>& text);

  CStdStr<wchar_t> GetFileName() const { return fileName_; }
  CStdStr<wchar_t> GetLanguageCode() const { return languageCode_; }
  CStdStr<wchar_t> GetKbdCodePage() const { return codePage_; }

 private:
  const VS_FIXEDFILEINFO* Fixed() const;
  void Free();

  BYTE* block_ = nullptr;
  DWORD blockSize_ = 0;
  CStdStr<wchar_t> stringBlock_;
  CStdStr<wchar_t> languageCode_;
  CStdStr<wchar_t> codePage_;
  CStdStr<wchar_t> fileName_;
};

// The query string for a support address: locale, versions, port, button
// and installation time.
class ORNUTIL_API CSWandDeviceInfo {
 public:
  CSWandDeviceInfo() = default;
  virtual ~CSWandDeviceInfo();

  // "?L=...&V=...&D=...&P=...&B=...&T=..." for an http or https address on
  // one of the support hosts (or a sub-domain of one); empty otherwise.
  CStdStr<wchar_t> search(const CStdStr<wchar_t>& url) const;

  static const CStdStr<wchar_t> s_LOCALE;
  static const CStdStr<wchar_t> s_BUTTON;
  // Deployment settings: the support hosts whose addresses get the query.
  static const CStdStr<wchar_t> s_strKeytideURL1;  // redirect host of the keyboard software's support
  static const CStdStr<wchar_t> s_strKeytideURL2;  // the keyboard software's site
  static const CStdStr<wchar_t> s_strKeytideURL3;
  static const CStdStr<wchar_t> s_strTarvURL;      // the main web site

 private:
  virtual bool GetLocalEnterByUser(CStdStr<wchar_t>* out) const;
  virtual bool GetLocale(CStdStr<wchar_t>* out) const;
  virtual bool GetDeviceVersion(CStdStr<wchar_t>* out) const;
  virtual bool GetSWVersion(CStdStr<wchar_t>* out) const;
  virtual bool GetSWVersionDevicePrefix(CStdStr<wchar_t>* out) const;
  virtual bool GetPort(CStdStr<wchar_t>* out) const;
  virtual bool GetButtonNr(CStdStr<wchar_t>* out) const;
  virtual bool GetInstallTime(CStdStr<wchar_t>* out) const;

  static CStdStr<wchar_t> extractExistingParameter(const CStdStr<wchar_t>& url, const CStdStr<wchar_t>& name);
};

// The query for a trigger's device; the trigger may be null.
class ORNUTIL_API SWAndDeviceInfoImpl : public CSWandDeviceInfo {
 public:
  explicit SWAndDeviceInfoImpl(orn::ITrigger* trigger) : trigger_(trigger) {}

 private:
  bool GetDeviceVersion(CStdStr<wchar_t>* out) const override;
  bool GetSWVersionDevicePrefix(CStdStr<wchar_t>* out) const override;
  bool GetPort(CStdStr<wchar_t>* out) const override;

  orn::ITrigger* trigger_;
};
