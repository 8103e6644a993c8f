#include "VerInfo.h"

#include <cstring>
#include <new>

#include "DeviceInterfaces.h"
#include "Registry.h"

using Str = CStdStr<wchar_t>;

// ---------------------------------------------------------------------------
CVerNum::CVerNum(WORD major, WORD minor, WORD fix, WORD build)
    : major_(major), minor_(minor), fix_(fix), build_(build), valid_(TRUE) {}

CVerNum::CVerNum(const wchar_t* text) { Set(text); }

void CVerNum::Set(const wchar_t* text) {
  major_ = minor_ = fix_ = build_ = 0;
  valid_ = FALSE;
  if (!text) return;
  WORD* parts[] = {&major_, &minor_, &fix_, &build_};
  size_t count = 0;
  const wchar_t* p = text;
  while (count < 4) {
    while (*p == L'.') ++p;
    if (!*p) break;
    unsigned value = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p) value = value * 10 + static_cast<unsigned>(*p - L'0');
    *parts[count++] = static_cast<WORD>(value);
    valid_ = TRUE;
    while (*p && *p != L'.') ++p;
  }
}

VERNUM_COMPARISON CVerNum::Compare(const CVerNum& other) const {
  const struct {
    WORD mine, theirs;
    VERNUM_COMPARISON newer;
  } parts[] = {{major_, other.major_, VERNUM_NEWER_MAJOR},
               {minor_, other.minor_, VERNUM_NEWER_MINOR},
               {fix_, other.fix_, VERNUM_NEWER_FIX},
               {build_, other.build_, VERNUM_NEWER_BUILD}};
  for (const auto& part : parts) {
    if (part.mine < part.theirs) return VERNUM_OLDER;
    if (part.mine > part.theirs) return part.newer;
  }
  return VERNUM_EQUAL;
}

// ---------------------------------------------------------------------------
namespace {

struct FieldEntry {
  const wchar_t* name;
  const wchar_t* key;
};

const FieldEntry kFields[] = {
    {L"File Version Number", nullptr},
    {L"Product Version Number", nullptr},
    {L"Comments", L"\\Comments"},
    {L"Company Name", L"\\CompanyName"},
    {L"File Description", L"\\FileDescription"},
    {L"File Version", L"\\FileVersion"},
    {L"Internal Name", L"\\InternalName"},
    {L"Legal Copyright", L"\\LegalCopyright"},
    {L"Legal Trademarks", L"\\LegalTrademarks"},
    {L"Original Filename", L"\\OriginalFilename"},
    {L"Private Build", L"\\PrivateBuild"},
    {L"Product Name", L"\\ProductName"},
    {L"Product Version", L"\\ProductVersion"},
    {L"Special Build", L"\\SpecialBuild"},
    {L"ProductBuildNumber", L"\\ProductBuildNumber"},
};
constexpr int kFieldCount = sizeof(kFields) / sizeof(kFields[0]);

CVerNum FromWords(DWORD high, DWORD low) {
  return CVerNum(HIWORD(high), LOWORD(high), HIWORD(low), LOWORD(low));
}

BOOL AsText(BOOL ok, const CVerNum& version, Str& text) {
  if (!ok) return FALSE;
  text.Format(L"%lu.%lu.%lu.%lu", static_cast<unsigned long>(version.GetMajor()),
              static_cast<unsigned long>(version.GetMinor()), static_cast<unsigned long>(version.GetFix()),
              static_cast<unsigned long>(version.GetBuild()));
  text.TrimRight();
  return TRUE;
}

}  // namespace

CVerInfo::CVerInfo(const wchar_t* file) { Init(file); }

CVerInfo::CVerInfo(const CVerInfo& other)
    : stringBlock_(other.stringBlock_),
      languageCode_(other.languageCode_),
      codePage_(other.codePage_),
      fileName_(other.fileName_) {
  if (other.block_) {
    block_ = new BYTE[other.blockSize_];
    memcpy(block_, other.block_, other.blockSize_);
    blockSize_ = other.blockSize_;
  }
}

CVerInfo& CVerInfo::operator=(const CVerInfo& other) {
  if (this == &other) return *this;
  BYTE* copy = nullptr;
  if (other.block_) {
    copy = new BYTE[other.blockSize_];
    memcpy(copy, other.block_, other.blockSize_);
  }
  Free();
  block_ = copy;
  blockSize_ = copy ? other.blockSize_ : 0;
  stringBlock_ = other.stringBlock_;
  languageCode_ = other.languageCode_;
  codePage_ = other.codePage_;
  fileName_ = other.fileName_;
  return *this;
}

CVerInfo::~CVerInfo() { Free(); }

void CVerInfo::Free() {
  delete[] block_;
  block_ = nullptr;
  blockSize_ = 0;
}

