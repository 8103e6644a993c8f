// Safe mode and the resolution memory: the mouse is moved to a safe profile
// while the flash it runs from is rewritten, and comes back afterwards at
// the resolution level the user had; application profiles remember theirs.
#include <cstring>

#include "MemoryManager.h"

namespace {

// Keeps the user's resolution level across a rewrite of the flash and across a change of profile.
// EnterSafeMode notes in the shared state what has to come back: a slot, a RAM profile saved from
// its overspill record, or the RAM profile still in place. LeaveSafeMode works through those
// flags, so it belongs after EnterSafeMode. An offline answer to one of their own device requests
// clears Online and ends the call. GetCurrentDPIIndex finds the level, SaveDpiIndex remembers it,
// and SetDefaultIndexCarry puts it into a new image.
constexpr int kNotFound = 1168;  // ERROR_NOT_FOUND

// Resolution entry i of a header in stored units.
void EntryValues(const tDeviceFamily& f, const BYTE* h, int i, int* x, int* y) {
  // Marbeck has one byte per axis every 4 bytes, Lensa09 two 16-bit values with the high byte
  // first every 6 bytes, and the older family one level for both axes every 3 bytes. There the top
  // bit is no part of the level, so 0x84 reads as 4.
  if (f.IsMarbeck) {
    *x = h[4 * i];
    *y = h[4 * i + 1];
  } else if (f.IsLensa09) {
    const BYTE* e = h + 4 + 6 * i;
    *x = e[0] << 8 | e[1];
    *y = e[2] << 8 | e[3];
  } else {
    *x = *y = h[4 + 3 * i] & 0x7F;
  }
}

// Lensa09 and Marbeck count in steps of 23.5 with halves rounded up, so 17 gives 400; the older
// family counts in steps of 200, so 8 gives 1600.
int Units(const tDeviceFamily& f, int v) { return f.IsLensa09 || f.IsMarbeck ? (v * 47 + 1) / 2 : v * 200; }

bool Present(const tDeviceFamily& f, const BYTE* h, int i) {
  int x = 0, y = 0;
  EntryValues(f, h, i, &x, &y);
  return x != 0 || y != 0;
}

}  // namespace

// Matches the x and y the mouse reports against the five entries of the profile it runs and
// returns a zero-based index; of two equal entries the lower wins. kNotFound means that no entry
// matched or that no header could be had.
int CProfileMemoryManager::GetCurrentDPIIndex(int* index) {
  tSharedState* st = m_pState;
  const tDeviceFamily f = Family();
  const tFamilyGeometry g = Geometry();
  int x = 0, y = 0, e = 0;
  if (IsLensa09 || IsMarbeck) {
    BYTE b0, b1, b2, b3, current;
    e = m_pDevice->GetDpiLong(&b0, &b1, &b2, &b3, &current);
    // Marbeck can report the index itself, counted from 1, so 3 becomes 2 and no header is needed.
    // After a 0 the values are compared instead.
    if (!e && IsMarbeck && current != 0) {
      *index = current - 1;
      return 0;
    }
    x = b0 | b1 << 8;
    y = b2 | b3 << 8;
  } else {
    BYTE value = 0;
    e = m_pDevice->GetDpiShort(&value);
    x = y = value & 0x7F;
  }
  if (e == PMM_DEVICE_OFFLINE) st->Online = 0;
  if (e) return e;
  int sector = 0;
  // In Hardware mode the boot slot's profile runs, and slots 0 to 4 lie in sectors 2 to 6. In the
  // other modes sector stays 0, the RAM image, which is taken from the cache.
  if (st->ActiveProfileMode == 0) {
    bool isSlot = false;
    int slot = 0;
    e = m_pDevice->GetBootProfile(&isSlot, &slot);
    if (e == PMM_DEVICE_OFFLINE) return e;
    if (e || !isSlot || slot < 0 || slot > 4) return kNotFound;
    sector = slot + 2;
  }
  BYTE header[78];
  const tSectorRecord& cached = Cache()->sectors[sector];
  if (sector == 0 || cached.valid) {
    memcpy(header, cached.data, g.header);
  } else if ((e = m_pDevice->ReadSector(sector, 0, header, g.header))) {
    return e == PMM_DEVICE_OFFLINE ? e : kNotFound;
  }
  const int ux = Units(f, x), uy = Units(f, y);
  for (int i = 0; i < 5; ++i) {
    int px = 0, py = 0;
    EntryValues(f, header, i, &px, &py);
    if (Units(f, px) == ux && Units(f, py) == uy) {
      *index = i;
      return 0;
    }
  }
  return kNotFound;
}

