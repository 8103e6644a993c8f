// Driver type and F-Lock state in the registry, the system cursor settings,
// and the data folders. The two values are per-user settings; the
// machine-wide key only supplies a value for users who have none yet. The
// folders are machine-wide, below the common application-data folder, so
// that every user's session finds the same files.
#include "DrvSettings.h"

#include <shlobj.h>

#include <atomic>
#include <cstdarg>
#include <iterator>
#include <cstdio>
#include <cstring>

#include "DbgTrace.h"
#include "QdDevice.h"

namespace {

// The roots in the order they are searched.
const HKEY kSearchRoots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};

// Closes a registry key at the end of a scope.
class RegKey {
 public:
  RegKey() = default;
  ~RegKey() {
    if (key_) RegCloseKey(key_);
  }
  // Copying is barred because two owners would close the same handle twice.
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  // For the handle argument of an open or create call. Use it once per object: a second open would
  // overwrite the first handle without closing it.
  HKEY* Out() { return &key_; }
  HKEY Get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Opens (creating when missing) the current user's key with full access.
LONG CreateUserKey(RegKey& key) {
  // The registry functions return their error code directly, so callers must test this result and
  // not GetLastError.
  return RegCreateKeyExA(HKEY_CURRENT_USER, ZEPH_REGISTRY_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_ALL_ACCESS, nullptr, key.Out(), nullptr);
}

// The machine's common application-data folder, created by the system when
// missing. On failure the reason is left in the thread's last error.
BOOL GetCommonAppDataFolder(char (&sFolder)[MAX_PATH]) {
  // Emptied first, so that the buffer is a valid string even when the call fails.
  sFolder[0] = '\0';
  return SHGetSpecialFolderPathA(nullptr, sFolder, CSIDL_COMMON_APPDATA, TRUE);
}

// Formats into a caller's buffer; a text that does not fit leaves the buffer
// empty rather than cut, since a cut path names some other place.
__attribute__((format(printf, 3, 4))) BOOL FormatPath(char* sOut, ULONG ulOutSize, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // vsnprintf returns the length the full text needs, without the terminator. For a buffer of 8, a
  // result of 7 fits and a result of 8 does not.
  const int length = vsnprintf(sOut, ulOutSize, format, args);
  va_end(args);
  if (length < 0 || static_cast<ULONG>(length) >= ulOutSize) {
    // Needs a buffer of at least one character, which the callers check before they get here.
    sOut[0] = '\0';
    return FALSE;
  }
  return TRUE;
}

// Shared body of the devices and cache folder look-ups; traces under the
// caller's name.
BOOL GetDataFolder(const char* caller, const char* sSubFolder, char* sFolder, ULONG ulFolderSize, BOOL bCreate,
                   SECURITY_ATTRIBUTES* pSecurity) {
  // Checked before anything else because the failure paths below write to the first character.
  if (!sFolder || ulFolderSize == 0) {
    DbgAssertFailed(caller, __FILE__, __LINE__, "sFolder && ulFolderSize != 0");
    return FALSE;
  }
  char sRoot[MAX_PATH];
  if (!GetCommonAppDataFolder(sRoot)) {
    // Taken before the trace calls, which may change the thread's last error.
    const DWORD dwReason = GetLastError();
    (void)(DbgSetFunctionName(caller) &&
           DbgPrint(DBG_MASK_SUPPORT, "SHGetSpecialFolderPath failed. Reason:%d", static_cast<int>(dwReason)));
    sFolder[0] = '\0';
    return FALSE;
  }
  if (!FormatPath(sFolder, ulFolderSize, "%s%s", sRoot, sSubFolder)) {
    DbgAssertFailed(caller, __FILE__, __LINE__, "folder path fits the buffer");
    return FALSE;
  }
  // Creation needs both the flag and a security descriptor; otherwise the path is only returned.
  // When creation fails the result is FALSE, but the buffer still holds the path.
  if (bCreate && pSecurity) return WndCreateDirectory(sFolder, pSecurity);
  return TRUE;
}

// One level of a folder path: created, or already there as a folder.
BOOL CreateFolderLevel(const char* sLevel, SECURITY_ATTRIBUTES* pSecurity) {
  // Creating first and looking afterwards leaves no gap between a check and the creation, so
  // another process that makes the same folder meanwhile does no harm.
  if (CreateDirectoryA(sLevel, pSecurity)) return TRUE;
  // Kept for the trace, since the attribute query below can replace it.
  const DWORD dwLastError = GetLastError();
  // "Already exists" is also the answer for a file of that name, and drive
  // roots answer "access denied": look at what is there instead.
  const DWORD dwAttributes = GetFileAttributesA(sLevel);
  if (dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) return TRUE;
  (void)(DbgSetFunctionName("WndCreateDirectory") &&
         DbgPrint(DBG_MASK_SUPPORT, "WndCreateDirectory - CreateDirectory '%s' Failed (GetLastError:%d).\n", sLevel,
                  static_cast<int>(dwLastError)));
  return FALSE;
}

// The device's persistent name, terminated even when the record's is not.
void CopyPersistentName(const tDevice* pDevice, char (&sName)[sizeof(tDevice::sPersitentName) + 1]) {
  // The search stops at the end of the field, and the destination is one character larger, so a
  // name that fills the whole field is copied in full.
  const size_t length = strnlen(pDevice->sPersitentName, sizeof pDevice->sPersitentName);
  memcpy(sName, pDevice->sPersitentName, length);
  sName[length] = '\0';
}

// One attempt at the battery log; the trace and pbNewFile follow the system's
// answer.
HANDLE OpenBatteryLog(const char* sFilePath, SECURITY_ATTRIBUTES* pSecurity, BOOL* pbNewFile) {
  // The security descriptor selects the mode: with one, the log is opened for writing and made
  // when missing; without one, an existing log is opened for reading. Sharing allows readers only,
  // so a second writer is turned away.
  HANDLE hFile;
  if (pSecurity)
    hFile = CreateFileA(sFilePath, GENERIC_WRITE, FILE_SHARE_READ, pSecurity, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
  else
    hFile = CreateFileA(sFilePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
  // Must directly follow the open: the trace calls could overwrite it, and the new-file answer
  // below depends on it.
  const DWORD dwLastError = GetLastError();
  (void)(DbgSetFunctionName("WndOpenBatteryLogFile") &&
         DbgPrint(DBG_MASK_BATTERY, "WndOpenBatteryLogFile - hFile:%08X (GetLastError:%d).\n",
                  static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(hFile)), static_cast<int>(dwLastError)));
  // A caller who opens for reading gets no answer in pbNewFile; the variable keeps its old value.
  if (pSecurity && pbNewFile) {
    // OPEN_ALWAYS reports an existing file by ERROR_ALREADY_EXISTS.
    *pbNewFile = hFile != INVALID_HANDLE_VALUE && dwLastError != ERROR_ALREADY_EXISTS;
    (void)(DbgSetFunctionName("WndOpenBatteryLogFile") &&
           DbgPrint(DBG_MASK_BATTERY, "WndOpenBatteryLogFile - pbNewFile:%d.\n", *pbNewFile));
  }
  return hFile;
}

}  // namespace

// Searches the user's key, then the machine's. With no user value and a machine value of 2, the
// result is 2 and the first-time flag is TRUE; with neither, it is the default and TRUE. The
// return value is always TRUE.
BOOL WndGetDriverType(ULONG* pulDriverType, BOOL* pbFirstTimeTarvello) {
  ULONG ulDriverType = DRIVER_TYPE_DEFAULT;
  BOOL bFirstTime = FALSE;

  for (HKEY root : kSearchRoots) {
    RegKey key;
    DWORD dwDataType = 0;
    DWORD dwValue = 0;
    DWORD dwSize = sizeof dwValue;
    LONG lStatus = RegOpenKeyExA(root, ZEPH_REGISTRY_KEY, 0, KEY_READ, key.Out());
    if (lStatus == ERROR_SUCCESS)
      lStatus = RegQueryValueExA(key.Get(), "DriverType", nullptr, &dwDataType,
                                 reinterpret_cast<BYTE*>(&dwValue), &dwSize);
    if (lStatus != ERROR_SUCCESS) {
      // Nothing for the current user yet (or at all): the default stands in.
      ulDriverType = DRIVER_TYPE_DEFAULT;
      // Stays set when the machine's key then supplies the value, because it says that the user
      // has no value, not that none was found.
      bFirstTime = TRUE;
      continue;
    }
    QD_ASSERT(dwDataType == REG_DWORD);
    ulDriverType = dwValue;
    QD_TRACE_MASK(DBG_MASK_SUPPORT, "SetupMouseCohabitation - GLOBAL DriverType:%d (0x%X).\n",
                  static_cast<int>(ulDriverType), static_cast<unsigned>(ulDriverType));
    break;
  }

  // The value is copied to the user's key only for callers who ask for the flag. Others can read
  // the type without using up the first-time answer.
  if (pbFirstTimeTarvello) {
    *pbFirstTimeTarvello = bFirstTime;
    // From now on the user has a value of their own.
    if (bFirstTime) WndSetDriverType(static_cast<LONG>(ulDriverType));
  }
  if (pulDriverType) *pulDriverType = ulDriverType;

  QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndGetDriverType - Exit( DriverTypeValue:%d, FirstTime:%d )\n",
                static_cast<int>(ulDriverType), bFirstTime);
  return TRUE;
}

