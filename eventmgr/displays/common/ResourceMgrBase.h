// What the resource managers of both display keyboards share: finding,
// creating, placing and deleting resources, the default resource steps both
// build alike, and the flash cache file, which is taken only when it fits
// the fixed layout of the memory.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "FlashUpdate.h"
#include "Resources.h"
#include "Thread.h"

namespace orn {
class IDisplayDevice;
}

namespace qk {

class cMutexSemaphore {
 public:
  cMutexSemaphore() : m_handle(CreateMutexW(nullptr, FALSE, nullptr)) {}
  ~cMutexSemaphore() {
    if (m_handle) {
      ReleaseMutex(m_handle);
      CloseHandle(m_handle);
    }
  }
  cMutexSemaphore(const cMutexSemaphore&) = delete;
  cMutexSemaphore& operator=(const cMutexSemaphore&) = delete;
  bool Lock(DWORD ms = INFINITE) { return m_handle && WaitForSingleObject(m_handle, ms) == WAIT_OBJECT_0; }
  void Unlock() { ReleaseMutex(m_handle); }
  HANDLE Handle() const { return m_handle; }

 private:
  HANDLE m_handle;
};

// One keyboard's key feedback: the bitmap and the one or two text keys of
// each of its 30 keys.
struct KeyFeedbackRow {
  const char* bitmap;
  const char* text;
  const char* second;  // null for the first keyboard
};

class cResourceMgrBase : public cMemoryMgr {
 public:
  // The keyboard's class names the interface its resources point to
  // (SetQuery): its own IResourceMgr.
  cResourceMgrBase(const KindCodes& kinds, bool identifierBlock);
  ~cResourceMgrBase() override;

  // The cache file: the keyboard's identifier block (first keyboard), the
  // sector count, then every sector with its blocks. A file that does not
  // fit the layout is refused whole and leaves the model reset.
  bool Read(cBinaryFile& file) override;
  bool Write(cBinaryFile& file) override;

  cBaseResource* FindResourceAt(const cAddress& address) const;
  static uint16_t ComputeChecksum(const uint8_t* bytes, uint64_t length) { return ComputeCrc16(bytes, length); }
  bool SetDevice(orn::IDisplayDevice* device);
  bool ReadResources(cBinaryFile& file) { return Read(file); }

  cBaseResource* CreateBitmapFromName(const cNarrow& key);
  cBitmapResource* CreateBitmapResource() { return new cBitmapResource(m_query, m_kinds.bitmap); }
  cStringResource* CreateStringResource() { return new cStringResource(m_query, m_kinds.string); }
  cCommandSequence* CreateCommandSequence() { return new cCommandSequence(m_query, m_kinds); }
  cRawResource* CreateRawResource() { return new cRawResource(m_query, m_kinds.raw); }
  cKeyFeedBackPointerTable* CreateKeyFeedBackTable() { return new cKeyFeedBackPointerTable(m_query); }

  cBaseResource* FindStringResource(const cNarrow& text) const;
  static cNarrow LoadLocalizedText(const cNarrow& key);
  cBaseResource* FindBitmapResource(const cNarrow& name) const;
  bool DeleteResource(cBaseResource* resource);
  bool PlaceResource(cBaseResource* resource, uint64_t size, int32_t kind, int sector) {
    return resource && Place(resource, size, kind, sector);
  }
  bool GetSectorImage(uint64_t sector, uint8_t out[512]) const { return CopySectorImage(sector, out); }
  // -1: every scratch sector; another number only that scratch sector.
  void ClearScratchSectors(int sector = -1);
  bool SaveImage(const wchar_t* path) const { return WriteImageFile(path); }
  void LockResource(cBaseResource* resource) {
    if (resource) resource->state = kBlockLocked;
  }

  bool LoadCache(const wchar_t* path);
  // `shared`: the image in the device folder, which every user may replace;
  // the per-user cache keeps its folder's security.
  bool SaveCache(const wchar_t* path, bool shared);
  void ResetSectors();
  // "<description folder>\hbmps\" and "<description folder>\"; empty
  // without a device.
  cNarrow GetBitmapFolder() const;
  cNarrow GetDeviceFolder() const;
  cBaseResource* LoadRawFromName(const char* key);

  const KindCodes& Kinds() const { return m_kinds; }
  orn::IDisplayDevice* Device() const { return m_device; }
  cMutexSemaphore& Mutex() { return m_mutex; }

  // A worker thread of its own writes the sectors the mode selects, under
  // the mutex, between its two notices; false when it could not start.
  bool StartFlashUpdate(int32_t mode, int32_t reason);
  // Returns once no update runs; later ones do nothing while `cancel` is set.
  void CancelFlashUpdate();
  void FlashUpdateWorker(FlashUpdateType* argument);

  // Flash-update state, read across threads. The started event is the
  // manager's own: an event shared by name could wake another manager.
  std::atomic<bool> cancel{false};
  std::atomic<HANDLE> workerThread{nullptr};
  HANDLE startedEvent = nullptr;
  std::atomic<bool> busy{false};

 protected:
  void SetQuery(IQueryResource* query) { m_query = query; }
  // The object of a kind code read from the cache; null for a code this
  // keyboard does not know.
  virtual cMemoryBloc* MakeBlock(uint64_t kindCode);
  bool KnownKind(uint64_t kindCode) const;

  // Default resource steps, each placing its resources in flash.
  bool BuildBitmaps(const char* const* first, int firstCount, const char* const* second, int secondCount);
  bool BuildKeyFeedback(const KeyFeedbackRow* rows, int count, uint64_t textSize);
  bool BuildVIPStrings(cVIPStringsBase* vip);
  bool BuildCharacterTables();

  IQueryResource* m_query = nullptr;
  const KindCodes& m_kinds;
  orn::IDisplayDevice* m_device = nullptr;
  cMutexSemaphore m_mutex;
  bool m_identifierBlock;

 private:
  // The threads of the updates started, until the manager goes: it waits
  // for them, since each touches the manager until its very end.
  std::vector<HANDLE> m_workers;
  bool ReadLayout(cBinaryFile& file);
  cNarrow DescriptionFolder() const;
};

}  // namespace qk