void CProfileMemoryManager::SaveDpiIndex() {
  tSharedState* st = m_pState;
  if (!st->Online) return;
  int index = 0;
  if (GetCurrentDPIIndex(&index)) return;
  if (st->ActiveProfileMode == 0 || st->ActiveProfileMode == 2) {
    st->dpiIndex = static_cast<BYTE>(index);
    st->dpiIndexKnown = 1;
  }
  if (st->ActiveProfileMode != 1 || st->activeNameLength <= 0) return;
  tCacheImage* c = Cache();
  st->cacheDirty = 1;
  int entry = -1;
  for (int i = 0; i < c->dpiEntries && i < kDpiEntries; ++i) {
    const tNameRecord& n = c->dpiNames[i];
    if (entry < 0 && n.length == st->activeNameLength && memcmp(n.name, st->activeName, n.length) == 0) {
      entry = i;
      c->dpiIndex[i] = static_cast<BYTE>(index);
      c->dpiAge[i] = 0;
    } else if (c->dpiAge[i] != -1) {
      // An age of -1 is left alone, because adding 1 would make it 0, the age of the newest entry.
      ++c->dpiAge[i];
    }
  }
  if (entry >= 0) return;
  if (c->dpiEntries < kDpiEntries) {
    entry = c->dpiEntries++;
  } else {
    entry = 0;
    // A full table gives up its oldest entry. The comparison is unsigned, so an age of -1 counts
    // as the largest and goes first.
    for (int i = 1; i < kDpiEntries; ++i)
      if (static_cast<unsigned>(c->dpiAge[i]) > static_cast<unsigned>(c->dpiAge[entry])) entry = i;
  }
  c->dpiNames[entry].length = st->activeNameLength;
  memcpy(c->dpiNames[entry].name, st->activeName, st->activeNameLength);
  c->dpiIndex[entry] = static_cast<BYTE>(index);
  c->dpiAge[entry] = 0;
}

int CProfileMemoryManager::LookupSavedDpiIndex(const BYTE* name, int length, int* index) {
  if (length <= 0) return kNotFound;
  const tCacheImage* c = Cache();
  for (int i = 0; i < c->dpiEntries && i < kDpiEntries; ++i)
    if (c->dpiNames[i].length == length && memcmp(c->dpiNames[i].name, name, length) == 0) {
      *index = c->dpiIndex[i];
      return 0;
    }
  return kNotFound;
}

// Sets the image's default level to the one remembered, keeping the top bit of that byte as it
// came in. An image shorter than its header is left alone, and so is one whose wanted entry is
// empty.
int CProfileMemoryManager::SetDefaultIndexCarry(BYTE* image, int length, int mode, const BYTE* name, int nameLength,
                                                bool* carried) {
  *carried = false;
  const tDeviceFamily f = Family();
  const tFamilyGeometry g = Geometry();
  if (length < g.header) return 0;
  tSharedState* st = m_pState;
  BYTE& defaultIndex = image[g.defaultIndex];
  const bool sameName = st->activeNameLength == nameLength && memcmp(st->activeName, name, nameLength) == 0;
  const int running = st->ActiveProfileMode;
  auto usable = [&](int i) { return i >= 0 && i <= 4 && Present(f, image, i); };
  // A manual profile takes over the level in the shared state, unless the profile of that name
  // already runs application-triggered. Here carried turns true just when the byte changes:
  // default 0x81 with index 3 becomes 0x83.
  if (mode == 2 && !(running == 1 && sameName)) {
    const int index = st->dpiIndex;
    bool carry = st->dpiIndexKnown != 0;
    if (running == 2) carry = carry && st->BootProfileDpiSlotValid && st->ActivateSlot == st->BootProfileDpiSlot;
    if (!IsMarbeck && running == 2) carry = carry && !st->ledsDisplayed;
    carry = carry && usable(index) && index != (defaultIndex & 0x7F);
    if (carry) {
      defaultIndex = static_cast<BYTE>((defaultIndex & 0x80) | index);
      *carried = true;
    }
    return 0;
  }
  if (mode == 2) *carried = true;
  int index = -1;
  if (running == 2 && sameName && st->dpiIndexKnown && usable(st->dpiIndex))
    index = st->dpiIndex;
  else if (LookupSavedDpiIndex(name, nameLength, &index))
    index = -1;
  if (usable(index)) defaultIndex = static_cast<BYTE>((defaultIndex & 0x80) | index);
  return 0;
}

