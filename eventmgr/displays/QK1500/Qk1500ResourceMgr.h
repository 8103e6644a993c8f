// The second display keyboard's resource manager: its interface in the
// keyboard's slot order, the default resource set (bitmaps, key feedback
// with two lines, favourite labels, built-in texts, character tables) and
// the cache file, which starts with the sector count.
#pragma once

#include "Qk1500Resources.h"
#include "ResourceMgrBase.h"

namespace qk1500 {

class IResourceMgr : public qk::IQueryResource {
 public:
  virtual uint16_t ComputeChecksum(const uint8_t* bytes, uint64_t length) = 0;
  virtual bool SetDevice(orn::IDisplayDevice* device) = 0;
  virtual bool ReadResources(qk::cBinaryFile& file) = 0;
  virtual qk::cBaseResource* CreateBitmapFromName(const qk::cNarrow& key) = 0;
  virtual qk::cBitmapResource* CreateBitmapResource() = 0;
  virtual cFavoriteStrings* CreateFavoriteStrings() = 0;
  virtual qk::cStringResource* CreateStringResource() = 0;
  virtual qk::cCommandSequence* CreateCommandSequence() = 0;
  virtual cVIPStrings* CreateVIPStrings() = 0;
  virtual qk::cRawResource* CreateRawResource() = 0;
  virtual qk::cKeyFeedBackPointerTable* CreateKeyFeedBackTable() = 0;
  virtual cTextBitmapResource* CreateTextBitmapResource() = 0;
  virtual qk::cBaseResource* FindStringResource(const qk::cNarrow& text) = 0;
  virtual qk::cNarrow LoadLocalizedText(const qk::cNarrow& key) = 0;
  virtual qk::cBaseResource* FindBitmapResource(const qk::cNarrow& name) = 0;
  // The labels at (10, 0).
  virtual qk::cBaseResource* GetFavoriteStrings() = 0;
  virtual bool DeleteResource(qk::cBaseResource* resource) = 0;
  virtual bool PlaceResource(qk::cBaseResource* resource, uint64_t size, int32_t kind, int sector) = 0;
  virtual bool GetSectorImage(uint64_t sector, uint8_t out[512]) = 0;
  virtual void ClearScratchSectors(int sector) = 0;
  virtual bool SaveImage(const wchar_t* path) = 0;
  virtual void LockResource(qk::cBaseResource* resource) = 0;

 protected:
  ~IResourceMgr() = default;
};

class cPellamResourceMgr : public qk::cResourceMgrBase, public IResourceMgr, public orn::cThreadStatus {
 public:
  cPellamResourceMgr();

  qk::cBaseResource* FindResourceAt(const qk::cAddress& a) override { return cResourceMgrBase::FindResourceAt(a); }
  uint16_t ComputeChecksum(const uint8_t* b, uint64_t n) override { return cResourceMgrBase::ComputeChecksum(b, n); }
  bool SetDevice(orn::IDisplayDevice* d) override { return cResourceMgrBase::SetDevice(d); }
  bool ReadResources(qk::cBinaryFile& f) override { return cResourceMgrBase::ReadResources(f); }
  qk::cBaseResource* CreateBitmapFromName(const qk::cNarrow& key) override {
    return cResourceMgrBase::CreateBitmapFromName(key);
  }
  qk::cBitmapResource* CreateBitmapResource() override { return cResourceMgrBase::CreateBitmapResource(); }
  cFavoriteStrings* CreateFavoriteStrings() override { return new cFavoriteStrings(this); }
  qk::cStringResource* CreateStringResource() override { return cResourceMgrBase::CreateStringResource(); }
  qk::cCommandSequence* CreateCommandSequence() override { return cResourceMgrBase::CreateCommandSequence(); }
  cVIPStrings* CreateVIPStrings() override { return new cVIPStrings(this); }
  qk::cRawResource* CreateRawResource() override { return cResourceMgrBase::CreateRawResource(); }
  qk::cKeyFeedBackPointerTable* CreateKeyFeedBackTable() override { return cResourceMgrBase::CreateKeyFeedBackTable(); }
  cTextBitmapResource* CreateTextBitmapResource() override { return new cTextBitmapResource(this); }
  qk::cBaseResource* FindStringResource(const qk::cNarrow& t) override { return cResourceMgrBase::FindStringResource(t); }
  qk::cNarrow LoadLocalizedText(const qk::cNarrow& key) override { return cResourceMgrBase::LoadLocalizedText(key); }
  qk::cBaseResource* FindBitmapResource(const qk::cNarrow& n) override { return cResourceMgrBase::FindBitmapResource(n); }
  qk::cBaseResource* GetFavoriteStrings() override { return FindResourceAt(qk::cAddress(10, 0)); }
  bool DeleteResource(qk::cBaseResource* r) override { return cResourceMgrBase::DeleteResource(r); }
  bool PlaceResource(qk::cBaseResource* r, uint64_t size, int32_t kind, int sector) override {
    return cResourceMgrBase::PlaceResource(r, size, kind, sector);
  }
  bool GetSectorImage(uint64_t s, uint8_t out[512]) override { return cResourceMgrBase::GetSectorImage(s, out); }
  void ClearScratchSectors(int sector) override { cResourceMgrBase::ClearScratchSectors(sector); }
  bool SaveImage(const wchar_t* path) override { return cResourceMgrBase::SaveImage(path); }
  void LockResource(qk::cBaseResource* r) override { cResourceMgrBase::LockResource(r); }

  // ResetSectors, then bitmaps, key feedback, favourites, built-in texts
  // and character tables; false at the first step that fails.
  bool BuildResources();
  bool BuildFavorites();
  // Its flash update leaves sectors 5, 6, 26 and 29 alone.
  bool FlashUpdateSkips(uint64_t number) const override {
    return number == 5 || number == 6 || number == 26 || number == 29;
  }

 protected:
  qk::cMemoryBloc* MakeBlock(uint64_t kindCode) override;
};

}  // namespace qk1500
