#include "OSInfo.h"

#include <iostream>

#include "PlatformKind.h"
#include "ProcAddress.h"
#include "Registry.h"

OSInfo::OSType OSInfo::os_ = OSInfo::OS_UNKNOWN;
DWORD OSInfo::platformId_ = 0;
DWORD OSInfo::buildNumber_ = 0;
WORD OSInfo::servicePackMajor_ = 0;
WORD OSInfo::servicePackMinor_ = 0;
CStdStr<wchar_t> OSInfo::servicePack_;

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

OSInfo::OSInfo() {
  if (os_ == OS_UNKNOWN) Capture();
}

OSInfo::~OSInfo() = default;

OSVERSIONINFOW ReportedWindowsVersion() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) return OSVERSIONINFOW{};
  return info;
}

void OSInfo::Capture() {
  const OSVERSIONINFOW info = ReportedWindowsVersion();
  if (!info.dwOSVersionInfoSize) return;
  const bool is9x = info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
  platformId_ = info.dwPlatformId;
  servicePack_ = info.szCSDVersion;
  buildNumber_ = is9x ? LOWORD(info.dwBuildNumber) : info.dwBuildNumber;

  const DWORD major = info.dwMajorVersion, minor = info.dwMinorVersion;
  if (major == 3 && minor == 51) {
    os_ = OS_NT351;
  } else if (major == 4 && minor == 0) {
    if (is9x)
      os_ = servicePack_ == L" C" ? OS_WIN95_OSR2 : OS_WIN95;
    else
      os_ = OS_NT4;
  } else if (major == 4 && minor == 10) {
    os_ = servicePack_ == L" A" ? OS_WIN95_OSR2 : OS_WIN98;
  } else if (major == 4 && minor == 90) {
    os_ = OS_WINME;
  } else if (major == 5 && minor == 0) {
    os_ = OS_WIN2000;
  } else if (major == 5 && minor == 1) {
    os_ = OS_WINXP;
  } else if (major == 6 && minor == 0) {
    os_ = OS_VISTA;
  } else if (major == 6 && minor == 1) {
    os_ = OS_WIN7;
  }

  if (platformId_ == VER_PLATFORM_WIN32_NT) {
    OSVERSIONINFOEXW ex{};
    ex.dwOSVersionInfoSize = sizeof ex;
    if (GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&ex))) {
      servicePackMajor_ = ex.wServicePackMajor;
      servicePackMinor_ = ex.wServicePackMinor;
    }
  }
}

bool OSInfo::useVxdDriver() const { return os_ >= OS_WIN95 && os_ <= OS_WINME; }
bool OSInfo::useSysDriver() const { return !useVxdDriver(); }
bool OSInfo::distinguishesLeftRightModifiers() const { return useSysDriver(); }
bool OSInfo::isUSBSupported() const {
  return os_ > OS_NT4 || (platformId_ == VER_PLATFORM_WIN32_WINDOWS && os_ > OS_WIN95_OSR2);
}
bool OSInfo::is802_11bSupported() const { return os_ == OS_WINXP || os_ == OS_VISTA; }

// ---------------------------------------------------------------------------
CPlatforme::CPlatforme() {
  bool is9x = false;
  m_kind = keyinput::ProbePlatform(&m_osvi, &is9x);
  m_is9x = is9x ? 1 : 0;
}

CPlatforme::CPlatforme(const CPlatforme& other) = default;
CPlatforme& CPlatforme::operator=(const CPlatforme& other) = default;
CPlatforme::~CPlatforme() = default;

// ---------------------------------------------------------------------------
TvWindowsPermissionsUtils::TvWindowsPermissionsUtils() {
  if (OSInfo().platformId() == VER_PLATFORM_WIN32_WINDOWS) return;
  library_ = LoadLibraryW(L"advapi32.dll");
  loadError_ = library_ ? 0 : GetLastError();
  if (!library_) return;
  openThreadToken_ = BindExport<OpenThreadTokenFn>(library_, "OpenThreadToken");
  getTokenInformation_ = BindExport<GetTokenInformationFn>(library_, "GetTokenInformation");
  allocateAndInitializeSid_ =
      BindExport<AllocateAndInitializeSidFn>(library_, "AllocateAndInitializeSid");
  isValidSid_ = BindExport<IsValidSidFn>(library_, "IsValidSid");
  equalSid_ = BindExport<EqualSidFn>(library_, "EqualSid");
  freeSid_ = BindExport<FreeSidFn>(library_, "FreeSid");
}

TvWindowsPermissionsUtils::~TvWindowsPermissionsUtils() {
  if (library_) FreeLibrary(library_);
  library_ = nullptr;
  openThreadToken_ = nullptr;
  getTokenInformation_ = nullptr;
  allocateAndInitializeSid_ = nullptr;
  isValidSid_ = nullptr;
  equalSid_ = nullptr;
  freeSid_ = nullptr;
}

