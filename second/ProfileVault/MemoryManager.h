// The memory manager's shared device state: one named, page-file-backed
// block per mouse serial, guarded by a named mutex per serial, that every
// translator serving the mouse opens, in whichever process it runs.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>

#include "ProfileDevice.h"
#include "ProfileVault.h"

inline constexpr ULONG kSharedBlockSize = 352855;
inline constexpr ULONG kCacheImageSize = 329742;
inline constexpr ULONG kControlBlockSize = 23109;
inline constexpr ULONG kCacheMagic = 0x12340007;

#pragma pack(push, 1)
struct tNameRecord {
  short length;  // bytes
  BYTE name[512];
};

// The control part of the shared block.
struct tSharedState {
  int size;
  int clients;
  int scalingEntries;
  BYTE dpiIndexKnown;
  BYTE dpiIndex;
  BYTE cacheLoaded;
  BYTE cacheDirty;
  BYTE Online;
  BYTE notMine;
  int ActiveProfileMode;
  short activeNameLength;
  BYTE activeName[512];
  tNameRecord slotNames[5];
  int ramPlacement;
  BYTE ledsDisplayed;
  BYTE overspillRestorePending;
  int savedRamLength;
  BYTE savedRam[9728];
  BYTE ramReactivatePending;
  BYTE SafeModeRestoreHwSlot;
  BYTE restoreSlot;
  BYTE restoreDpiValid;
  BYTE restoreDpi;
  BYTE ActivatePending;
  int ActivateMode;
  int ActivateSlot;
  int pendingLength;
  BYTE pendingImage[9728];
  short pendingNameLength;
  BYTE pendingName[512];
  BYTE BootProfileDpiSlotValid;
  int BootProfileDpiSlot;
};
#pragma pack(pop)
static_assert(offsetof(tSharedState, Online) == 16);
static_assert(offsetof(tSharedState, ActiveProfileMode) == 18);
static_assert(offsetof(tSharedState, slotNames) == 536);
static_assert(offsetof(tSharedState, ramPlacement) == 3106);
static_assert(offsetof(tSharedState, savedRam) == 3116);
static_assert(offsetof(tSharedState, ramReactivatePending) == 12844);
static_assert(offsetof(tSharedState, ActivatePending) == 12849);
static_assert(offsetof(tSharedState, pendingImage) == 12862);
static_assert(offsetof(tSharedState, pendingNameLength) == 22590);
static_assert(offsetof(tSharedState, BootProfileDpiSlotValid) == 23104);
static_assert(sizeof(tSharedState) == kControlBlockSize);
static_assert(4 + kCacheImageSize + kControlBlockSize == kSharedBlockSize);

class CProfileMemoryManager {
 public:
  explicit CProfileMemoryManager(QD_DUID duid);
  ~CProfileMemoryManager();
  CProfileMemoryManager(const CProfileMemoryManager&) = delete;
  CProfileMemoryManager& operator=(const CProfileMemoryManager&) = delete;

  // The device object with its family and serial, and the device mutex.
  int EnsureDevice();
  // Waits for the device mutex without a time limit; false when there is
  // none or it cannot be had.
  bool Lock();
  void Unlock();
  // With the mutex held: the shared block, joined as one client more.
  int OpenSharedState();
  void SwitchDuid(QD_DUID duid);
  int GetLinkStatus(QD_DUID duid);

  // The cache file: read into the cache image, reset, written.
  int ReadCacheFile();
  void ResetCache();
  int CacheWriteToFile();

  QD_DUID Duid() const { return m_duid; }
  const char* Serial() const { return m_serial; }
  tDeviceFamily Family() const { return {IsLensa09, IsMarbeck, HasProfileButton}; }
  CProfileDevice* Device() const { return m_pDevice.get(); }
  tSharedState* State() const { return m_pState; }
  BYTE* CacheImage() const { return m_cache; }
  const wchar_t* CacheFilePath() const { return m_cacheFile; }
  HANDLE Mutex() const { return m_hMutex; }
  HANDLE Mapping() const { return m_hMapping; }

 private:
  int BuildCachePath();
  void CloseSharedState();

  QD_DUID m_duid;
  std::unique_ptr<CProfileDevice> m_pDevice;
  char m_serial[11] = {};
  bool IsLensa09 = false, IsMarbeck = false, HasProfileButton = false;
  BYTE* m_base = nullptr;
  tSharedState* m_pState = nullptr;
  BYTE* m_cache = nullptr;
  bool m_initialised = false;
  wchar_t m_cacheFile[263] = {};
  HANDLE m_hMapping = nullptr;
  HANDLE m_hMutex = nullptr;
};

// The names of a serial's shared objects.
std::wstring SharedMutexName(const char* serial);
std::wstring SharedMappingName(const char* serial);