// Stores the type for the current user only; the machine's key is not touched. A value outside 0
// to DRIVER_TYPE_MAX is refused and the stored one stays.
BOOL WndSetDriverType(LONG lDriverType) {
  RegKey key;
  LONG lStatus = CreateUserKey(key);
  if (lStatus != ERROR_SUCCESS) {
    QD_ASSERT(lStatus == ERROR_SUCCESS);
    return FALSE;
  }
  // The parameter is signed so that a negative value is caught here, before the cast would turn it
  // into a large DWORD.
  if (lDriverType < 0 || lDriverType > DRIVER_TYPE_MAX) {
    QD_ASSERT(lDriverType >= 0 && lDriverType <= DRIVER_TYPE_MAX);
    return FALSE;
  }
  const DWORD dwValue = static_cast<DWORD>(lDriverType);
  lStatus = RegSetValueExA(key.Get(), "DriverType", 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&dwValue), sizeof dwValue);
  return lStatus == ERROR_SUCCESS;
}

// Returns 0 or 1, with 1 when nothing usable is stored. The first key that has an "FMode" value
// ends the search, whatever its type: a user value of type string gives 1 even if the machine's
// value is 0.
ULONG WndLoadFLockState() {
  ULONG ulFLockState = 1;

  for (HKEY root : kSearchRoots) {
    QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndLoadFLockState - Opening Branch %X.\n",
                  static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(root)));
    RegKey key;
    if (RegOpenKeyExA(root, ZEPH_REGISTRY_KEY, 0, KEY_READ, key.Out()) != ERROR_SUCCESS) {
      QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndLoadFLockState - Branch Not Found.\n");
      continue;
    }
    // Ask for type and size first, so that a value of another type is still
    // recognised as the one that ends the search.
    DWORD dwDataType = 0;
    DWORD dwSize = 0;
    if (RegQueryValueExA(key.Get(), "FMode", nullptr, &dwDataType, nullptr, &dwSize) != ERROR_SUCCESS) {
      QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndLoadFLockState - KEY Not Found.\n");
      continue;
    }
    DWORD dwValue = 0;
    dwSize = sizeof dwValue;
    // Type and size are tested again after the second read, since another process may have
    // replaced the value between the two calls.
    const bool bDword = dwDataType == REG_DWORD &&
                        RegQueryValueExA(key.Get(), "FMode", nullptr, &dwDataType,
                                         reinterpret_cast<BYTE*>(&dwValue), &dwSize) == ERROR_SUCCESS &&
                        dwDataType == REG_DWORD && dwSize == sizeof dwValue;
    // Any number other than zero counts as on, so a stored 5 is returned as 1.
    if (bDword)
      ulFLockState = dwValue != 0 ? 1 : 0;
    else
      QD_ASSERT(dwDataType == REG_DWORD);
    break;
  }

  QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndLoadFLockState - Exit %d\n", static_cast<int>(ulFLockState));
  return ulFLockState;
}