void CProfileMemoryManager::EnterSafeMode(bool changingDirectory, int slot, int length) {
  tSharedState* st = m_pState;
  if (!st->Online) return;
  const tFamilyGeometry g = Geometry();
  tCacheImage* c = Cache();
  auto offline = [&](int e) {
    if (e == PMM_DEVICE_OFFLINE) st->Online = 0;
    return e == PMM_DEVICE_OFFLINE;
  };
  if (changingDirectory) {
    bool isSlot = false;
    int boot = 0;
    const int e = m_pDevice->GetBootProfile(&isSlot, &boot);
    if (offline(e)) return;
    st->SafeModeRestoreHwSlot = 1;
    st->restoreSlot = static_cast<BYTE>(!e && isSlot ? boot : 0);
    st->restoreDpiValid = 0;
    if (st->ActiveProfileMode == 0) {
      if (!e && isSlot && boot >= 0 && boot <= 4) {
        SaveDpiIndex();
        st->restoreDpiValid = st->dpiIndexKnown;
        st->restoreDpi = st->dpiIndex;
      }
      return;
    }
    st->ramReactivatePending = 1;
    int index = 0;
    const int r = GetCurrentDPIIndex(&index);
    if (r) return;
    BYTE& ramIndex = c->sectors[0].data[g.defaultIndex];
    if ((ramIndex & 0x7F) == index) return;
    // The mouse leaves the RAM profile first, since sector 0 is about to be rewritten with the
    // current level as its default. Application-triggered mode adds 0x80, so level 2 is stored as
    // 0x82.
    if (offline(m_pDevice->ActivateProfile(0xFF, 0, 0))) return;
    ramIndex = static_cast<BYTE>(index | (st->ActiveProfileMode == 1 ? 0x80 : 0));
    if (offline(m_pDevice->WriteSector(0, 0, c->sectors[0].data, g.ramCapacity))) return;
    st->cacheDirty = 1;
    return;
  }
  if (st->ramPlacement == 1) return;
  // From 2 up, ramPlacement names overspill record ramPlacement - 2. Its image is copied with the
  // current level as default, so that LeaveSafeMode can load it again.
  if (st->ramPlacement >= 2) {
    if (length < 493) return;
    const tOverspillRecord& r = c->overspill[st->ramPlacement - 2];
    st->savedRamLength = r.length;
    memcpy(st->savedRam, r.image, r.length);
    int index = 0;
    const int e = GetCurrentDPIIndex(&index);
    if (offline(e)) return;
    if (!e)
      st->savedRam[g.defaultIndex] = static_cast<BYTE>(index | (st->ActiveProfileMode == 1 ? 0x80 : 0));
    if (offline(ActivateDummyProfile(st->savedRam))) return;
    st->overspillRestorePending = 1;
    return;
  }
  bool isSlot = false;
  int boot = 0;
  int e = m_pDevice->GetBootProfile(&isSlot, &boot);
  if (offline(e) || e || !isSlot || boot != slot) return;
  st->SafeModeRestoreHwSlot = 1;
  st->restoreSlot = static_cast<BYTE>(slot);
  SaveDpiIndex();
  st->restoreDpiValid = st->dpiIndexKnown;
  st->restoreDpi = st->dpiIndex;
  BYTE header[78];
  const tSectorRecord& cached = c->sectors[slot + 2];
  if (cached.valid)
    memcpy(header, cached.data, g.header);
  else
    e = m_pDevice->ReadSector(slot + 2, 0, header, g.header);
  if (offline(e)) return;
  // Without a header there is nothing to build the dummy profile from, so 0xFF is activated
  // instead; the slot noted above still comes back later.
  if (e) {
    offline(m_pDevice->ActivateProfile(0xFF, 0, 0));
    return;
  }
  if (st->restoreDpiValid && (header[g.defaultIndex] & 0x7F) != st->restoreDpi)
    header[g.defaultIndex] = static_cast<BYTE>((header[g.defaultIndex] & 0x80) | st->restoreDpi);
  offline(ActivateDummyProfile(header));
}

