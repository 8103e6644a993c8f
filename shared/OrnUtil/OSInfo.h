// What Windows runs: the system type and version facts (kept in statics that
// other modules read directly), the key injectors' platform kind, group
// membership of the user, and the product's install date.
#pragma once

#include <windows.h>

#include "OrnUtilApi.h"
#include "StdStr.h"

class ORNUTIL_API OSInfo {
 public:
  enum OSType {
    OS_UNKNOWN = 0,
    OS_WIN95 = 1,
    OS_WIN95_OSR2 = 2,
    OS_WIN98 = 3,
    OS_WIN98_SE = 4,  // never produced by the classification
    OS_WINME = 5,
    OS_NT351 = 6,
    OS_NT4 = 7,
    OS_WIN2000 = 8,
    OS_WINXP = 9,
    OS_VISTA = 10,
    OS_WIN7 = 11,
  };

  // Captures the system information while the type is still unknown.
  OSInfo();
  virtual ~OSInfo();

  OSType version() const { return os_; }
  DWORD buildNumber() const { return buildNumber_; }
  DWORD platformId() const { return platformId_; }
  WORD servicePackMajor() const { return servicePackMajor_; }
  WORD servicePackMinor() const { return servicePackMinor_; }
  CStdStr<wchar_t> servicePack() const { return servicePack_; }

  bool useVxdDriver() const;
  bool useSysDriver() const;
  bool distinguishesLeftRightModifiers() const;
  bool isUSBSupported() const;
  bool is802_11bSupported() const;
  bool IsUnderlying64Bit() const { return true; }
  bool isBluetoothSupported() const { return false; }

  static OSType os_;
  static DWORD platformId_;
  static DWORD buildNumber_;
  static WORD servicePackMajor_;
  static WORD servicePackMinor_;
  static CStdStr<wchar_t> servicePack_;

 private:
  static void Capture();
};

class ORNUTIL_API CPlatforme {
 public:
  CPlatforme();
  CPlatforme(const CPlatforme& other);
  CPlatforme& operator=(const CPlatforme& other);
  virtual ~CPlatforme();
  void Init() {}

  const OSVERSIONINFOW& Record() const { return m_osvi; }
  bool Is9x() const { return m_is9x != 0; }
  // 0 9x 4.0, 1 9x 4.10, 2 9x 4.90, 3 NT 3, 4 NT 4, 5 NT 5.0, 6 NT 5.1;
  // 7 for every later version (they all have SendInput).
  int Kind() const { return m_kind; }

 private:
  OSVERSIONINFOW m_osvi;
  BYTE m_is9x;
  int m_kind;
};

class ORNUTIL_API TvWindowsPermissionsUtils {
 public:
  enum enumQueryGroup { Administrators = 0, PowerUsers = 1, AdministratorsOrPowerUsers = 2 };

  TvWindowsPermissionsUtils();
  ~TvWindowsPermissionsUtils();
  TvWindowsPermissionsUtils(const TvWindowsPermissionsUtils&) = delete;
  TvWindowsPermissionsUtils& operator=(const TvWindowsPermissionsUtils&) = delete;

  // *result receives 1 or 0; S_OK, E_FAIL, E_OUTOFMEMORY or E_UNEXPECTED.
  HRESULT IsMemberOf(int group, int* result, bool verbose);
  static int IsAdministrator();
  static int IsAdministratorOrPowerUser();

 private:
  using OpenThreadTokenFn = BOOL(WINAPI*)(HANDLE, DWORD, BOOL, PHANDLE);
  using GetTokenInformationFn = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
  using AllocateAndInitializeSidFn = BOOL(WINAPI*)(PSID_IDENTIFIER_AUTHORITY, BYTE, DWORD, DWORD, DWORD, DWORD,
                                                   DWORD, DWORD, DWORD, DWORD, PSID*);
  using IsValidSidFn = BOOL(WINAPI*)(PSID);
  using EqualSidFn = BOOL(WINAPI*)(PSID, PSID);
  using FreeSidFn = PVOID(WINAPI*)(PSID);

  HRESULT Walk(int group, int* result, bool verbose);

  OpenThreadTokenFn openThreadToken_ = nullptr;
  GetTokenInformationFn getTokenInformation_ = nullptr;
  AllocateAndInitializeSidFn allocateAndInitializeSid_ = nullptr;
  IsValidSidFn isValidSid_ = nullptr;
  EqualSidFn equalSid_ = nullptr;
  FreeSidFn freeSid_ = nullptr;
  HMODULE library_ = nullptr;
  DWORD loadError_ = 0;
};

// What GetVersionExW answers (platform and version as the system reports
// them to this program); all zero when it fails.
ORNUTIL_API OSVERSIONINFOW ReportedWindowsVersion();

// The install date the installer recorded, or empty.
ORNUTIL_API CStdStr<wchar_t> VelmarisInstallDate();