// Writes the number as given; WndLoadFLockState reduces it to 0 or 1 when reading. The caller gets
// no result, so a failed write shows only in the assertion.
void WndSaveFLockState(ULONG ulFLockState) {
  RegKey key;
  LONG lStatus = CreateUserKey(key);
  if (lStatus == ERROR_SUCCESS) {
    const DWORD dwValue = ulFLockState;
    lStatus = RegSetValueExA(key.Get(), "FMode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue),
                             sizeof dwValue);
  }
  QD_ASSERT(lStatus == ERROR_SUCCESS);
}

BOOL WndGetDevicesFolder(char* sFolder, ULONG ulFolderSize, BOOL bCreate, SECURITY_ATTRIBUTES* pSecurity) {
  // __func__ is passed so that traces from the shared body carry the name of the public function.
  return GetDataFolder(__func__, ZEPH_DEVICES_FOLDER, sFolder, ulFolderSize, bCreate, pSecurity);
}

BOOL WndGetCacheFolder(char* sFolder, ULONG ulFolderSize, BOOL bCreate, SECURITY_ATTRIBUTES* pSecurity) {
  return GetDataFolder(__func__, ZEPH_CACHE_FOLDER, sFolder, ulFolderSize, bCreate, pSecurity);
}

// Creates a path level by level: for "C:\a\b" it makes "C:\a", then "C:\a\b". Levels that exist as
// folders are accepted, so a second call with the same path succeeds as well.
BOOL WndCreateDirectory(const char* sPath, SECURITY_ATTRIBUTES* pSecurity) {
  char sLevel[MAX_PATH + 1];  // 260 characters and the terminator
  // A null path is given the length of an overlong one, so that one test refuses both.
  const size_t length = sPath ? strnlen(sPath, sizeof sLevel) : sizeof sLevel;
  if (length >= sizeof sLevel) {
    // A cut path would create folders nobody asked for.
    QD_ASSERT(sPath && length <= MAX_PATH);
    return FALSE;
  }
  memcpy(sLevel, sPath, length + 1);

  // The first component is the drive; each further backslash ends a level.
  char* pSeparator = strchr(sLevel, '\\');
  // Each search starts behind the previous separator. The backslash is replaced by a terminator
  // while its level is created, then put back so that the next level sees the whole path.
  while (pSeparator && (pSeparator = strchr(pSeparator + 1, '\\')) != nullptr) {
    *pSeparator = '\0';
    const BOOL bLevel = CreateFolderLevel(sLevel, pSecurity);
    *pSeparator = '\\';
    // Levels made before the failure are left in place.
    if (!bLevel) return FALSE;
  }
  // The loop ends levels at backslashes only, so the last component is still to be made here.
  return CreateFolderLevel(sLevel, pSecurity);
}