HRESULT TvWindowsPermissionsUtils::IsMemberOf(int group, int* result, bool verbose) {
  if (!result || IsBadWritePtr(result, sizeof(int))) return E_FAIL;
  *result = 0;
  try {
    return Walk(group, result, verbose);
  } catch (...) {
    return E_UNEXPECTED;
  }
}

HRESULT TvWindowsPermissionsUtils::Walk(int group, int* result, bool verbose) {
  const bool bound = openThreadToken_ && getTokenInformation_ && allocateAndInitializeSid_ && isValidSid_ &&
                     equalSid_ && freeSid_;
  if (!bound) {
    if (OSInfo().platformId() == VER_PLATFORM_WIN32_WINDOWS) {
      if (verbose) std::cout << "Is 9x, so returning TRUE for IsMemberOf()." << std::endl;
      *result = 1;
      return S_OK;
    }
    return E_FAIL;
  }

  HANDLE token = nullptr;
  if (!openThreadToken_(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
    const DWORD error = GetLastError();
    if (error != ERROR_NO_TOKEN) {
      if (verbose)
        std::cerr << "Error from ::OpenThreadToken(). Got token but had other error.  Errno: " << error
                  << std::endl;
      return E_FAIL;
    }
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
      if (verbose) std::cerr << "Error from ::OpenProcessToken().  Errno: " << GetLastError() << std::endl;
      return E_FAIL;
    }
  }

  DWORD size = 0;
  getTokenInformation_(token, TokenGroups, nullptr, 0, &size);
  auto* groups = static_cast<TOKEN_GROUPS*>(calloc(1, size ? size : 1));
  if (!groups) {
    if (verbose) std::cerr << "Error, cannot allocate memory." << std::endl;
    CloseHandle(token);
    return E_OUTOFMEMORY;
  }
  const BOOL read = getTokenInformation_(token, TokenGroups, groups, size, &size);
  const DWORD readError = GetLastError();
  CloseHandle(token);
  if (!read) {
    if (verbose) std::cerr << "Error from ::GetTokenInformation().  Errno: " << readError << std::endl;
    free(groups);
    return E_FAIL;
  }

  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr, powerUsers = nullptr;
  if (!allocateAndInitializeSid_(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                 &admins)) {
    if (verbose) std::cerr << "Failed to ::AllocateAndInitializeSid(). Errno: " << GetLastError() << std::endl;
    free(groups);
    return E_FAIL;
  }
  if (!allocateAndInitializeSid_(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_POWER_USERS, 0, 0, 0, 0, 0,
                                 0, &powerUsers)) {
    if (verbose) std::cerr << "Failed to ::AllocateAndInitializeSid().  Errno: " << GetLastError() << std::endl;
    freeSid_(admins);
    free(groups);
    return E_FAIL;
  }
  if (verbose) std::cout << "member of " << groups->GroupCount << " groups." << std::endl;

  bool isAdmin = false, isPowerUser = false;
  for (DWORD i = 0; i < groups->GroupCount; ++i) {
    PSID sid = groups->Groups[i].Sid;
    if (!isValidSid_(sid)) {
      if (verbose) std::cerr << "ERROR!  invalid Sid.  Errno: " << GetLastError() << std::endl;
      break;
    }
    if (equalSid_(sid, admins)) isAdmin = true;
    if (equalSid_(sid, powerUsers)) isPowerUser = true;
  }
  freeSid_(admins);
  freeSid_(powerUsers);
  free(groups);

  if (verbose) {
    std::cout << "is a member of Administrators group:\t" << (isAdmin ? 1 : 0) << std::endl;
    std::cout << "is a member of Power Users group:\t\t" << (isPowerUser ? 1 : 0) << std::endl;
  }
  switch (group) {
    case Administrators: *result = isAdmin ? 1 : 0; break;
    case PowerUsers: *result = isPowerUser ? 1 : 0; break;
    case AdministratorsOrPowerUsers: *result = (isAdmin || isPowerUser) ? 1 : 0; break;
    default: *result = 0;
  }
  return S_OK;
}

int TvWindowsPermissionsUtils::IsAdministrator() {
  TvWindowsPermissionsUtils utils;
  int result = 0;
  return SUCCEEDED(utils.IsMemberOf(Administrators, &result, true)) ? result : 0;
}

int TvWindowsPermissionsUtils::IsAdministratorOrPowerUser() {
  TvWindowsPermissionsUtils utils;
  int result = 0;
  return SUCCEEDED(utils.IsMemberOf(AdministratorsOrPowerUsers, &result, true)) ? result : 0;
}

// ---------------------------------------------------------------------------
CStdStr<wchar_t> VelmarisInstallDate() {
  CStdStr<wchar_t> date, guid;
  const bool readOnly = true;
  CRegistry setup(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tarvello\\Velmaris\\CurrentVersion\\Setup", readOnly);
  if (setup.ReadStringValue(L"ProductGUID", guid) != 0) return date;
  CStdStr<wchar_t> path = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  path += guid;
  CRegistry uninstall(HKEY_LOCAL_MACHINE, path, readOnly);
  uninstall.ReadStringValue(L"InstallDate", date);
  return date;
}
