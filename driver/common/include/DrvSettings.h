// Settings and places shared by the parts of the driver layer: the mouse
// driver type and the keyboard F-Lock state, kept per user with a machine-wide
// fallback, the system cursor settings that the driver layer clears and
// restores, and the data folders below the machine's common application-data
// folder (device INI files, feature caches, battery logs).
#pragma once

#include "QdTypes.h"

struct tDevice;

// The maker's USB vendor identifier, a build setting: the vendor of a model
// section that gives a product but no usable vendor, and the vendor whose
// unknown products are reported.
#ifndef ZEPH_MAKER_VENDOR_ID
#define ZEPH_MAKER_VENDOR_ID 0x2F1D
#endif
constexpr USHORT MakerVendorId = ZEPH_MAKER_VENDOR_ID;

// Key of the driver layer's settings, under the current user and the machine.
constexpr char ZEPH_REGISTRY_KEY[] = "SOFTWARE\\Tarvello\\ZEPH";

constexpr ULONG DRIVER_TYPE_DEFAULT = 1;
constexpr LONG  DRIVER_TYPE_MAX     = 3;

// Reads "DriverType" from the current user, else from the machine, else 1.
// *pbFirstTimeTarvello (when asked for) is TRUE when the current user had no
// value yet; the value found is then written under the current user. Both
// pointers may be null. Always TRUE.
BOOL WndGetDriverType(ULONG* pulDriverType, BOOL* pbFirstTimeTarvello);

// Writes "DriverType" under the current user; FALSE for a value outside 0..3
// or a registry failure.
BOOL WndSetDriverType(LONG lDriverType);

// The saved F-Lock state ("FMode", current user first, then the machine):
// 0 or 1, 1 when nothing usable is stored.
ULONG WndLoadFLockState();

// Saves the F-Lock state as the current user's "FMode".
void WndSaveFLockState(ULONG ulFLockState);

// Data folders, appended to the common application-data folder.
constexpr char ZEPH_DEVICES_FOLDER[] = "\\Tarvello\\ZEPH\\Devices";
constexpr char ZEPH_CACHE_FOLDER[]   = "\\Tarvello\\ZEPH\\Cache";
constexpr char ZEPH_BATTERY_FOLDER[] = "\\Tarvello\\ZEPH\\Battery";

// Full path of the devices (INI files) or cache (feature caches) folder. With
// bCreate set and security attributes given, every missing level is created
// with them (WndCreateDirectory) and its result returned; otherwise the path is
// returned without touching the disk. FALSE when the common folder cannot be
// found or the path does not fit the buffer of ulFolderSize characters
// (the buffer is then left empty).
BOOL WndGetDevicesFolder(char* sFolder, ULONG ulFolderSize, BOOL bCreate, SECURITY_ATTRIBUTES* pSecurity);
BOOL WndGetCacheFolder(char* sFolder, ULONG ulFolderSize, BOOL bCreate, SECURITY_ATTRIBUTES* pSecurity);

// Creates every level of a full folder path ("C:\A\B"; at most 260 characters)
// below its first component. TRUE when every level exists as a folder
// afterwards; FALSE at the first level that can be neither created nor found
// as a folder (a file of that name, say).
BOOL WndCreateDirectory(const char* sPath, SECURITY_ATTRIBUTES* pSecurity);

// Creates the battery folder level by level. TRUE only when the folder itself
// was created by this call; FALSE when it existed already or a level failed.
BOOL WndCreateBatteryLogFolder(SECURITY_ATTRIBUTES* pSecurity);

// Full path of a device's battery log: the battery folder plus
// "%08X-%s.log" (model identifier, persistent name), every / \ : * ? " < > |
// of that name replaced by "#". FALSE when the path does not fit
// the buffer of ulFileNameSize characters (it is then left empty).
BOOL WndGetBatteryLogFileName(const tDevice* pDevice, char* sFileName, ULONG ulFileNameSize);

// Opens a device's battery log. With security attributes: for writing (shared
// for reading), created when missing, together with the battery folder when
// that is missing; *pbNewFile (when asked for) tells whether this call created
// the file. Without: for reading an existing log; nothing is created and
// pbNewFile is not touched. INVALID_HANDLE_VALUE on failure.
HANDLE WndOpenBatteryLogFile(const tDevice* pDevice, SECURITY_ATTRIBUTES* pSecurity, BOOL* pbNewFile);