// TRUE means that this call made the last level, "Battery". If all three folders exist the result
// is FALSE, unlike WndCreateDirectory, and WndOpenBatteryLogFile relies on this to decide on its
// second attempt.
BOOL WndCreateBatteryLogFolder(SECURITY_ATTRIBUTES* pSecurity) {
  char sFolder[MAX_PATH];
  const BOOL bAppData = GetCommonAppDataFolder(sFolder);
  QD_ASSERT(bAppData);
  if (!bAppData) return FALSE;

  static const char* const kLevels[] = {"\\Tarvello", "\\ZEPH", "\\Battery"};
  size_t length = strlen(sFolder);
  BOOL bCreated = FALSE;
  DWORD dwLastError = ERROR_SUCCESS;
  for (const char* sLevel : kLevels) {
    const size_t levelLength = strlen(sLevel);
    // Leaves room for the terminator: with a root of 250 characters, adding the 9 of "\Tarvello"
    // gives 259 and fits in 260; a root of 251 does not.
    if (length + levelLength >= sizeof sFolder) {
      // Reset because the level before may have set it to TRUE, which would report the unfinished
      // path as created.
      bCreated = FALSE;
      dwLastError = ERROR_FILENAME_EXCED_RANGE;
      break;
    }
    memcpy(sFolder + length, sLevel, levelLength + 1);
    length += levelLength;
    bCreated = CreateDirectoryA(sFolder, pSecurity);
    if (bCreated) {
      dwLastError = ERROR_SUCCESS;
    } else {
      dwLastError = GetLastError();
      // An existing level is no reason to stop, as the ones below it may still be missing.
      if (dwLastError != ERROR_ALREADY_EXISTS) break;
    }
  }

  if (bCreated) {
    QD_TRACE_MASK(DBG_MASK_BATTERY, "WndCreateBatteryLogFolder - Directory '%s' was created.\n", sFolder);
    return TRUE;
  }
  QD_TRACE_MASK(DBG_MASK_BATTERY, "WndCreateBatteryLogFolder - CreateDirectory '%s' Failed or Exists.\n", sFolder);
  // An existing folder is an expected way to get here; the assertion speaks up for other errors
  // only.
  QD_ASSERT(dwLastError == ERROR_ALREADY_EXISTS);
  return FALSE;
}

// Builds the path from the model and the persistent name. Model 0x1234 with the name "\\?\hid"
// gives "00001234-####hid.log" in the battery folder. Once the arguments are accepted, each
// failure leaves an empty string.
BOOL WndGetBatteryLogFileName(const tDevice* pDevice, char* sFileName, ULONG ulFileNameSize) {
  if (!pDevice || !sFileName || ulFileNameSize == 0) {
    QD_ASSERT(pDevice && sFileName && ulFileNameSize != 0);
    return FALSE;
  }
  char sFolder[MAX_PATH];
  const BOOL bAppData = GetCommonAppDataFolder(sFolder);
  QD_ASSERT(bAppData);
  if (!bAppData) {
    sFileName[0] = '\0';
    return FALSE;
  }

  char sPersitentName[sizeof pDevice->sPersitentName + 1];
  CopyPersistentName(pDevice, sPersitentName);
  char sName[MAX_PATH];  // the formatted name is limited to 260 characters
  if (!FormatPath(sName, sizeof sName, "%08X-%s.log", static_cast<unsigned>(pDevice->Model), sPersitentName)) {
    sFileName[0] = '\0';
    return FALSE;
  }
  // Persistent names are device paths and descriptions; keep only what a
  // file name may hold.
  for (char* p = sName; *p; ++p)
    if (strchr("/\\:*?\"<>|", *p)) *p = '#';

  // Joined only after the replacement above, which would otherwise turn the folder's own colon and
  // backslashes into "#".
  return FormatPath(sFileName, ulFileNameSize, "%s%s\\%s", sFolder, ZEPH_BATTERY_FOLDER, sName);
}

// Builds the file name, tries to open it, and in write mode makes a missing folder and tries once
// more. The caller owns the returned handle and must close it; failure is INVALID_HANDLE_VALUE.
HANDLE WndOpenBatteryLogFile(const tDevice* pDevice, SECURITY_ATTRIBUTES* pSecurity, BOOL* pbNewFile) {
  if (!pDevice) {
    QD_ASSERT(pDevice);
    return INVALID_HANDLE_VALUE;
  }
  char sPersitentName[sizeof pDevice->sPersitentName + 1];
  CopyPersistentName(pDevice, sPersitentName);
  QD_TRACE_MASK(DBG_MASK_BATTERY, "WndOpenBatteryLogFile - Model:0x%08X - sName:'%s'.\n",
                static_cast<unsigned>(pDevice->Model), sPersitentName);

  char sFilePath[MAX_PATH];
  if (!WndGetBatteryLogFileName(pDevice, sFilePath, sizeof sFilePath)) return INVALID_HANDLE_VALUE;
  QD_TRACE_MASK(DBG_MASK_BATTERY, "WndOpenBatteryLogFile - FilePath:'%s'.\n", sFilePath);

  // Each attempt sets pbNewFile anew in write mode, so after a retry it describes the second one.
  HANDLE hFile = OpenBatteryLog(sFilePath, pSecurity, pbNewFile);
  // Only a folder that was missing is worth a second attempt: when it existed
  // the file itself cannot be made (access denied, say).
  if (hFile == INVALID_HANDLE_VALUE && pSecurity && WndCreateBatteryLogFolder(pSecurity))
    hFile = OpenBatteryLog(sFilePath, pSecurity, pbNewFile);
  return hFile;
}

