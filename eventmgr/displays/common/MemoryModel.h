// The mirror of a display keyboard's memory: 32 sectors of 512 bytes, the
// blocks that tile each sector, which sectors changed since they were last
// written, and every sector's exact image with its checksum.
//
// Layout: sectors 0 and 1 scratch (512 data bytes; 1 is also the transfer
// area of sector writes), 2 flash with the CRC of sectors 2-4 in front, 3
// and 4 flash of 512 data bytes, 5-31 flash of 510 bytes with their CRC
// behind.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "LcdTypes.h"

namespace qk {

class cMemorySector;
class cLCDDeviceChannel;

constexpr int kSectorCount = 32;
constexpr int kScratchKind = 0, kFlashKind = 1;
constexpr int32_t kBlockFree = 0, kBlockUsed = 1, kBlockLocked = 2;

// The data bytes a sector of that number holds in the fixed layout.
uint64_t LayoutSize(int number);
int LayoutKind(int number);

class cMemoryBloc : public ISerialize, public IDebugDump {
 public:
  cMemoryBloc() = default;
  cMemoryBloc(const cMemoryBloc&) = delete;
  cMemoryBloc& operator=(const cMemoryBloc&) = delete;
  // The block record; a read refuses a content longer than `maxContent`.
  bool Read(cBinaryFile& file) override;
  bool Write(cBinaryFile& file) override;
  virtual ~cMemoryBloc() = default;

  bool AppendBytes(const void* bytes, uint64_t n);
  bool AppendBytes(const cBuffer& other) { return AppendBytes(other.data, other.length); }
  bool WriteAt(uint64_t offset, const void* bytes, uint64_t n);
  bool WriteAt(uint64_t offset, const cBuffer& other) { return WriteAt(offset, other.data, other.length); }
  void ResizeData(uint64_t n);
  bool InsertBytes(uint64_t offset, const void* bytes, uint64_t n);
  void AddRef() { ++refCount; }
  void Release();
  void MarkDirty();

  cAddress address;
  cBuffer content;
  uint64_t size = 0;
  int32_t state = kBlockFree;
  int64_t refCount = 0;
  int32_t kind = 0;
  cMemorySector* owner = nullptr;
  // Bound of a content read from a file.
  uint32_t maxContent = 512;
};

class cMemorySector : public ISerialize, public IDebugDump {
 public:
  cMemorySector(uint64_t number, uint64_t size, int32_t kind);
  cMemorySector(const cMemorySector&) = delete;
  cMemorySector& operator=(const cMemorySector&) = delete;
  bool Read(cBinaryFile& file) override;
  bool Write(cBinaryFile& file) override;
  virtual ~cMemorySector();

  // First fit of an even size, 1 to `size` bytes.
  bool Allocate(cMemoryBloc* block, uint64_t request);
  // A locked block is refused; the free run from the lowest free block on
  // is merged into one block.
  bool Free(cMemoryBloc* block);
  // All blocks go; one free block covers the sector again.
  void Reset();
  // Drops every block, leaving the list empty (a cache read fills it).
  void DropBlocks();
  void AppendBlock(cMemoryBloc* block);
  // Destroys the blocks merged away or replaced so far.
  void ForgetRetired() { m_retired.clear(); }
  size_t RetiredCount() const { return m_retired.size(); }
  // The data image: `size` bytes, each block's content at its position.
  void DataImage(uint8_t* out) const;

  uint64_t number;
  int32_t kind;
  uint64_t size;
  bool dirty = false;
  uint64_t writeCount = 0;
  std::list<cMemoryBloc*> blocks;

 private:
  void Retire(cMemoryBloc* block);
  // Blocks merged away or replaced stay alive until the sector is reset:
  // callers may still hold them (a deleted resource is not destroyed).
  std::vector<std::unique_ptr<cMemoryBloc>> m_retired;
};

class cMemoryMgr : public ISerialize {
 public:
  cMemoryMgr();
  cMemoryMgr(const cMemoryMgr&) = delete;
  cMemoryMgr& operator=(const cMemoryMgr&) = delete;
  bool Read(cBinaryFile& file) override;
  bool Write(cBinaryFile& file) override;
  virtual ~cMemoryMgr();

  bool CreateLayout();
  cMemorySector* AddSector(uint64_t number, uint64_t size, int32_t kind);
  cMemorySector* FindSector(uint64_t number) const;
  // `sector` 0-31 tries only that sector, -1 or above 31 every sector of
  // the kind in list order.
  bool Place(cMemoryBloc* block, uint64_t size, int32_t kind, int sector);
  bool Free(cMemoryBloc* block);
  void ResetScratch();
  void Clear();
  // Appends the 512-byte image, with the CRC where the layout has one.
  bool SectorImage(const cMemorySector& sector, cBuffer& out) const;
  uint16_t SectorChecksum(const cMemorySector& sector) const;
  bool CopySectorImage(uint64_t number, uint8_t out[512]) const;
  bool WriteImageFile(const wchar_t* path) const;
  // Mode 0 writes every flash sector, 1 those whose CRC differs from the
  // keyboard's (every one when the keyboard's cannot be read), any other
  // the dirty ones; a written sector 2 or 3 pulls the rest of its group.
  // Then the flash sectors' retired blocks go: the edits that left them
  // have ended, and the flash holds the image.
  bool UpdateFlash(int mode, cLCDDeviceChannel& channel);
  // The blocks kept alive after an edit replaced them, in every sector.
  size_t RetiredCount() const;
  // Flash sectors a keyboard's update never writes.
  virtual bool FlashUpdateSkips(uint64_t number) const { return false; }

  const std::list<cMemorySector*>& Sectors() const { return m_all; }
  const std::list<cMemorySector*>& ScratchSectors() const { return m_scratch; }
  const std::list<cMemorySector*>& FlashSectors() const { return m_flash; }

 protected:
  std::list<cMemorySector*> m_all, m_scratch, m_flash, m_group;
};

}  // namespace qk
