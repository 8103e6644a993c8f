// The onboard memory cache: sectors and their CRCs, the directory in
// sector 1, macro placement across sectors for hardware slots and
// overspilling RAM profiles, slots, the device name and the write status.
#include <cstring>

#include "MemoryManager.h"

namespace {

// RebuildDirectory copies these tables into sector 1 at bytes 136, 184 and 204. The two longest
// that sit back to back just fit: 184 + 19 = 203 and 204 + 19 = 223, one byte short of the end
// byte it puts at 224. A longer table needs new offsets there.
constexpr BYTE kFlip3D[23] = {0x22, 0x04, 0x20, 0x2B, 0x21, 0x2B, 0x61, 0x01, 0x90, 0x01, 0x4E, 0x00,
                              0x20, 0x2B, 0x21, 0x2B, 0xC0, 0x45, 0x01, 0x4A, 0x23, 0x04, 0xFF};
constexpr BYTE kZoomIn[19] = {0x22, 0x01, 0x24, 0x01, 0x61, 0x01, 0x90, 0x01, 0x64, 0x00,
                              0x24, 0x01, 0x98, 0x45, 0x01, 0x61, 0x23, 0x01, 0xFF};
constexpr BYTE kZoomOut[19] = {0x22, 0x01, 0x24, 0xFF, 0x61, 0x01, 0x90, 0x01, 0x6E, 0x00,
                               0x24, 0xFF, 0x98, 0x45, 0x01, 0x6B, 0x23, 0x01, 0xFF};
constexpr BYTE kOlderZoomIn[10] = {0x22, 0x01, 0x24, 0x01, 0xA1, 0x80, 0x02, 0x23, 0x01, 0xFF};
constexpr BYTE kOlderZoomOut[10] = {0x22, 0x01, 0x24, 0xFF, 0xA1, 0x80, 0x02, 0x23, 0x01, 0xFF};

// A sector keeps five bytes free at its end for a jump (and the CRC).
constexpr int kReserve = 5;
// A macro sector with fewer used bytes than this still takes overspill.
constexpr int kOverspillRoom = 492;

}  // namespace

// The values fill tFamilyGeometry in the order of its fields, and they depend on each other. The
// button entries end where the header ends, for example 35 + 3 * 13 = 74, and the dummy word is
// half the RAM capacity, for example 218 * 2 = 436.
tFamilyGeometry GeometryOf(const tDeviceFamily& f) {
  if (f.IsMarbeck) return {16, 436, 218, 74, 13, 35, 20};
  if (f.IsLensa09) return {16, 322, 161, 78, 13, 39, 35};
  return {24, 344, 172, 56, 11, 23, 19};
}

// ReadCacheFile runs this before an image from disk is used, because the placement code takes
// these counts and sector numbers as indexes without checking most of them again. Each count is
// tested before the loop that relies on it.
bool CacheImageSound(const tCacheImage& c, const tFamilyGeometry& g) {
  auto within = [](long long v, long long low, long long high) { return v >= low && v <= high; };
  // Only sectors 7 to lastSector hold overflowing macros, so a sector list has at most lastSector
  // - 6 entries: 18 for the family with 24 sectors, which is the size of the arrays.
  const int lists = g.lastSector - 6;
  for (const tSectorRecord& s : c.sectors) {
    // Overspill lies behind the hardware data, so its limit shrinks with it: 300 used bytes leave
    // at most 212 for overspill.
    if (!within(s.used, 0, kSectorSize) || !within(s.overspillUsed, 0, kSectorSize - s.used) ||
        !within(s.userCount, 0, kOverspillRecords))
      return false;
    for (int u = 0; u < s.userCount; ++u)
      if (!within(s.users[u], 0, kOverspillRecords - 1)) return false;
  }
  for (const tSlotRecord& r : c.slots) {
    // A slot may fill its home sector and each macro sector: (24 - 5) * 512 = 9728 bytes, equal to
    // kMaxImage.
    if (!within(r.length, 0, (g.lastSector - 5) * kSectorSize) || !within(r.sectorCount, 0, lists)) return false;
    for (int k = 0; k < r.sectorCount; ++k)
      if (!within(r.sectors[k], 7, g.lastSector)) return false;
  }
  for (const tOverspillRecord& r : c.overspill) {
    if (!within(r.length, 0, kMaxImage) || !within(r.sectorCount, 0, lists) || !within(r.nameLength, 0, 512))
      return false;
    for (int k = 0; k < r.sectorCount; ++k)
      if (!within(r.sectors[k], 7, g.lastSector)) return false;
  }
  if (!within(c.dpiEntries, 0, kDpiEntries)) return false;
  for (int i = 0; i < c.dpiEntries; ++i)
    if (!within(c.dpiNames[i].length, 0, 512) || !within(c.dpiIndex[i], 0, 4)) return false;
  return within(c.nameLength, 0, kDeviceNameBytes);
}