// ---------------------------------------------------------------------------
// System cursor settings.

namespace {

// Changes go to the user profile only; nothing is broadcast.
constexpr UINT kCursorUpdate = SPIF_UPDATEINIFILE;
// The Windows default, in the middle of the 1 to 20 that the system accepts.
constexpr int kNeutralPointerSpeed = 10;
// Lines or characters per wheel notch, again the Windows default.
constexpr DWORD kNeutralScroll = 3;

// The order must match the fields in CursorValue. The loops below take their count from this array
// and index the fields with it, so a new name needs its field at the same position.
const char* const kCursorValueNames[] = {"MouseSensitivity",    "MouseSpeed",            "MouseThreshold1",
                                         "MouseThreshold2",     "MouseVerticalScroll",   "MouseHorizontalScroll",
                                         "MouseButtonSwapping"};

// Null stands for the real SystemParametersInfoA.
std::atomic<PFN_CURSOR_SYSTEM_CALL> g_pfnCursorSystemCall{nullptr};

BOOL CursorSystemCall(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni) {
  // Read once into a local, so that another thread resetting the hook between the test and the
  // call cannot lead to a call through null.
  const PFN_CURSOR_SYSTEM_CALL pfnCall = g_pfnCursorSystemCall.load();
  return pfnCall ? pfnCall(uiAction, uiParam, pvParam, fWinIni)
                 : SystemParametersInfoA(uiAction, uiParam, pvParam, fWinIni);
}

// The values of a snapshot in the order of kCursorValueNames.
DWORD* CursorValue(CursorSettings* p, size_t i) {
  // The returned pointer leads into the caller's structure, so writing through it changes the
  // snapshot. The index is not checked and must be below the number of names.
  DWORD* const fields[] = {&p->Sensitivity, &p->Speed,          &p->Threshold1, &p->Threshold2,
                           &p->VerticalScroll, &p->HorizontalScroll, &p->ButtonSwap};
  return fields[i];
}

// A REG_DWORD value of the key; false when missing or of another type.
bool ReadDwordValue(HKEY hKey, const char* sName, DWORD* pValue) {
  DWORD dwType = 0;
  DWORD dwSize = sizeof *pValue;
  // A value larger than four bytes makes the query itself fail. After false the target may already
  // hold bytes of a value of the wrong type, so callers must not use it.
  return RegQueryValueExA(hKey, sName, nullptr, &dwType, reinterpret_cast<BYTE*>(pValue), &dwSize) ==
             ERROR_SUCCESS &&
         dwType == REG_DWORD && dwSize == sizeof *pValue;
}

// The flag is 1 while the neutral settings are in force and the user's own are kept in the key;
// restoring sets it to 0.
LONG WriteCleared(HKEY hKey, DWORD dwValue) {
  return RegSetValueExA(hKey, "MouseSettingsCleared", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue),
                        sizeof dwValue);
}

}  // namespace

// Applies to the whole process until it is called with null, which brings the system call back.
void WndSetCursorSystemCallForTesting(PFN_CURSOR_SYSTEM_CALL pfnCall) { g_pfnCursorSystemCall.store(pfnCall); }

BOOL WndReadMouseSettingsCleared(HKEY hKey) {
  DWORD dwValue = 0;
  // A missing value, or one that is not a REG_DWORD, reads as not cleared.
  return ReadDwordValue(hKey, "MouseSettingsCleared", &dwValue) && dwValue != 0 ? TRUE : FALSE;
}

// Makes all its queries even when one fails, and fills each field; a failed query normally leaves
// zeros. The contents are therefore a true picture only when the result is TRUE.
BOOL WndGetCurrentCursorSettings(CursorSettings* pSettings) {
  if (!pSettings) {
    QD_ASSERT(pSettings);
    return FALSE;
  }
  int iSpeed = 0;
  int mouse[3] = {};
  UINT uLines = 0;
  BOOL bStatus = CursorSystemCall(SPI_GETMOUSESPEED, 0, &iSpeed, 0);
  QD_ASSERT(bStatus);
  const BOOL bMouse = CursorSystemCall(SPI_GETMOUSE, 0, mouse, 0);
  QD_ASSERT(bMouse);
  const BOOL bLines = CursorSystemCall(SPI_GETWHEELSCROLLLINES, 0, &uLines, 0);
  QD_ASSERT(bLines);
  pSettings->Sensitivity = static_cast<DWORD>(iSpeed);
  // The system returns the two thresholds first and the acceleration last: {6, 10, 1} becomes
  // Threshold1 6, Threshold2 10 and Speed 1.
  pSettings->Threshold1 = static_cast<DWORD>(mouse[0]);
  pSettings->Threshold2 = static_cast<DWORD>(mouse[1]);
  pSettings->Speed = static_cast<DWORD>(mouse[2]);
  // This comes from GetSystemMetrics, not from the replaceable system call, so a test hook has no
  // influence on it.
  pSettings->ButtonSwap = GetSystemMetrics(SM_SWAPBUTTON) ? 1 : 0;
  pSettings->VerticalScroll = uLines;
  // Not asked from the system: a snapshot always carries the neutral value here.
  pSettings->HorizontalScroll = kNeutralScroll;
  bStatus = bStatus && bMouse && bLines;
  if (bStatus)
    QD_TRACE_MASK(DBG_MASK_SUPPORT, "CURRENT: Sensitivity: %d, ButtonSwap %d, VertScroll %d, HorizScroll %d, Speed %d",
                  static_cast<int>(pSettings->Sensitivity), static_cast<int>(pSettings->ButtonSwap),
                  static_cast<int>(pSettings->VerticalScroll), static_cast<int>(pSettings->HorizontalScroll),
                  static_cast<int>(pSettings->Speed));
  return bStatus;
}