void CProfileMemoryManager::LeaveSafeMode() {
  tSharedState* st = m_pState;
  if (!st->Online) return;
  tCacheImage* c = Cache();
  const tDeviceFamily f = Family();
  const tFamilyGeometry g = Geometry();
  auto offline = [&](int e) {
    if (e == PMM_DEVICE_OFFLINE) st->Online = 0;
    return e == PMM_DEVICE_OFFLINE;
  };
  // Success with 0xEE clears the flag and skips the slot search below; an error other than offline
  // falls through to it.
  if (IsMarbeck && st->SafeModeRestoreHwSlot) {
    const int e = m_pDevice->ActivateProfile(0xEE, 0, 0);
    if (offline(e)) return;
    if (!e) st->SafeModeRestoreHwSlot = 0;
  }
  if (st->SafeModeRestoreHwSlot) {
    int s = st->restoreSlot;
    auto listed = [&](int k) { return c->slots[k].assigned || c->slots[k].onDevice; };
    // The noted slot may be gone by now. The first slot that is assigned or on the device then
    // takes its place, without a level to restore.
    if (s > 4 || !listed(s)) {
      for (int k = 0; k < 5; ++k)
        if (listed(k)) {
          s = k;
          break;
        }
      st->restoreSlot = static_cast<BYTE>(s);
    } else if (st->restoreDpiValid) {
      tSectorRecord& sector = c->sectors[s + 2];
      int e = 0;
      if (!sector.valid) {
        e = m_pDevice->ReadSector(s + 2, 0, sector.data, kSectorSize);
        if (offline(e)) return;
        if (!e) sector.valid = 1;
      }
      const int index = st->restoreDpi;
      BYTE& defaultIndex = sector.data[g.defaultIndex];
      if (!e && index <= 4 && Present(f, sector.data, index) && (defaultIndex & 0x7F) != index) {
        defaultIndex = static_cast<BYTE>((defaultIndex & 0x80) | index);
        st->restoreDpiValid = 0;
        // The level has to be in the slot's sector before the slot is activated, because the mouse
        // starts a profile at its default index.
        if (FlushSectors(s + 2) == PMM_DEVICE_OFFLINE || !st->Online) return;
      }
    }
    if (s <= 4 && c->slots[s].assigned) {
      const int e = m_pDevice->ActivateProfile(0, s, 0);
      if (offline(e)) return;
      st->SafeModeRestoreHwSlot = 0;
      st->BootProfileDpiSlot = s;
      st->BootProfileDpiSlotValid = 1;
    }
  }
  // RAM profiles follow the slot so that the mouse ends on them. The flag is cleared after the
  // activation, so an offline return leaves the work for a later call.
  if (st->overspillRestorePending) {
    int e = LoadRamProfile(st->savedRam, st->savedRamLength, st->activeName, st->activeNameLength);
    if (offline(e)) return;
    if (offline(m_pDevice->ActivateProfile(1, 0, 0))) return;
    st->overspillRestorePending = 0;
  } else if (st->ramReactivatePending) {
    if (offline(m_pDevice->ActivateProfile(1, 0, 0))) return;
    // If the flag is still set here, no assigned slot was activated and no RAM profile is waiting,
    // so 0xFF is what remains.
    st->ramReactivatePending = 0;
  } else if (st->SafeModeRestoreHwSlot) {
    if (offline(m_pDevice->ActivateProfile(0xFF, 0, 0))) return;
    st->SafeModeRestoreHwSlot = 0;
  }
}