BOOL CVerInfo::Init(const wchar_t* file) {
  Free();
  stringBlock_.Empty();
  languageCode_.Empty();
  codePage_.Empty();
  fileName_ = file;
  if (!file) return FALSE;
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(file, &handle);
  if (size == 0) return FALSE;
  block_ = new BYTE[size];
  blockSize_ = size;
  if (!GetFileVersionInfoW(file, 0, size, block_)) {
    Free();
    return FALSE;
  }
  void* translation = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block_, L"\\VarFileInfo\\Translation", &translation, &length) && translation && length == 4) {
    const WORD* words = static_cast<const WORD*>(translation);
    languageCode_.Format(L"%.4x", words[0]);
    codePage_.Format(L"%.4x", words[1]);
  } else {
    languageCode_ = L"0409";
    codePage_ = L"04E4";
  }
  stringBlock_ = Str(L"\\StringFileInfo\\") + languageCode_ + codePage_;
  return TRUE;
}

const VS_FIXEDFILEINFO* CVerInfo::Fixed() const {
  if (!block_) return nullptr;
  void* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block_, L"\\", &fixed, &length) || !fixed || length < sizeof(VS_FIXEDFILEINFO))
    return nullptr;
  return static_cast<const VS_FIXEDFILEINFO*>(fixed);
}

BOOL CVerInfo::GetFileVersionNum(CVerNum& version) const {
  const VS_FIXEDFILEINFO* fixed = Fixed();
  if (!fixed) return FALSE;
  version = FromWords(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
  return TRUE;
}

BOOL CVerInfo::GetProductVersionNum(CVerNum& version) const {
  const VS_FIXEDFILEINFO* fixed = Fixed();
  if (!fixed) return FALSE;
  version = FromWords(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
  return TRUE;
}

BOOL CVerInfo::GetFileVersionNum(Str& text) const {
  text.Empty();
  CVerNum version;
  return AsText(GetFileVersionNum(version), version, text);
}

BOOL CVerInfo::GetProductVersionNum(Str& text) const {
  text.Empty();
  CVerNum version;
  return AsText(GetProductVersionNum(version), version, text);
}

BOOL CVerInfo::GetStringValue(const wchar_t* key, Str& text) const {
  if (!block_) return FALSE;
  text.Empty();
  const Str path = stringBlock_ + key;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block_, path.c_str(), &value, &length) || !value) return FALSE;
  // The length counts characters; the stored text may or may not hold its
  // terminator within it.
  const wchar_t* chars = static_cast<const wchar_t*>(value);
  size_t n = 0;
  while (n < length && chars[n]) ++n;
  text.assign(chars, n);
  text.TrimRight();
  return TRUE;
}

BOOL CVerInfo::GetField(VERFIELD field, Str& text) const {
  text.Empty();
  if (!block_ || field < 0 || field >= kFieldCount) return FALSE;
  if (field == VERFIELD_FILE_VERSION_NUMBER) return GetFileVersionNum(text);
  if (field == VERFIELD_PRODUCT_VERSION_NUMBER) return GetProductVersionNum(text);
  return GetStringValue(kFields[field].key, text);
}

BOOL CVerInfo::GetFieldName(VERFIELD field, Str& text) {
  text.Empty();
  if (field < 0 || field >= kFieldCount) return FALSE;
  text = kFields[field].name;
  return TRUE;
}

// ---------------------------------------------------------------------------
const Str CSWandDeviceInfo::s_LOCALE = L"L=";
const Str CSWandDeviceInfo::s_BUTTON = L"B=";
const Str CSWandDeviceInfo::s_strKeytideURL1 = L"support-redirect.keytide.example.com";
const Str CSWandDeviceInfo::s_strKeytideURL2 = L"keytide.example.com";
const Str CSWandDeviceInfo::s_strKeytideURL3 = L"keytide.example.net";
const Str CSWandDeviceInfo::s_strTarvURL = L"tarvello.example.com";