// ---------------------------------------------------------------------------
// System cursor settings. The user's own values are saved under the user's
// ZEPH_REGISTRY_KEY before the driver layer first makes them neutral
// (pointer speed 10, no acceleration, buttons not swapped);
// "MouseSettingsCleared" is 1 while they are.
struct CursorSettings {
  DWORD ButtonSwap;
  DWORD VerticalScroll;
  DWORD HorizontalScroll;  // reading the current settings always gives 3
  DWORD Sensitivity;       // pointer speed 1..20
  DWORD Threshold1;
  DWORD Threshold2;
  DWORD Speed;             // acceleration level
};
static_assert(sizeof(CursorSettings) == 28);

// The differences between two snapshots: ButtonSwap is TRUE when one is
// swapped and the other not; VerticalScroll, HorizontalScroll, Sensitivity
// and Speed are current minus saved; the thresholds are left as they were.
using CursorSettingsVariation = CursorSettings;

// The snapshot of the mouse control panel, below the user's ZEPH_REGISTRY_KEY.
constexpr char ZEPH_CPL_SNAPSHOT_KEY[] = "SOFTWARE\\Tarvello\\ZEPH\\LastMouseCPLInteraction";

// Makes the system settings neutral. Unless forced, settings already
// cleared are left alone and the user's are saved on the way in; a forced
// clear never saves. When that save fails nothing is cleared and the result
// is FALSE, so that the user's own values can never be lost. TRUE when every
// step succeeded.
BOOL WndClearCursorSettings(BOOL bForceAndDontSave);
// Puts the saved values (or, with bToLastMCPLSnapshot, the control panel's
// snapshot) back when that key's "MouseSettingsCleared" is set or when
// forced, then marks it not cleared. FALSE when the key cannot be opened
// (it is not created) or a step failed; TRUE when nothing had to be done.
BOOL WndRestoreCursorSettings(BOOL bForce, BOOL bToLastMCPLSnapshot);
// TRUE while the user's key says the settings are cleared.
BOOL WndAreMouseSettingsCleared();
// Current settings against the control panel's snapshot. FALSE when the
// snapshot key cannot be opened or the current settings cannot be read; the
// record is filled only when the snapshot could be read.
BOOL WndGetCursorSettingsVariation(CursorSettingsVariation* pVariation);
BOOL WndReadMouseSettingsCleared(HKEY hKey);
BOOL WndGetCurrentCursorSettings(CursorSettings* pSettings);
// Writes the seven values; every one is tried. TRUE when all were written.
BOOL WndSaveCursorSettings(HKEY hKey, const CursorSettings* pSettings);
// Reads the seven values. TRUE only when all were there; the record means
// something only then.
BOOL WndRetrieveCursorSettings(HKEY hKey, CursorSettings* pSettings);
BOOL WndCompareCursorSettings(const CursorSettings* pCurrent, const CursorSettings* pSaved,
                              CursorSettingsVariation* pVariation);
BOOL WndClearMouseSpeedAndAccel(HKEY hKey);
// Sets the system's pointer speed (1..20) with the given update flags.
BOOL WndSetPointerSpeed(int iSpeed, UINT fWinIni);
BOOL WndClearMouseButtonsSwitch(HKEY hKey);
BOOL WndClearVerticalScrolling(HKEY hKey);
BOOL WndClearHorizontalScrolling(HKEY hKey);
BOOL WndRestoreMouseSpeedAndAccel(HKEY hKey);
BOOL WndRestoreMouseButtonsSwitch(HKEY hKey);
BOOL WndRestoreVerticalScrolling(HKEY hKey);
BOOL WndRestoreHorizontalScrolling(HKEY hKey);

// The system-parameters call of the cursor settings (SystemParametersInfoA
// unless replaced), for tests that need a failing system call; nullptr
// puts the system's back.
using PFN_CURSOR_SYSTEM_CALL = BOOL(WINAPI*)(UINT uiAction, UINT uiParam, PVOID pvParam, UINT fWinIni);
void WndSetCursorSystemCallForTesting(PFN_CURSOR_SYSTEM_CALL pfnCall);