BOOL WndSaveCursorSettings(HKEY hKey, const CursorSettings* pSettings) {
  if (!pSettings) {
    QD_ASSERT(pSettings);
    return FALSE;
  }
  // CursorValue needs a structure it may hand out for writing, so it gets a copy and the caller's
  // stays const.
  CursorSettings copy = *pSettings;
  BOOL bStatus = TRUE;
  for (size_t i = 0; i < std::size(kCursorValueNames); ++i) {
    const LONG lStatus = RegSetValueExA(hKey, kCursorValueNames[i], 0, REG_DWORD,
                                        reinterpret_cast<const BYTE*>(CursorValue(&copy, i)), sizeof(DWORD));
    QD_ASSERT(lStatus == ERROR_SUCCESS);
    // The loop goes on after a failure, so the other values are still written and the key can hold
    // a mixture of new and old ones.
    if (lStatus != ERROR_SUCCESS) bStatus = FALSE;
  }
  return bStatus;
}

// Reads the values that WndSaveCursorSettings wrote. A field whose value is missing keeps what the
// caller had in it, so start from a zeroed structure and use it only when the result is TRUE.
BOOL WndRetrieveCursorSettings(HKEY hKey, CursorSettings* pSettings) {
  if (!pSettings) {
    QD_ASSERT(pSettings);
    return FALSE;
  }
  BOOL bStatus = TRUE;
  for (size_t i = 0; i < std::size(kCursorValueNames); ++i) {
    DWORD dwSize = sizeof(DWORD);
    const LONG lStatus =
        RegQueryValueExA(hKey, kCursorValueNames[i], nullptr, nullptr, reinterpret_cast<BYTE*>(CursorValue(pSettings, i)), &dwSize);
    QD_ASSERT(lStatus == ERROR_SUCCESS);
    if (lStatus != ERROR_SUCCESS) bStatus = FALSE;
  }
  return bStatus;
}

// Gives current minus saved for each compared field. The thresholds take no part, so a change in
// them alone shows no variation.
BOOL WndCompareCursorSettings(const CursorSettings* pCurrent, const CursorSettings* pSaved,
                              CursorSettingsVariation* pVariation) {
  if (!pCurrent || !pSaved || !pVariation) {
    QD_ASSERT(pCurrent && pSaved && pVariation);
    return FALSE;
  }
  // Compared as yes or no, so that 1 and another non-zero number count as the same setting.
  pVariation->ButtonSwap = (pCurrent->ButtonSwap != 0) != (pSaved->ButtonSwap != 0) ? TRUE : FALSE;
  pVariation->VerticalScroll = pCurrent->VerticalScroll - pSaved->VerticalScroll;
  pVariation->HorizontalScroll = pCurrent->HorizontalScroll - pSaved->HorizontalScroll;
  // The subtraction is done on DWORDs and wraps when the value went down: 6 minus 10 is
  // 0xFFFFFFFC, which is -4 when read as a signed number.
  pVariation->Sensitivity = pCurrent->Sensitivity - pSaved->Sensitivity;
  pVariation->Speed = pCurrent->Speed - pSaved->Speed;
  return TRUE;
}

// Compares the live settings with the snapshot in the user's control-panel key. Without a readable
// snapshot the result is FALSE and pVariation is left as it was.
BOOL WndGetCursorSettingsVariation(CursorSettingsVariation* pVariation) {
  CursorSettings current = {};
  BOOL bStatus = WndGetCurrentCursorSettings(&current);
  RegKey key;
  const LONG lStatus = RegOpenKeyExA(HKEY_CURRENT_USER, ZEPH_CPL_SNAPSHOT_KEY, 0, KEY_READ, key.Out());
  if (lStatus != ERROR_SUCCESS) {
    QD_ASSERT(lStatus == ERROR_SUCCESS);
    return FALSE;
  }
  CursorSettings saved = {};
  if (WndRetrieveCursorSettings(key.Get(), &saved)) {
    // The comparison stands first so that it runs even when a live query failed; the earlier
    // failure still makes the result FALSE.
    bStatus = WndCompareCursorSettings(&current, &saved, pVariation) && bStatus;
  } else {
    // A negated string literal is always false, so reaching this line always raises the assertion,
    // with the sentence as its text.
    QD_ASSERT(!"the control-panel snapshot could be read");
    bStatus = FALSE;
  }
  return bStatus;
}

BOOL WndSetPointerSpeed(int iSpeed, UINT fWinIni) {
  // The speed is the pointer argument; some implementations of the system
  // call read the integer argument instead, which the others ignore.
  return CursorSystemCall(SPI_SETMOUSESPEED, static_cast<UINT>(iSpeed),
                          reinterpret_cast<void*>(static_cast<INT_PTR>(iSpeed)), fWinIni);
}