namespace {

// The host of an http or https address, lower case: from the scheme's "//"
// up to the next "/", ":", "?" or "#". Empty for any other address.
Str AddressHost(const Str& url) {
  const Str lower = Str(url).ToLower();
  size_t start;
  if (lower.compare(0, 7, L"http://") == 0)
    start = 7;
  else if (lower.compare(0, 8, L"https://") == 0)
    start = 8;
  else
    return Str();
  const size_t end = lower.find_first_of(L"/:?#", start);
  return Str(lower.substr(start, end == Str::npos ? Str::npos : end - start));
}

bool IsHostOrSubdomain(const Str& host, const Str& supportHost) {
  const Str wanted = Str(supportHost).ToLower();
  if (host == wanted) return true;
  const Str tail = L"." + wanted;
  return host.size() > tail.size() && host.compare(host.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

CSWandDeviceInfo::~CSWandDeviceInfo() = default;

Str CSWandDeviceInfo::search(const Str& url) const {
  const Str host = AddressHost(url);
  if (host.IsEmpty()) return Str();
  bool known = false;
  for (const Str* supportHost : {&s_strKeytideURL1, &s_strKeytideURL2, &s_strKeytideURL3, &s_strTarvURL})
    known = known || IsHostOrSubdomain(host, *supportHost);
  if (!known) return Str();

  Str query = L"?";
  auto add = [&query](const wchar_t* name, const Str& value) {
    if (query.size() > 1) query += L"&";
    query += name;
    query += value;
  };
  Str value = extractExistingParameter(url, s_LOCALE);
  if (!value.IsEmpty() || GetLocalEnterByUser(&value)) add(s_LOCALE, value);
  Str version;
  if (GetSWVersion(&version)) {
    Str prefix;
    add(L"V=", GetSWVersionDevicePrefix(&prefix) ? prefix + L"." + version : version);
  }
  if (GetDeviceVersion(&(value = Str()))) add(L"D=", value);
  if (GetPort(&(value = Str()))) add(L"P=", value);
  value = extractExistingParameter(url, s_BUTTON);
  if (!value.IsEmpty() || GetButtonNr(&value)) add(s_BUTTON, value);
  if (GetInstallTime(&(value = Str()))) add(L"T=", value);
  return query;
}

Str CSWandDeviceInfo::extractExistingParameter(const Str& url, const Str& name) {
  const int at = url.Find(name.c_str());
  if (at < 0) return Str();
  const size_t first = static_cast<size_t>(at) + name.size();
  const size_t end = url.find(L'&', first);
  return Str(url.substr(first, end == Str::npos ? Str::npos : end - first));
}

bool CSWandDeviceInfo::GetLocalEnterByUser(Str* out) const {
  CRegistry key;
  if (key.OpenKey(HKEY_LOCAL_MACHINE, L"Software\\tarvello\\", true) == ERROR_SUCCESS) {
    wchar_t buffer[10] = {};  // 20 bytes: a longer value is not taken
    DWORD type = 0, size = sizeof(buffer);
    if (key.QueryValueEx(L"Locale", &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
      size_t n = 0;
      while (n < size / sizeof(wchar_t) && buffer[n]) ++n;
      if (n > 0) {
        out->assign(buffer, n);
        return true;
      }
    }
  }
  return GetLocale(out);
}

bool CSWandDeviceInfo::GetLocale(Str* out) const {
  const LANGID language = GetUserDefaultLangID();
  if (language == 0) return false;
  out->Format(L"%u", static_cast<unsigned>(language));
  return true;
}

bool CSWandDeviceInfo::GetDeviceVersion(Str* out) const {
  *out = L"K.0.0.7";
  return true;
}

bool CSWandDeviceInfo::GetSWVersion(Str* out) const {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  CVerNum version;
  if (!CVerInfo(path).GetProductVersionNum(version)) return false;
  out->Format(L"%u.%2.2u.%u", static_cast<unsigned>(version.GetMajor()), static_cast<unsigned>(version.GetMinor()),
              0u);
  return true;
}

bool CSWandDeviceInfo::GetSWVersionDevicePrefix(Str*) const { return false; }

bool CSWandDeviceInfo::GetPort(Str* out) const {
  *out = L"IEEE1394";
  return true;
}

bool CSWandDeviceInfo::GetButtonNr(Str* out) const {
  *out = L"-1";
  return true;
}

bool CSWandDeviceInfo::GetInstallTime(Str* out) const {
  CRegistry key(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Velmaris\\CurrentVersion\\Setup", true);
  if (!key.IsValid() || key.ReadStringValue(L"InstallationTime", *out) != 0) *out = L"0";
  return true;
}

// ---------------------------------------------------------------------------
bool SWAndDeviceInfoImpl::GetDeviceVersion(Str* out) const {
  orn::IDevice* device = trigger_ ? trigger_->GetDevice() : nullptr;
  if (!device) {
    // A trigger without a device reads like no trigger at all.
    *out = L"K.0_0";
    return true;
  }
  const LONG deviceClass = device->GetDeviceClass();
  out->Format(L"%ls%ld",
              deviceClass == orn::kPointingDevice   ? L"M."
              : deviceClass == orn::kKeyboardDevice ? L"K."
                                                    : L"",
              static_cast<long>(device->GetModelId()));
  return true;
}

bool SWAndDeviceInfoImpl::GetSWVersionDevicePrefix(Str* out) const {
  *out = L"D";
  return true;
}

bool SWAndDeviceInfoImpl::GetPort(Str* out) const {
  *out = L"1";
  return true;
}
