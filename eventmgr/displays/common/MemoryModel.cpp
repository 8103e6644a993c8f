/*
 * Models the keyboard's memory as sectors cut into blocks, and turns each sector into a 512-byte
 * image for the device or a file. An edit of a block marks its sector dirty through the owner
 * pointer, and UpdateFlash clears the mark once the sector is written. The order of blocks in a
 * sector is their layout in memory. Sectors must be added in rising number, because sectors 2 to 4
 * form a group that is checksummed and written in list order.
 */
#include "MemoryModel.h"

#include <algorithm>
#include <cstring>

#include "BinaryFile.h"
#include "DeviceChannel.h"

namespace qk {

// A size of 510 leaves two of the 512 bytes for a CRC. Sectors 3 and 4 use all 512 because sector
// 2 carries the CRC for them.
uint64_t LayoutSize(int number) { return number < 2 || number == 3 || number == 4 ? 512 : 510; }
int LayoutKind(int number) { return number < 2 ? kScratchKind : kFlashKind; }

// --- cMemoryBloc ---

bool cMemoryBloc::Write(cBinaryFile& file) {
  const uint8_t where[2] = {address.sector, address.offset};
  const uint32_t n = static_cast<uint32_t>(content.length);
  // The cast to uint32_t keeps a negative state from being sign-extended. The length and bytes at
  // the end are the record that cBuffer::ReadFrom takes back.
  return file.Write(where, 2) && Put<uint64_t>(file, static_cast<uint32_t>(state)) && Put<int64_t>(file, refCount) &&
         Put<uint64_t>(file, size) && Put<uint32_t>(file, n) && (!n || file.Write(content.data, n));
}

bool cMemoryBloc::Read(cBinaryFile& file) {
  uint8_t where[2];
  uint64_t stateWord = 0, reserved = 0;
  int64_t references = 0;
  if (!ReadWhole(file, where, 2)) return false;
  address.Copy(cAddress(where[0], where[1]));
  if (!Get(file, stateWord)) return false;
  state = static_cast<int32_t>(stateWord);
  if (!Get(file, references)) return false;
  refCount = references;
  if (!Get(file, reserved)) return false;
  size = reserved;
  return content.ReadFrom(file, maxContent);
}

bool cMemoryBloc::AppendBytes(const void* bytes, uint64_t n) {
  // The sector is marked even on failure, because a failed append has emptied the content.
  const bool ok = content.Append(bytes, n);
  MarkDirty();
  return ok;
}

// Overwrites present content and does not grow it: of 10 bytes, 4 at offset 6 fit and 4 at offset
// 7 are refused.
bool cMemoryBloc::WriteAt(uint64_t offset, const void* bytes, uint64_t n) {
  if (offset + n > content.length || !bytes) return false;
  if (n) memcpy(content.data + offset, bytes, static_cast<size_t>(n));
  MarkDirty();
  return true;
}

void cMemoryBloc::ResizeData(uint64_t n) {
  content.Reset(n);
  MarkDirty();
}

bool cMemoryBloc::InsertBytes(uint64_t offset, const void* bytes, uint64_t n) {
  if (!content.Insert(bytes, offset, n)) return false;
  MarkDirty();
  return true;
}

void cMemoryBloc::Release() {
  // A release with no reference held takes nothing: a sequence that draws a
  // resource by its address (the inbox's digits) takes no reference but
  // gives its walk's back, and a count below zero would be saved into the
  // cache, which the next start refuses.
  if (refCount <= 0) return;
  const int64_t was = refCount--;
  if (was == 1 && owner) owner->Free(this);
}

void cMemoryBloc::MarkDirty() {
  if (owner) owner->dirty = true;
}

// --- cMemorySector ---

cMemorySector::cMemorySector(uint64_t n, uint64_t s, int32_t k) : number(n), kind(k), size(s) { Reset(); }

cMemorySector::~cMemorySector() {
  for (cMemoryBloc* b : blocks) delete b;
}

// Parks a block that has left the list. It must not be deleted at once, since Free can retire the
// very block whose Release is still running.
void cMemorySector::Retire(cMemoryBloc* block) { m_retired.emplace_back(block); }

void cMemorySector::DropBlocks() {
  for (cMemoryBloc* b : blocks) delete b;
  blocks.clear();
  m_retired.clear();
}

void cMemorySector::Reset() {
  DropBlocks();
  auto* free = new cMemoryBloc;
  free->address = cAddress(static_cast<uint8_t>(number), 0);
  free->size = size;
  free->owner = this;
  blocks.push_back(free);
}

void cMemorySector::AppendBlock(cMemoryBloc* block) {
  block->owner = this;
  blocks.push_back(block);
}

// Takes the first free block that is large enough. Sizes are rounded up to even because addresses
// count 2-byte words: 101 bytes in an empty 510-byte sector take 102 at offset 0, and the other
// 408 become a free block at offset 51. On success the sector owns the block.
bool cMemorySector::Allocate(cMemoryBloc* block, uint64_t request) {
  request += request & 1;
  if (!block || !request || request > size) return false;
  auto it = std::find_if(blocks.begin(), blocks.end(),
                         [&](cMemoryBloc* b) { return b->state == kBlockFree && b->size >= request; });
  if (it == blocks.end()) return false;
  cMemoryBloc* free = *it;
  block->address = free->address;
  if (free->size > request) {
    auto* rest = new cMemoryBloc;
    rest->address = cAddress(free->address.sector, static_cast<uint8_t>(free->address.offset + request / 2));
    rest->size = free->size - request;
    rest->owner = this;
    blocks.insert(std::next(it), rest);
  }
  *it = block;
  Retire(free);
  block->size = request;
  block->state = kBlockUsed;
  block->owner = this;
  dirty = true;
  return true;
}

// Joins the sector's first free block with the free ones directly behind it: 100, 50 and 60 bytes
// in a row become one block of 210. Free blocks behind a used one are left as they are. Freed
// bytes stay in the content, so DataImage still copies them until the place is allocated again.
bool cMemorySector::Free(cMemoryBloc* block) {
  if (!block || block->state == kBlockLocked) return false;
  block->state = kBlockFree;
  auto first = std::find_if(blocks.begin(), blocks.end(), [](cMemoryBloc* b) { return b->state == kBlockFree; });
  if (first != blocks.end()) {
    for (auto next = std::next(first); next != blocks.end() && (*next)->state == kBlockFree;
         next = std::next(first)) {
      (*first)->size += (*next)->size;
      (*first)->content.Append((*next)->content);
      Retire(*next);
      blocks.erase(next);
    }
  }
  dirty = true;
  return true;
}

// A block starts where the reserved sizes before it end, not their bytes: behind a block with 102
// reserved and 40 filled, the next starts at 102 and the gap is zero. Content that would pass the
// sector's end is left out whole. The caller provides size bytes.
void cMemorySector::DataImage(uint8_t* out) const {
  memset(out, 0, static_cast<size_t>(size));
  uint64_t at = 0;
  for (const cMemoryBloc* b : blocks) {
    if (at + b->content.length <= size && b->content.length) memcpy(out + at, b->content.data, b->content.length);
    at += b->size;
  }
}

bool cMemorySector::Write(cBinaryFile& file) {
  if (!Put<uint64_t>(file, number) || !Put<uint64_t>(file, static_cast<uint32_t>(kind)) ||
      !Put<uint64_t>(file, size) || !Put<uint64_t>(file, blocks.size()))
    return false;
  for (cMemoryBloc* b : blocks)
    if (!b->Write(file)) return false;
  return true;
}

bool cMemorySector::Read(cBinaryFile& file) {
  DropBlocks();
  uint64_t n = 0, k = 0, s = 0, count = 0;
  if (!Get(file, n) || !Get(file, k) || !Get(file, s) || !Get(file, count)) return false;
  number = n;
  kind = static_cast<int32_t>(k);
  size = s;
  // A block takes at least one 2-byte word, so a 512-byte sector has at most 256 of them.
  if (count > 256) return false;
  for (uint64_t i = 0; i < count; ++i) {
    auto* b = new cMemoryBloc;
    if (!b->Read(file)) {
      delete b;
      return false;
    }
    AppendBlock(b);
  }
  return true;
}

// --- cMemoryMgr ---

cMemoryMgr::cMemoryMgr() { CreateLayout(); }

cMemoryMgr::~cMemoryMgr() { Clear(); }

bool cMemoryMgr::Write(cBinaryFile& file) {
  if (!Put<uint64_t>(file, m_all.size())) return false;
  for (cMemorySector* s : m_all)
    if (!s->Write(file)) return false;
  return true;
}

bool cMemoryMgr::Read(cBinaryFile&) {
  Clear();
  return true;
}

// Only m_all owns the sectors; the other lists point at the same objects and must be emptied with
// it.
void cMemoryMgr::Clear() {
  for (cMemorySector* s : m_all) delete s;
  m_all.clear();
  m_scratch.clear();
  m_flash.clear();
  m_group.clear();
}

cMemorySector* cMemoryMgr::AddSector(uint64_t number, uint64_t size, int32_t kind) {
  auto* s = new cMemorySector(number, size, kind);
  m_all.push_back(s);
  if (kind == kScratchKind) m_scratch.push_back(s);
  if (kind == kFlashKind) m_flash.push_back(s);
  if (number >= 2 && number <= 4) m_group.push_back(s);
  return s;
}

bool cMemoryMgr::CreateLayout() {
  Clear();
  bool ok = true;
  for (int n = 0; n < kSectorCount; ++n) ok = AddSector(n, LayoutSize(n), LayoutKind(n)) && ok;
  return ok;
}

cMemorySector* cMemoryMgr::FindSector(uint64_t number) const {
  for (cMemorySector* s : m_all)
    if (s->number == number) return s;
  return nullptr;
}

// A negative sector or one above 31 stands for any sector of the kind; a named sector must be of
// that kind as well.
bool cMemoryMgr::Place(cMemoryBloc* block, uint64_t size, int32_t kind, int sector) {
  if (sector > 31) sector = -1;
  for (cMemorySector* s : m_all) {
    if (s->kind != kind || (sector >= 0 && s->number != static_cast<uint64_t>(sector))) continue;
    if (s->Allocate(block, size)) return true;
  }
  return false;
}

bool cMemoryMgr::Free(cMemoryBloc* block) {
  if (!block || !block->owner) return false;
  cMemorySector* s = FindSector(block->owner->number);
  return s && s->Free(block);
}

void cMemoryMgr::ResetScratch() {
  for (cMemorySector* s : m_scratch) s->Reset();
}

// For sector 2 the CRC covers 510 + 512 + 512 = 1534 bytes, the data of sectors 2 to 4 in a row.
uint16_t cMemoryMgr::SectorChecksum(const cMemorySector& sector) const {
  if (sector.size != 510) return 0;
  if (sector.number != 2) {
    uint8_t data[510];
    sector.DataImage(data);
    return ComputeCrc16(data, sizeof data);
  }
  std::vector<uint8_t> group;
  for (cMemorySector* s : m_group) {
    std::vector<uint8_t> data(static_cast<size_t>(s->size));
    s->DataImage(data.data());
    group.insert(group.end(), data.begin(), data.end());
  }
  return ComputeCrc16(group.data(), group.size());
}

// Sector 2 has its CRC in front, which leaves the group's 1534 data bytes unbroken across three
// images; other 510-byte sectors have it at bytes 510 and 511. The image is appended, so
// WriteImageFile can collect all sectors in one buffer.
bool cMemoryMgr::SectorImage(const cMemorySector& sector, cBuffer& out) const {
  uint8_t image[512] = {};
  if (sector.size == 512) {
    sector.DataImage(image);
  } else if (sector.size == 510) {
    const uint16_t crc = SectorChecksum(sector);
    const bool front = sector.number == 2;
    sector.DataImage(image + (front ? 2 : 0));
    image[front ? 0 : 510] = static_cast<uint8_t>(crc >> 8);
    image[front ? 1 : 511] = static_cast<uint8_t>(crc);
  } else {
    return false;
  }
  return out.Append(image, sizeof image);
}

bool cMemoryMgr::CopySectorImage(uint64_t number, uint8_t out[512]) const {
  const cMemorySector* s = FindSector(number);
  if (!s) return false;
  cBuffer image;
  if (!SectorImage(*s, image) || image.length != 512) return false;
  memcpy(out, image.data, 512);
  return true;
}

// The images are built before the file is opened, so a sector that has none fails without touching
// an existing file.
bool cMemoryMgr::WriteImageFile(const wchar_t* path) const {
  cBuffer all;
  for (const cMemorySector* s : m_all)
    if (!SectorImage(*s, all)) return false;
  cBinaryFile file;
  if (!file.Open(path, kFileSave, nullptr)) return false;
  const bool ok = file.Write(all.data, static_cast<uint32_t>(all.length));
  file.Close();
  return ok;
}

// Mode 0 writes the sectors whatever their state, mode 1 those whose CRC differs from the
// keyboard's, or all when its table cannot be read, and any other mode the dirty ones. A failed
// write leaves the dirty mark as it was, so a marked sector is taken again by a later update of
// changed sectors.
bool cMemoryMgr::UpdateFlash(int mode, cLCDDeviceChannel& channel) {
  uint8_t table[64] = {};
  const bool haveChecksums = channel.ReadSectorChecksums(1, 0, table);
  for (auto it = m_flash.begin(); it != m_flash.end(); ++it) {
    cMemorySector* s = *it;
    if (FlashUpdateSkips(s->number)) continue;
    bool write = false;
    if (mode == 0) {
      write = true;
    } else if (mode == 1) {
      if (!haveChecksums) {
        write = true;
      } else if (s->size == 510 && s->number < 32) {
        // The table holds two bytes for a sector, high byte first: sector 5 is at 10 and 11.
        // Sectors 3 and 4 are not compared themselves, as the CRC of sector 2 covers them.
        const uint16_t crc = SectorChecksum(*s);
        write = table[2 * s->number] != static_cast<uint8_t>(crc >> 8) ||
                table[2 * s->number + 1] != static_cast<uint8_t>(crc);
      }
    } else {
      // Sector 2 carries the CRC of its group: a change in 3 or 4 rewrites
      // it (and with it the group), or the keyboard keeps a stale CRC.
      write = s->dirty || (s->number == 2 && std::any_of(m_group.begin(), m_group.end(),
                                                         [](const cMemorySector* g) { return g->dirty; }));
    }
    if (!write) {
      // The keyboard holds it already: a later update of the changed
      // sectors leaves it alone.
      if (mode == 1) s->dirty = false;
      continue;
    }
    // Sector 2 carries the CRC of 2 to 4: writing 2 or 3 writes the rest of
    // the group behind it.
    const uint64_t last = s->number == 2 || s->number == 3 ? 4 : s->number;
    for (;;) {
      cBuffer bytes;
      if (SectorImage(*s, bytes) && bytes.length == 512 && channel.WriteSector(static_cast<uint8_t>(s->number), bytes.data)) {
        ++s->writeCount;
        s->dirty = false;
      }
      if (s->number >= last) break;
      auto next = std::next(it);
      if (next == m_flash.end()) break;
      // The outer loop's iterator moves along, so the rest of the group is not visited a second
      // time.
      it = next;
      s = *it;
    }
  }
  // The edits that retired them ran under the lock this update holds; only
  // the screens use the scratch sectors meanwhile, so theirs stay.
  for (cMemorySector* flash : m_flash) flash->ForgetRetired();
  return true;
}

// Scratch sectors count too; their retired blocks stay until ResetScratch or Clear.
size_t cMemoryMgr::RetiredCount() const {
  size_t n = 0;
  for (const cMemorySector* s : m_all) n += s->RetiredCount();
  return n;
}

}  // namespace qk