// Sets the neutral pointer speed and switches acceleration off. The key is not used. Both calls
// are made before the results are combined, so a failure of the first does not skip the second.
BOOL WndClearMouseSpeedAndAccel(HKEY /*hKey*/) {
  const BOOL bSpeed = WndSetPointerSpeed(kNeutralPointerSpeed, kCursorUpdate);
  // An acceleration of zero makes the system ignore the thresholds, so they can be zero too.
  int mouse[3] = {0, 0, 0};
  const BOOL bMouse = CursorSystemCall(SPI_SETMOUSE, 0, mouse, kCursorUpdate);
  return bSpeed && bMouse;
}

BOOL WndClearMouseButtonsSwitch(HKEY /*hKey*/) {
  // The new state goes in the integer argument; FALSE gives the buttons their normal, unswapped
  // meaning.
  return CursorSystemCall(SPI_SETMOUSEBUTTONSWAP, FALSE, nullptr, kCursorUpdate);
}

BOOL WndClearVerticalScrolling(HKEY /*hKey*/) {
  return CursorSystemCall(SPI_SETWHEELSCROLLLINES, kNeutralScroll, nullptr, kCursorUpdate);
}

BOOL WndClearHorizontalScrolling(HKEY /*hKey*/) {
  // Not every system has the setting: its answer is not asked for.
  CursorSystemCall(SPI_SETWHEELSCROLLCHARS, kNeutralScroll, nullptr, kCursorUpdate);
  return TRUE;
}

// The sensitivity must be readable first; without it nothing is changed. The other three values
// are set by one system call and are applied only when all of them were read.
BOOL WndRestoreMouseSpeedAndAccel(HKEY hKey) {
  DWORD dwSensitivity = 0;
  if (!ReadDwordValue(hKey, "MouseSensitivity", &dwSensitivity)) {
    QD_ASSERT(!"MouseSensitivity is a REG_DWORD");
    return FALSE;
  }
  QD_TRACE_MASK(DBG_MASK_SUPPORT, "restoring SPI_SETMOUSESPEED = %d.", static_cast<int>(dwSensitivity));
  BOOL bStatus = WndSetPointerSpeed(static_cast<int>(dwSensitivity), kCursorUpdate);

  DWORD values[3] = {};  // speed, first threshold, second threshold
  const char* const names[] = {"MouseSpeed", "MouseThreshold1", "MouseThreshold2"};
  bool bAll = true;
  for (size_t i = 0; i < 3; ++i) {
    DWORD dwSize = sizeof values[i];
    const bool bFound =
        RegQueryValueExA(hKey, names[i], nullptr, nullptr, reinterpret_cast<BYTE*>(&values[i]), &dwSize) == ERROR_SUCCESS;
    if (!bFound) DbgAssertFailed(__func__, __FILE__, __LINE__, names[i]);
    // Reading goes on after a missing value, so that each missing name gets its own assertion
    // line.
    bAll = bAll && bFound;
  }
  if (bAll) {
    QD_TRACE_MASK(DBG_MASK_SUPPORT, "restoring SPI_SETMOUSE = (%d,%d,%d).", static_cast<int>(values[1]),
                  static_cast<int>(values[2]), static_cast<int>(values[0]));
    // Reordered for the system, which expects both thresholds before the speed: values {1, 6, 10}
    // become {6, 10, 1}.
    int mouse[3] = {static_cast<int>(values[1]), static_cast<int>(values[2]), static_cast<int>(values[0])};
    // The call stands before the earlier status in the expression, so it is made even when setting
    // the pointer speed failed.
    bStatus = CursorSystemCall(SPI_SETMOUSE, 0, mouse, kCursorUpdate) && bStatus;
  }
  return bStatus;
}

namespace {

// One restored value: read, traced, set with uiParam = the value.
BOOL RestoreOne(const char* caller, HKEY hKey, const char* sName, const char* sTrace, UINT uiAction) {
  DWORD dwValue = 0;
  if (!ReadDwordValue(hKey, sName, &dwValue)) {
    DbgAssertFailed(caller, __FILE__, __LINE__, sName);
    return FALSE;
  }
  (void)(DbgSetFunctionName(caller) && DbgPrint(DBG_MASK_SUPPORT, sTrace, static_cast<int>(dwValue)));
  return CursorSystemCall(uiAction, dwValue, nullptr, kCursorUpdate);
}

}  // namespace

BOOL WndRestoreMouseButtonsSwitch(HKEY hKey) {
  return RestoreOne(__func__, hKey, "MouseButtonSwapping", "Restoring SPI_SETMOUSEBUTTONSWAP = %d",
                    SPI_SETMOUSEBUTTONSWAP);
}

BOOL WndRestoreVerticalScrolling(HKEY hKey) {
  return RestoreOne(__func__, hKey, "MouseVerticalScroll", "Restoring SPI_SETWHEELSCROLLLINES = %d",
                    SPI_SETWHEELSCROLLLINES);
}

