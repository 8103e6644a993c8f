// The memory manager's shared device state: one named, page-file-backed
// block per mouse serial, guarded by a named mutex per serial, that every
// translator serving the mouse opens, in whichever process it runs.
#pragma once

#include <windows.h>

#include <cstddef>
#include <memory>

#include "MemoryCache.h"
#include "ProfileDevice.h"
#include "ProfileVault.h"

inline constexpr ULONG kSharedBlockSize = 352855;
inline constexpr ULONG kCacheImageSize = 329742;
inline constexpr ULONG kControlBlockSize = 23109;
inline constexpr ULONG kCacheMagic = 0x12340007;

#pragma pack(push, 1)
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

class CProfileTranslator;
// Called by FindProfileByName for every place that holds a name: kind 1 with
// a zero-based slot, kind 0 with the active RAM profile's mode.
using FoundNameCallback = int (*)(int kind, int value, unsigned char* name, unsigned __int64 nameBytes,
                                  CProfileTranslator* self);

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

  // The onboard memory cache: sectors, the directory, macro placement, slots
  // and names.
  void InitSector(int n);
  int FlushSectors(int n);
  bool CheckSectorCrcs(const BYTE* list, int last);
  int ReadDirectory();
  void RebuildDirectory();
  int PlaceMacro(bool hardware, s_buttonvector* entry, int* currentSector, const BYTE* image, int length, int owner);
  void FreeOverspillProfile(int i);
  void TouchOverspillProfile(int i);
  int FindOldestOverspillProfile();
  int FindStealableSector(int owner);
  void FreeSectorOverspill(int n);
  int SaveSlot(int slot);
  int AssignSlot(int slot, int ledPattern, const BYTE* image, int length, const BYTE* name, int nameLength);
  int SetDeviceName(const BYTE* name, int length);
  int GetDeviceName(GUID* owner, BYTE* name, int* length, int capacity);
  int GetWriteStatus();
  int FindProfileByName(const BYTE* name, int length, FoundNameCallback callback, CProfileTranslator* translator);

  // Activation and synchronisation.
  int Synchronize(const GUID& owner, int* activeSlot, bool steal, bool* profileActive);
  int RequestActivation(int slot, const BYTE* image, int length, const s_scaling* scaling, const BYTE* name,
                        int nameLength, int mode);
  int ActivateHardwareProfile();
  int DoPendingActivation(const s_scaling* scaling);
  int LoadRamProfile(const BYTE* image, int length, const BYTE* name, int nameLength);
  int ActivateDummyProfile(const BYTE* image);
  int ShowSlotLeds(int slot);

  // Safe mode and the resolution memory.
  int GetCurrentDPIIndex(int* index);
  void SaveDpiIndex();
  int LookupSavedDpiIndex(const BYTE* name, int length, int* index);
  void EnterSafeMode(bool changingDirectory, int slot, int length);
  void LeaveSafeMode();

  bool Initialised() const { return m_initialised; }
  tCacheImage* Cache() const { return reinterpret_cast<tCacheImage*>(m_cache); }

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
  tFamilyGeometry Geometry() const { return GeometryOf(Family()); }
  // True (and `e` 0, the device marked offline) when `e` says the mouse
  // did not answer.
  bool WentOffline(int& e);
  // Places the macro of every button of `header` that runs one; a button
  // whose macro does not fit does nothing. The first error.
  int PlaceButtons(bool hardware, BYTE* header, int* currentSector, const BYTE* image, int length, int owner);
  int SetDefaultIndexCarry(BYTE* image, int length, int mode, const BYTE* name, int nameLength, bool* carried);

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