// Works bit by bit with the highest bit first. Callers pass 510 bytes, since the last two of a
// sector are where its own CRC goes.
unsigned short ComputeSectorCrc(const BYTE* data, size_t length) {
  unsigned short crc = 0xFFFF;
  for (size_t i = 0; i < length; ++i) {
    crc ^= static_cast<unsigned short>(data[i] << 8);
    for (int k = 0; k < 8; ++k)
      crc = static_cast<unsigned short>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

// The top three bits of the opcode decide the length: 0x20 to 0x3F take 2 bytes, 0x40 to 0x5F take
// 3, 0x60 to 0x7F take 5 and the rest 1. The jump 0x44 that PlaceMacro writes is therefore 3 bytes
// long, and the terminator 0xFF is 1.
int OpcodeLength(BYTE opcode) {
  switch (opcode >> 5) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 5;
    default: return 1;
  }
}

// Turns the offline error into success and records it in the shared state; other errors stay in e.
// Callers can then return 0 while the dirty marks keep the work for a later synchronisation.
bool CProfileMemoryManager::WentOffline(int& e) {
  if (e != PMM_DEVICE_OFFLINE) return false;
  m_pState->Online = 0;
  e = 0;
  return true;
}

// Gives a sector that the cache does not hold yet the content of erased flash. A valid sector is
// left alone, so calling this twice loses nothing.
void CProfileMemoryManager::InitSector(int n) {
  tSectorRecord& s = Cache()->sectors[n];
  if (s.valid) return;
  memset(s.data, 0xFF, sizeof s.data);
  s.valid = 1;
  s.dirty = 1;
  m_pState->cacheDirty = 1;
}

// Writes the one cached sector n to the mouse. When offline it returns 0 and leaves the dirty mark
// as it is, so 0 does not prove that the sector was written.
int CProfileMemoryManager::FlushSectors(int n) {
  if (!m_pState->Online) return 0;
  tSectorRecord& s = Cache()->sectors[n];
  m_pState->cacheDirty = 1;
  if (n == 1) EnterSafeMode(true, 0, 0);
  // Stays set until the whole sector is written, so a write that breaks off is still known to be
  // outstanding.
  s.dirty = 1;
  // Sectors 1 to 6 carry their CRC in the last two bytes, high byte first. It must be computed
  // here, after the last change to the data and before the transfer.
  if (n >= 1 && n <= 6) {
    const unsigned short crc = ComputeSectorCrc(s.data, 510);
    s.data[510] = static_cast<BYTE>(crc >> 8);
    s.data[511] = static_cast<BYTE>(crc);
  }
  int e = m_pDevice->EraseSector(n);
  // Erased flash reads FF, so long runs of FF need no transfer.
  auto write = [&](int from, int to) { return m_pDevice->WriteSector(n, from / 2, s.data + from, to - from); };
  int piece = 0;
  // piece is the start of the stretch not yet written, and at scans ahead of it in steps of two.
  // If bytes 100 to 199 are FF and the rest is not, the loop writes 0 to 99, moves piece to 200,
  // and the write after the loop sends 200 to 511.
  for (int at = 0; !e && at < kSectorSize;) {
    if (s.data[at] != 0xFF) {
      at += 2;
      continue;
    }
    int next = at + 1;
    while (next < kSectorSize && s.data[next] == 0xFF) ++next;
    // WriteSector is given a word offset, so a piece must start on an even byte. If data resumes
    // at 201, the piece starts at 200 and carries one FF along.
    const int even = next & ~1;
    // A gap of 16 bytes or fewer is sent along with the data around it rather than splitting the
    // transfer.
    if (even - at > 16) {
      if (at > piece) e = write(piece, at);
      piece = even;
    }
    at = even + 2;
  }
  // When the sector ends in a long run of FF, piece is already 512 and nothing remains to send. A
  // sector of nothing but FF is only erased.
  if (!e && piece < kSectorSize) e = write(piece, kSectorSize);
  if (WentOffline(e)) return 0;
  // A failed erase or write leaves the sector half done: the mouse stays in
  // safe mode, and the next write of the sector leaves it.
  if (e) return e;
  if (n == 1) LeaveSafeMode();
  if (m_pState->Online) s.dirty = 0;
  return 0;
}

// The list holds two bytes per sector, high byte first and starting with sector 1, so the CRC of
// sector 3 is at bytes 4 and 5. One mismatch means that the cache no longer matches the mouse.
bool CProfileMemoryManager::CheckSectorCrcs(const BYTE* list, int last) {
  for (int k = 1; k <= last; ++k) {
    const tSectorRecord& s = Cache()->sectors[k];
    // A sector that was never cached has nothing to compare, and a dirty one is expected to differ
    // until it is flushed.
    if (!s.valid || s.dirty) continue;
    const unsigned short reported = static_cast<unsigned short>(list[2 * (k - 1)] << 8 | list[2 * (k - 1) + 1]);
    if (ComputeSectorCrc(s.data, 510) != reported) return false;
  }
  return true;
}

// Reads five entries of three bytes: home sector, zero, LED pattern. An entry of 3, 0, 5 marks
// slot 1 as on the device with LED pattern 5.
int CProfileMemoryManager::ReadDirectory() {
  tCacheImage* c = Cache();
  if (const int e = m_pDevice->ReadSector(1, 0, c->sectors[1].data, 15)) return e;
  // Cleared first, so that a slot the mouse no longer lists does not keep its old mark.
  for (tSlotRecord& slot : c->slots) slot.onDevice = slot.deviceLed = 0;
  for (int i = 0; i < 5; ++i) {
    const BYTE* entry = c->sectors[1].data + 3 * i;
    // The first entry that does not name a home sector from 2 to 6 ends the list; the FF filling
    // of RebuildDirectory does this.
    if (entry[0] < 2 || entry[0] > 6 || entry[1] != 0) break;
    c->slots[entry[0] - 2].onDevice = 1;
    c->slots[entry[0] - 2].deviceLed = entry[2];
  }
  // AssignSlot rebuilds the directory only once this is set. A rebuild before the merge would drop
  // the slots that only the mouse knows about.
  c->directoryMerged = 1;
  m_pState->cacheDirty = 1;
  return 0;
}

// Composes the directory from the slot records in the cached sector 1; writing it to the mouse is
// left to FlushSectors.
void CProfileMemoryManager::RebuildDirectory() {
  tCacheImage* c = Cache();
  BYTE* data = c->sectors[1].data;
  auto put = [&](int at, const BYTE* bytes, size_t n) {
    // Equal bytes leave the sector unmarked, which spares it an erase and write when nothing
    // changed.
    if (memcmp(data + at, bytes, n) == 0) return;
    memcpy(data + at, bytes, n);
    c->sectors[1].dirty = 1;
    m_pState->cacheDirty = 1;
  };
  // Five entries take 15 bytes, so at least one entry of FF always follows as the end of the list.
  BYTE directory[18];
  memset(directory, 0xFF, sizeof directory);
  int used = 0;
  for (int slot = 0; slot < 5; ++slot) {
    const tSlotRecord& r = c->slots[slot];
    // Entries are packed without gaps: with only slots 0 and 3 present, the list names sectors 2
    // and 5. Slots listed by the mouse but not assigned here keep their entry and their own LED
    // pattern.
    if (!r.assigned && !r.onDevice) continue;
    directory[3 * used] = static_cast<BYTE>(slot + 2);
    directory[3 * used + 1] = 0;
    directory[3 * used + 2] = r.assigned ? r.led : r.deviceLed;
    ++used;
  }
  put(0, directory, sizeof directory);
  const BYTE end = 0xFF;
  put(224, &end, 1);
  if (IsLensa09 || IsMarbeck) {
    put(136, kFlip3D, sizeof kFlip3D);
    put(184, kZoomIn, sizeof kZoomIn);
    put(204, kZoomOut, sizeof kZoomOut);
  } else {
    put(184, kOlderZoomIn, sizeof kOlderZoomIn);
    put(204, kOlderZoomOut, sizeof kOlderZoomOut);
  }
}

// Copies one macro from the image behind what the target sector already holds and points the
// button entry to the copy. When a sector is full, a jump carries the macro on into another one.
// owner is a slot index for hardware and an overspill record index otherwise; currentSector moves
// along so that the next macro follows this one.
int CProfileMemoryManager::PlaceMacro(bool hardware, s_buttonvector* entry, int* currentSector, const BYTE* image,
                                      int length, int owner) {
  tCacheImage* c = Cache();
  const tFamilyGeometry g = Geometry();
  // The entry addresses the image by 512-byte page and word: type 1 with b1 10 is byte 512 + 20 =
  // 532.
  int source = entry->type * kSectorSize + entry->b1 * 2;
  int sector = *currentSector;
  auto freeAt = [&](const tSectorRecord& s) { return hardware ? s.used : s.used + s.overspillUsed; };
  auto setEnd = [&](tSectorRecord& s, int end) {
    if (hardware)
      s.used = end;
    else
      s.overspillUsed = end - s.used;
  };
  // Entries and jumps count in words, so a macro starts on an even byte: a sector filled to 79
  // gives byte 80 and b1 40. The source was taken from the entry above, before these fields are
  // overwritten.
  int at = (freeAt(c->sectors[sector]) + 1) / 2 * 2;
  entry->type = static_cast<unsigned char>(sector);
  entry->b1 = static_cast<unsigned char>(at / 2);
  for (;;) {
    tSectorRecord& s = c->sectors[sector];
    const int room = sector == 0 ? g.ramCapacity : kSectorSize;
    while (source < length) {
      const BYTE op = image[source];
      const int n = OpcodeLength(op);
      if (source + n > length) return PMM_ERROR_MACRO_NOT_TERMINATED;
      // Instructions are never split between sectors. In a full sector the code reaches byte 507
      // at most, leaving 507 to 509 for the jump and 510 and 511 for the CRC.
      if (at + n > room - kReserve) break;
      memcpy(s.data + at, image + source, n);
      at += n;
      source += n;
      if (op == 0xFF) {
        setEnd(s, at);
        *currentSector = sector;
        return 0;
      }
    }
    // The copy loop ends either for lack of room or because the image ran out. In the second case
    // no terminator was found, and a jump would lead nowhere.
    if (source >= length) return PMM_ERROR_MACRO_NOT_TERMINATED;
    const int jump = at;
    s.data[jump] = 0x44;
    s.data[jump + 1] = s.data[jump + 2] = 0;
    // The jump must count as used before the search below. It ends at byte 506 or later in a macro
    // sector, above kOverspillRoom, so the search cannot choose the sector it is leaving.
    setEnd(s, jump + 3);

    int next = 0;
    for (int k = 7; k <= g.lastSector && !next; ++k) {
      tSectorRecord& candidate = c->sectors[k];
      if (!candidate.valid) {
        InitSector(k);
        next = k;
      } else if (hardware && candidate.used == 0) {
        // Hardware slots go before overspill: a sector without hardware data is taken even if RAM
        // profiles keep macros there, and those profiles are dropped from the cache.
        FreeSectorOverspill(k);
        next = k;
      } else if (!hardware && candidate.used + candidate.overspillUsed < kOverspillRoom) {
        next = k;
      }
    }
    if (!next) {
      // A hardware slot has tried each macro sector by now. Overspill can still push out the
      // profiles that were unused the longest.
      if (hardware) return PMM_ERROR_OUT_OF_SPACE;
      next = FindStealableSector(owner);
      if (!next) return PMM_ERROR_OUT_OF_SPACE;
      FreeSectorOverspill(next);
    }
    tSectorRecord& n = c->sectors[next];
    int* count = hardware ? &c->slots[owner].sectorCount : &c->overspill[owner].sectorCount;
    short* list = hardware ? c->slots[owner].sectors : c->overspill[owner].sectors;
    if (*count >= g.lastSector - 6) return PMM_ERROR_OUT_OF_SPACE;
    list[(*count)++] = static_cast<short>(next);
    if (!hardware) {
      if (n.userCount >= kOverspillRecords) return PMM_ERROR_OUT_OF_SPACE;
      n.users[n.userCount++] = static_cast<short>(owner);
    }
    at = (freeAt(n) + 1) / 2 * 2;
    // Only now is the target known. If sector 9 is filled to byte 101, the macro goes on at 102
    // and the jump reads 0x44, 9, 51.
    s.data[jump + 1] = static_cast<BYTE>(next);
    s.data[jump + 2] = static_cast<BYTE>(at / 2);
    m_pState->cacheDirty = 1;
    // A macro sector is written as soon as the macro leaves it, with its jump complete. Sector 0
    // and the home sectors 2 to 6 are left to the caller, which may still change their button
    // entries.
    if (sector > 6)
      if (const int e = FlushSectors(sector)) return e;
    n.dirty = 1;
    sector = next;
  }
}

// Works on the header already copied to its target, so the entries there are rewritten while the
// image keeps its own addresses. Entries from 0x80 up refer to no macro and stay as they are.
int CProfileMemoryManager::PlaceButtons(bool hardware, BYTE* header, int* currentSector, const BYTE* image, int length,
                                        int owner) {
  const tFamilyGeometry g = Geometry();
  int result = 0;
  for (int b = 0; b < g.buttons; ++b) {
    auto* entry = reinterpret_cast<s_buttonvector*>(header + g.firstButton + 3 * b);
    if (entry->type >= 0x80) continue;
    if (entry->type == 0x7F) {
      entry->type = 1;  // the built-in macros live in sector 1
      continue;
    }
    // A macro that cannot be placed costs only its own button, which gets a plain entry instead.
    // The others are still placed, and the first error is reported at the end.
    if (const int e = PlaceMacro(hardware, entry, currentSector, image, length, owner)) {
      *entry = {0x8F, 0, 0};
      if (!result) result = e;
    }
  }
  return result;
}

// Ages count uses, not time: the touched record returns to 0 and the other occupied ones grow by
// one. An age of -1 stays fixed.
void CProfileMemoryManager::TouchOverspillProfile(int i) {
  tCacheImage* c = Cache();
  for (int k = 0; k < kOverspillRecords; ++k) {
    tOverspillRecord& r = c->overspill[k];
    if (k == i)
      r.age = 0;
    else if (r.length != 0 && r.age != -1)
      ++r.age;
  }
  m_pState->cacheDirty = 1;
}

// Returns kOverspillRecords when no record is occupied, which FreeOverspillProfile ignores as out
// of range. Of equal ages the lower index wins.
int CProfileMemoryManager::FindOldestOverspillProfile() {
  int oldest = kOverspillRecords;
  for (int k = 0; k < kOverspillRecords; ++k) {
    const tOverspillRecord& r = Cache()->overspill[k];
    if (r.length != 0 && (oldest == kOverspillRecords || r.age > Cache()->overspill[oldest].age)) oldest = k;
  }
  return oldest;
}

// Removes the record from the user list of each sector it occupies and marks it free with length
// 0.
void CProfileMemoryManager::FreeOverspillProfile(int i) {
  if (i < 0 || i >= kOverspillRecords) return;
  tCacheImage* c = Cache();
  const int last = Geometry().lastSector;
  tOverspillRecord& r = c->overspill[i];
  for (int k = 0; k < r.sectorCount && k < 18; ++k) {
    const int n = r.sectors[k];
    if (n < 0 || n > last) break;
    tSectorRecord& s = c->sectors[n];
    if (s.userCount < 0 || s.userCount > kOverspillRecords) break;
    int kept = 0;
    for (int u = 0; u < s.userCount; ++u)
      if (s.users[u] != i) s.users[kept++] = s.users[u];
    s.userCount = kept;
    // The space comes back only with the last user, because macros of several profiles lie one
    // behind the other. If records 4 and 7 share a sector, freeing 4 gains no room there.
    if (kept == 0) s.overspillUsed = 0;
  }
  r.sectorCount = 0;
  r.length = 0;
  r.nameLength = 0;
  m_pState->cacheDirty = 1;
}

// Drops each profile with a macro in this sector as a whole, including its parts in other sectors,
// since a profile with a piece missing cannot be run.
void CProfileMemoryManager::FreeSectorOverspill(int n) {
  tSectorRecord& s = Cache()->sectors[n];
  // FreeOverspillProfile edits the user lists of the sectors, so the loop runs over a copy.
  short users[kOverspillRecords];
  const int count = s.userCount >= 0 && s.userCount <= kOverspillRecords ? s.userCount : 0;
  memcpy(users, s.users, sizeof users);
  s.userCount = 0;
  s.overspillUsed = 0;
  for (int u = 0; u < count; ++u) FreeOverspillProfile(users[u]);
}

// Picks a macro sector whose overspill may be thrown out, or returns 0 when there is none; sector
// 0 is never a macro sector. A sector counts as old as its oldest user, so users with ages 2 and 9
// make it 9. The caller does the freeing.
int CProfileMemoryManager::FindStealableSector(int /*owner*/) {
  tCacheImage* c = Cache();
  int best = 0;
  unsigned bestAge = 0;
  for (int n = 7; n <= Geometry().lastSector; ++n) {
    const tSectorRecord& s = c->sectors[n];
    if (s.used >= kOverspillRoom) continue;
    if (s.userCount == 0) return n;
    if (s.userCount > kOverspillRecords || s.userCount < 0) return 0;
    unsigned age = 0;
    for (int u = 0; u < s.userCount; ++u) {
      if (s.users[u] < 0 || s.users[u] >= kOverspillRecords) return 0;
      const unsigned a = static_cast<unsigned>(c->overspill[s.users[u]].age);
      if (u == 0 || a > age) age = a;
    }
    if (!best || age > bestAge) {
      best = n;
      bestAge = age;
    }
  }
  return best;
}

// Called by AssignSlot with the lock held and the device online. The steps run in safe mode:
// release the old macro sectors, build the home sector, place the macros, then flush. A placement
// error is returned only after the rest of the slot has been written.
int CProfileMemoryManager::SaveSlot(int slot) {
  tCacheImage* c = Cache();
  tSlotRecord& r = c->slots[slot];
  const tFamilyGeometry g = Geometry();
  EnterSafeMode(false, slot, r.length);
  m_pState->cacheDirty = 1;
  for (int k = 0; k < r.sectorCount && k < 18; ++k) {
    const int n = r.sectors[k];
    if (n < 7 || n > g.lastSector) continue;
    // overspillUsed counts from the end of used, so it would point to the wrong bytes once used is
    // 0. The overspill therefore has to go too.
    c->sectors[n].used = 0;
    FreeSectorOverspill(n);
  }
  r.sectorCount = 0;
  int result = 0;
  if (r.length > 0) {
    // Slots 0 to 4 live in sectors 2 to 6. An empty slot skips this part and only gives up its
    // macro sectors.
    const int home = slot + 2;
    InitSector(home);
    tSectorRecord& s = c->sectors[home];
    s.dirty = 1;
    memset(s.data, 0xFF, sizeof s.data);
    memcpy(s.data, r.image, g.header);
    // Macros start right behind the header, so this must be set before PlaceButtons asks for the
    // free position.
    s.used = g.header;
    int current = home;
    result = PlaceButtons(true, s.data, &current, r.image, r.length, slot);
    // PlaceMacro has flushed the macro sectors it left; the one it ended in is still open. The
    // home sector goes last, when its button entries and jumps are final and their targets are
    // written.
    int e = current != home ? FlushSectors(current) : 0;
    if (!e) e = FlushSectors(home);
    // The slot is half written: it must not run again before the next save
    // completes it, which leaves safe mode.
    if (e) return e;
  }
  LeaveSafeMode();
  // Offline part-way, the slot stays to be saved whole at the next
  // synchronisation, in safe mode again.
  if (m_pState->Online) r.dirty = 0;
  return result;
}

// A length of 0 clears the slot. The cache is changed first and the mouse second, so an assignment
// made offline is kept and written later.
int CProfileMemoryManager::AssignSlot(int slot, int ledPattern, const BYTE* image, int length, const BYTE* name,
                                      int nameLength) {
  if (!m_initialised || !m_pState) return PMM_ERROR_NOT_INITIALIZED;
  if (slot < 0 || slot > 4) return PMM_ERROR_INVALID_SLOT;
  const tFamilyGeometry g = Geometry();
  if (length > 0 && length < g.header) return PMM_ERROR_PROFILE_TOO_SHORT;
  if (length > (g.lastSector - 5) * kSectorSize) return PMM_ERROR_OUT_OF_SPACE;
  if (nameLength > 512) return PMM_ERROR_NAME_TOO_LONG;
  if (!Lock()) return PMM_ERROR_COULD_NOT_CREATE_MUTEX;
  tCacheImage* c = Cache();
  tSlotRecord& r = c->slots[slot];
  tNameRecord& stored = m_pState->slotNames[slot];
  stored.length = static_cast<short>(nameLength > 0 ? nameLength : 0);
  if (nameLength > 0) memcpy(stored.name, name, nameLength);
  // An unchanged image is not marked again, but a dirty mark from an earlier unfinished save stays
  // and leads to a new attempt below.
  if (r.length != length || (length > 0 && memcmp(r.image, image, length) != 0)) {
    if (length > 0) memcpy(r.image, image, length);
    r.length = length;
    r.dirty = 1;
    m_pState->cacheDirty = 1;
  }
  const BYTE assigned = length > 0 ? 1 : 0;
  // A slot known only from the directory of the mouse becomes one of the cache here, even if LED
  // pattern and state are equal.
  if (r.assigned != assigned || r.led != ledPattern || r.onDevice) {
    r.assigned = assigned;
    r.led = static_cast<BYTE>(ledPattern);
    r.onDevice = 0;
    m_pState->cacheDirty = 1;
    if (c->directoryMerged) RebuildDirectory();
  }
  int e = 0;
  if (r.dirty && m_pState->Online) e = SaveSlot(slot);
  // The directory follows the slot, so it does not announce a profile whose save has just failed.
  if (!e && c->sectors[1].dirty) e = FlushSectors(1);
  if (!e && m_pState->cacheDirty) e = CacheWriteToFile();
  WentOffline(e);
  Unlock();
  return e;
}

// Keeps the name twice: in the cached sector 1, as a two-byte length at 272 with the text from
// 274, and in the image's own field. The longest name ends at 274 + 236 = 510, just before the
// CRC.
int CProfileMemoryManager::SetDeviceName(const BYTE* name, int length) {
  if (length > kDeviceNameBytes) return PMM_ERROR_NAME_TOO_LONG;
  if (!m_initialised || !m_pState) return PMM_ERROR_NOT_INITIALIZED;
  if (!Lock()) return PMM_ERROR_COULD_NOT_CREATE_MUTEX;
  tCacheImage* c = Cache();
  BYTE* data = c->sectors[1].data;
  const int storedLength = data[272] << 8 | data[273];
  if (storedLength != length || memcmp(data + 274, name, length) != 0) {
    data[272] = static_cast<BYTE>(length >> 8);
    data[273] = static_cast<BYTE>(length);
    memcpy(data + 274, name, length);
    c->sectors[1].dirty = 1;
    m_pState->cacheDirty = 1;
  }
  if (c->nameLength != length || memcmp(c->name, name, length) != 0) {
    c->nameLength = length;
    memcpy(c->name, name, length);
    m_pState->cacheDirty = 1;
  }
  // Also writes a sector 1 left dirty by an earlier call, even when the name itself is unchanged.
  int e = c->sectors[1].dirty ? FlushSectors(1) : 0;
  if (!e && m_pState->cacheDirty) e = CacheWriteToFile();
  WentOffline(e);
  Unlock();
  return e;
}

// Opens device and shared state itself, so it does not depend on m_initialised. Offline it still
// fills in the cached owner and name but returns PMM_DEVICE_OFFLINE, so callers must treat that
// code as a result with data.
int CProfileMemoryManager::GetDeviceName(GUID* owner, BYTE* name, int* length, int capacity) {
  if (const int e = EnsureDevice()) return e;
  if (!Lock()) return PMM_ERROR_COULD_NOT_CREATE_MUTEX;
  int result = OpenSharedState();
  if (result) {
    Unlock();
    return result;
  }
  tCacheImage* c = Cache();
  GUID mark;
  // ReadSector takes a word offset and a byte count: word 128 is byte 256, and the 16 bytes of the
  // GUID end at 272, where the name length begins.
  result = m_pDevice->ReadSector(1, 128, reinterpret_cast<BYTE*>(&mark), sizeof mark);
  if (result == PMM_DEVICE_OFFLINE) {
    m_pState->Online = 0;
    if (!c->knownOwnerValid) result = PMM_ERROR_OFFLINE_NO_OWNER;
  } else if (result == 0) {
    if (!c->knownOwnerValid || memcmp(&c->knownOwner, &mark, sizeof mark) != 0) {
      c->knownOwner = mark;
      c->knownOwnerValid = 1;
      m_pState->cacheDirty = 1;
    }
    BYTE size[2];
    int e = m_pDevice->ReadSector(1, 136, size, 2);
    int bytes = e ? 0 : (size[0] << 8 | size[1]);
    // Erased flash gives a length of 65535; a length beyond the field is taken as no name.
    if (bytes > kDeviceNameBytes) bytes = 0;
    BYTE text[kDeviceNameBytes];
    if (!e && bytes > 0) e = m_pDevice->ReadSector(1, 137, text, bytes);
    if (e == PMM_DEVICE_OFFLINE) {
      m_pState->Online = 0;
      result = PMM_DEVICE_OFFLINE;
    } else if (!e && (c->nameLength != bytes || memcmp(c->name, text, bytes) != 0)) {
      c->nameLength = bytes;
      memcpy(c->name, text, bytes);
      m_pState->cacheDirty = 1;
    }
  }
  if (result == 0 || result == PMM_DEVICE_OFFLINE) {
    if (m_pState->cacheDirty)
      if (const int e = CacheWriteToFile()) result = e;
    // A claim that has not reached the mouse yet takes precedence over the owner read from it.
    if (owner) *owner = c->claimPending ? c->claimedOwner : c->knownOwner;
    if (c->nameLength > capacity) {
      result = PMM_ERROR_BUFFER_TOO_SMALL;
    } else {
      if (name) memcpy(name, c->name, c->nameLength);
      if (length) *length = c->nameLength;
    }
  }
  Unlock();
  return result;
}

// Never waits: a mutex held elsewhere is itself the answer that someone is writing. Sector 0 is
// left out of the dirty check, so a pending RAM profile does not show here.
int CProfileMemoryManager::GetWriteStatus() {
  if (!m_pState) return PMM_ERROR_NOT_INITIALIZED;
  const DWORD r = WaitForSingleObject(m_hMutex, 0);
  if (r != WAIT_OBJECT_0 && r != WAIT_ABANDONED) return PMW_WRITING;
  ReleaseMutex(m_hMutex);
  tCacheImage* c = Cache();
  if (m_pState->notMine && !c->claimPending) return PMW_NOTMINE;
  for (const tSlotRecord& slot : c->slots)
    if (slot.dirty) return PMW_PENDING;
  for (int n = 1; n <= Geometry().lastSector; ++n)
    if (c->sectors[n].dirty) return PMW_PENDING;
  return PMW_OK;
}

// Reports slots with a first argument of 1 and the slot index, then the active profile with 0 and
// its mode. The callback runs with the mutex held, and its first nonzero result ends the search
// and is returned.
int CProfileMemoryManager::FindProfileByName(const BYTE* name, int length, FoundNameCallback callback,
                                             CProfileTranslator* translator) {
  if (length > 512) return PMM_ERROR_NAME_TOO_LONG;
  if (!m_initialised || !m_pState) return PMM_ERROR_NOT_INITIALIZED;
  if (!Lock()) return PMM_ERROR_COULD_NOT_CREATE_MUTEX;
  auto same = [&](short n, const BYTE* bytes) { return n == length && memcmp(bytes, name, length) == 0; };
  BYTE copy[512];
  memcpy(copy, name, length);
  int result = 0;
  for (int slot = 0; slot < 5 && !result; ++slot)
    if (same(m_pState->slotNames[slot].length, m_pState->slotNames[slot].name))
      result = callback(1, slot, copy, static_cast<unsigned __int64>(length), translator);
  if (!result && m_pState->ActiveProfileMode != 0 && same(m_pState->activeNameLength, m_pState->activeName))
    result = callback(0, m_pState->ActiveProfileMode, copy, static_cast<unsigned __int64>(length), translator);
  Unlock();
  return result;
}