// Does not use RestoreOne because the system's answer must not count here, as in
// WndClearHorizontalScrolling. Only a missing or mistyped value gives FALSE.
BOOL WndRestoreHorizontalScrolling(HKEY hKey) {
  DWORD dwValue = 0;
  if (!ReadDwordValue(hKey, "MouseHorizontalScroll", &dwValue)) {
    QD_ASSERT(!"MouseHorizontalScroll is a REG_DWORD");
    return FALSE;
  }
  QD_TRACE_MASK(DBG_MASK_SUPPORT, "restoring SPI_SETWHEELSCROLLCHARS = %d ", static_cast<int>(dwValue));
  CursorSystemCall(SPI_SETWHEELSCROLLCHARS, dwValue, nullptr, kCursorUpdate);
  return TRUE;
}

// Saves the user's settings, sets neutral ones and raises the cleared flag. When the flag is
// already up and nothing is forced, it does nothing and returns TRUE. Forcing clears again without
// saving.
BOOL WndClearCursorSettings(BOOL bForceAndDontSave) {
  RegKey key;
  const LONG lStatus = CreateUserKey(key);
  if (lStatus != ERROR_SUCCESS) {
    QD_ERROR("RegCreateKeyEx( QD_REG_ZEPH_PATH ) failed. Reason:%d", static_cast<int>(lStatus));
    return FALSE;
  }
  const BOOL bCleared = WndReadMouseSettingsCleared(key.Get());
  BOOL bStatus = TRUE;
  if (!bCleared || bForceAndDontSave) {
    // Saving is limited to the uncleared state: once cleared, the live settings are the neutral
    // ones, and saving them would overwrite the user's own copy.
    if (!bCleared && !bForceAndDontSave) {
      CursorSettings current = {};
      bStatus = WndGetCurrentCursorSettings(&current) && WndSaveCursorSettings(key.Get(), &current);
    }
    // Without their saved copy the user's settings would be gone for good
    // once cleared: they stay as they are.
    if (!bStatus) {
      QD_ERROR("The user's cursor settings could not be saved: they are not cleared.");
    } else {
      // Only speed, acceleration and button swap are cleared here; the scroll settings are saved
      // with the rest but left in force.
      if (!WndClearMouseSpeedAndAccel(key.Get())) bStatus = FALSE;
      if (!WndClearMouseButtonsSwitch(key.Get())) bStatus = FALSE;
      // Written even when a clearing call failed. The saved copy is then protected from being
      // overwritten by the next call, and WndRestoreCursorSettings will still put it back.
      const LONG lSet = WriteCleared(key.Get(), 1);
      if (lSet != ERROR_SUCCESS) {
        QD_ERROR("RegSetValueEx( QD_REG_MOUSE_SETTINGS_CLEARED ) failed. Reason:%d", static_cast<int>(lSet));
        bStatus = FALSE;
      }
    }
  }
  QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndClearCursorSettings - exit (bStatus:%d)", bStatus);
  return bStatus;
}

// Puts back speed, acceleration and button swap from the driver's key or from the control-panel
// snapshot. It acts only when that key has its cleared flag set or bForce is given; otherwise it
// changes nothing and returns TRUE.
BOOL WndRestoreCursorSettings(BOOL bForce, BOOL bToLastMCPLSnapshot) {
  RegKey key;
  const char* sKey = bToLastMCPLSnapshot ? ZEPH_CPL_SNAPSHOT_KEY : ZEPH_REGISTRY_KEY;
  // Opened, not created: a user without the key has nothing saved, and the result is FALSE.
  const LONG lStatus = RegOpenKeyExA(HKEY_CURRENT_USER, sKey, 0, KEY_ALL_ACCESS, key.Out());
  if (lStatus != ERROR_SUCCESS) {
    QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndRestoreCursorSettings - RegOpenKeyEx( %s ) failed. Reason:%d", sKey,
                  static_cast<int>(lStatus));
    return FALSE;
  }
  BOOL bStatus = TRUE;
  if (WndReadMouseSettingsCleared(key.Get()) || bForce) {
    if (!WndRestoreMouseSpeedAndAccel(key.Get())) bStatus = FALSE;
    if (!WndRestoreMouseButtonsSwitch(key.Get())) bStatus = FALSE;
    // With the flag down in the driver's key, the next WndClearCursorSettings saves the settings
    // in force at that time.
    const LONG lSet = WriteCleared(key.Get(), 0);
    QD_ASSERT(lSet == ERROR_SUCCESS);
    if (lSet != ERROR_SUCCESS) bStatus = FALSE;
  }
  QD_TRACE_MASK(DBG_MASK_SUPPORT, "WndRestoreCursorSettings - exit (bStatus:%d)", bStatus);
  return bStatus;
}

// Opening creates a missing key, which then holds no flag and reads as not cleared. FALSE is also
// the answer when the key cannot be opened, so it does not prove that the user's settings are in
// force.
BOOL WndAreMouseSettingsCleared() {
  RegKey key;
  const LONG lStatus = CreateUserKey(key);
  if (lStatus != ERROR_SUCCESS) {
    QD_ERROR("RegCreateKeyEx( QD_REG_ZEPH_PATH ) failed. Reason:%d", static_cast<int>(lStatus));
    return FALSE;
  }
  return WndReadMouseSettingsCleared(key.Get());
}
