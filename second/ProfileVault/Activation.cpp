// The memory manager's state machine: bringing it online for a mouse,
// activating RAM and hardware profiles (now or at the next synchronisation),
// RAM profiles that overflow into flash, and the slot LEDs.
#include <cstring>

#include "MemoryManager.h"

namespace {

const GUID kUnowned = {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

bool SameGuid(const GUID& a, const GUID& b) { return memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

int CProfileMemoryManager::Synchronize(const GUID& owner, int* activeSlot, bool steal, bool* profileActive) {
  if (const int e = EnsureDevice()) return e;
  if (!Lock()) return PMM_ERROR_COULD_NOT_CREATE_MUTEX;
  if (const int e = OpenSharedState()) {
    Unlock();
    return e;
  }
  tCacheImage* c = Cache();
  tSharedState* st = m_pState;
  const tFamilyGeometry g = Geometry();
  const bool freshDirectory = !c->sectors[1].valid;
  InitSector(1);
  m_initialised = true;
  if (activeSlot) *activeSlot = 0;
  if (profileActive) *profileActive = st->ActivatePending || st->ActivateMode != 0;
  if (steal && !c->claimPending) {
    c->claimedOwner = owner;
    c->claimPending = 1;
    st->cacheDirty = 1;
  }
  int e = 0;
  do {
    GUID mark;
    if ((e = m_pDevice->ReadSector(1, 128, reinterpret_cast<BYTE*>(&mark), sizeof mark))) break;
    bool ramActive = false;
    if (IsMarbeck) {
      const int r = m_pDevice->GetActiveProfile(&ramActive);
      if (r == PMM_DEVICE_OFFLINE) {
        e = r;
        break;
      }
      if (r) ramActive = false;
      if (st->ActiveProfileMode != 0 && !ramActive) st->ActiveProfileMode = 0;
    }
    const bool mine = SameGuid(mark, owner);
    if (mine || SameGuid(mark, kUnowned) || steal || c->claimPending) {
      st->notMine = 0;
      // A cache that lost its image must not erase the mark and the name
      // when it writes sector 1 again: they come from the mouse.
      if (mine && freshDirectory)
        if ((e = m_pDevice->ReadSector(1, 128, c->sectors[1].data + 256, 254))) break;
      if (!c->directoryMerged) {
        if ((e = ReadDirectory())) break;
        RebuildDirectory();
      }
      if (!mine) {
        memcpy(c->sectors[1].data + 256, &owner, sizeof owner);
        for (int n = 1; n <= g.lastSector; ++n)
          if (c->sectors[n].valid) c->sectors[n].dirty = 1;
        c->sectors[1].dirty = 1;
        st->cacheDirty = 1;
        ramActive = false;
      }
      if (ramActive && st->ActiveProfileMode == 0) ramActive = false;
    } else {
      if (ramActive) m_pDevice->ActivateProfile(0xEE, 0, 0);
      st->notMine = 1;
      e = PMM_ERROR_NOT_OWNER;
      break;
    }
    st->Online = 1;
    if (ramActive && st->BootProfileDpiSlotValid) {
      if (activeSlot) *activeSlot = st->BootProfileDpiSlot + 1;
    } else {
      st->BootProfileDpiSlotValid = 0;
      bool isSlot = false;
      int slot = 0;
      // Only a lost link stops here: a boot profile that cannot be read is
      // no slot, and the writes below go on.
      e = m_pDevice->GetBootProfile(&isSlot, &slot);
      if (e == PMM_DEVICE_OFFLINE) break;
      if (e) isSlot = false;
      e = 0;
      if (isSlot) {
        st->BootProfileDpiSlot = slot;
        st->BootProfileDpiSlotValid = 1;
        if (activeSlot) *activeSlot = slot + 1;
      }
    }
    for (int slot = 0; slot < 5 && !e && st->Online; ++slot)
      if (c->slots[slot].dirty) e = SaveSlot(slot);
    if (e || !st->Online) break;
    if (!ramActive) {
      int last = 0;
      for (int n = 1; n <= g.lastSector; ++n)
        if (c->sectors[n].valid && !c->sectors[n].dirty) last = n;
      if (last) {
        BYTE list[2 * 24];
        if ((e = m_pDevice->CalculateCrcs(g.dummyWord, 1, last))) break;
        if ((e = m_pDevice->ReadSector(0, g.dummyWord, list, 2 * last))) break;
        if (!CheckSectorCrcs(list, last)) {
          for (int n = 1; n <= g.lastSector; ++n)
            if (c->sectors[n].valid) c->sectors[n].dirty = 1;
          st->cacheDirty = 1;
        }
      }
    }
    for (int n = 1; n <= g.lastSector && !e && st->Online; ++n)
      if (c->sectors[n].dirty) e = FlushSectors(n);
    if (e || !st->Online) break;
    if (!st->ActivatePending && IsMarbeck && st->ActiveProfileMode != 0 && !ramActive) {
      if (st->ActiveProfileMode == 1) {
        st->ActivatePending = 1;
      } else if (st->BootProfileDpiSlotValid) {
        if (st->ActivateSlot == st->BootProfileDpiSlot)
          st->ActivatePending = 1;
        else if (profileActive)
          *profileActive = false;
      }
    }
    if ((e = DoPendingActivation(nullptr)) || !st->Online) break;
    c->claimPending = 0;
    if (!c->knownOwnerValid || !SameGuid(c->knownOwner, owner)) {
      c->knownOwner = owner;
      c->knownOwnerValid = 1;
    }
    st->cacheDirty = 1;
  } while (false);
  // A failed read or write leaves this client initialised, so that its next
  // call tries again; only another owner's mouse needs a new Synchronize.
  if (!WentOffline(e) && e == PMM_ERROR_NOT_OWNER) m_initialised = false;
  if (st->cacheDirty) CacheWriteToFile();
  Unlock();
  return e;
}

int CProfileMemoryManager::RequestActivation(int slot, const BYTE* image, int length, const s_scaling* scaling,
                                             const BYTE* name, int nameLength, int mode) {
  if (!m_initialised || !m_pState) return PMM_ERROR_NOT_INITIALIZED;
  if (!Lock()) return PMM_ERROR_COULD_NOT_CREATE_MUTEX;
  int e = 0;
  tSharedState* st = m_pState;
  if (length < Geometry().header)
    e = PMM_ERROR_PROFILE_TOO_SHORT;
  else if (nameLength > 512)
    e = PMM_ERROR_NAME_TOO_LONG;
  else if (length > kMaxImage)
    // Refused before anything is recorded: the pending record holds no more.
    e = PMM_ERROR_OUT_OF_SPACE;
  if (!e) {
    st->ActivatePending = 1;
    st->ActivateMode = mode;
    st->ActivateSlot = slot;
    st->pendingLength = length;
    memcpy(st->pendingImage, image, length);
    st->pendingNameLength = static_cast<short>(nameLength);
    memcpy(st->pendingName, name, nameLength);
    if (st->Online) e = DoPendingActivation(scaling);
  }
  if (st->cacheDirty) CacheWriteToFile();
  Unlock();
  return e;
}

int CProfileMemoryManager::ActivateHardwareProfile() {
  if (!m_pDevice || !m_hMutex || !m_pState) return PMM_ERROR_NOT_INITIALIZED;
  if (!Lock()) return PMM_ERROR_COULD_NOT_CREATE_MUTEX;
  tSharedState* st = m_pState;
  int e = 0;
  if (st->ActiveProfileMode != 0) {
    st->ActivatePending = 1;
    st->ActivateMode = 0;
    st->ActivateSlot = 5;
    st->pendingLength = 0;
    st->pendingNameLength = 0;
    if (st->Online) e = DoPendingActivation(nullptr);
  } else {
    st->ActivatePending = 0;
  }
  if (st->cacheDirty) CacheWriteToFile();
  Unlock();
  return e;
}

int CProfileMemoryManager::DoPendingActivation(const s_scaling* scaling) {
  tSharedState* st = m_pState;
  if (!st->Online || !st->ActivatePending) return 0;
  SaveDpiIndex();
  if (!st->Online) return 0;
  const tFamilyGeometry g = Geometry();
  int e = 0;
  if (st->ActivateMode == 1 || st->ActivateMode == 2) {
    bool carried = false;
    SetDefaultIndexCarry(st->pendingImage, st->pendingLength, st->ActivateMode, st->pendingName,
                         st->pendingNameLength, &carried);
    int s = st->ActivateSlot;
    if (st->ActivateMode == 1) {
      s = 5;
    } else if (s < 0 || s > 4) {
      s = 5;
      for (int k = 0; k < 5; ++k)
        if (st->slotNames[k].length == st->pendingNameLength &&
            memcmp(st->slotNames[k].name, st->pendingName, st->pendingNameLength) == 0) {
          s = k;
          break;
        }
      st->ActivateSlot = s;
    }
    if (IsMarbeck && s < 5) {
      int r = m_pDevice->ActivateProfile(2, s, st->pendingImage[g.defaultIndex] & 0x7F);
      if (r == 0) {
        st->BootProfileDpiSlot = s;
        st->BootProfileDpiSlotValid = 1;
        s = 5;
      } else if (WentOffline(r)) {
        return 0;
      }
    }
    if (s < 5 && carried && st->BootProfileDpiSlotValid && st->BootProfileDpiSlot == s) s = 5;
    if (s < 5) {
      e = m_pDevice->ActivateProfile(0, s, 0);
      if (WentOffline(e) || e) return e;
      st->BootProfileDpiSlot = s;
      st->BootProfileDpiSlotValid = 1;
    }
    if (s == 5 || (carried && st->pendingLength > 200)) {
      e = ActivateDummyProfile(st->pendingImage);
      if (WentOffline(e) || e) return e;
    }
    e = LoadRamProfile(st->pendingImage, st->pendingLength, st->pendingName, st->pendingNameLength);
    if (WentOffline(e)) return 0;
    if (e && e != PMM_ERROR_OUT_OF_SPACE) return e;
    int a = m_pDevice->ActivateProfile(1, 0, 0);
    if (WentOffline(a)) return 0;
    if (a) return a;
  } else {
    bool done = false;
    if (IsMarbeck) {
      int r = m_pDevice->ActivateProfile(0xEE, 0, 0);
      if (WentOffline(r)) return 0;
      if (r == 0) {
        done = true;
        st->ramPlacement = 0;
      }
    }
    if (!done) {
      bool isSlot = false;
      int slot = 0;
      int r = m_pDevice->GetBootProfile(&isSlot, &slot);
      if (WentOffline(r)) return 0;
      st->SafeModeRestoreHwSlot = 1;
      st->restoreSlot = static_cast<BYTE>(r == 0 && isSlot ? slot : 0);
      st->restoreDpiValid = 0;
      if (r == 0 && isSlot && st->dpiIndexKnown) {
        st->restoreDpiValid = 1;
        st->restoreDpi = st->dpiIndex;
      }
      st->ramPlacement = 0;
      st->ramReactivatePending = 0;
      st->overspillRestorePending = 0;
      LeaveSafeMode();
      if (!st->Online) return 0;
    }
  }
  int scalingError = 0;
  if (scaling && scaling->count > 0) {
    scalingError = m_pDevice->SetScaling(IsLensa09, IsMarbeck, scaling->count, scaling->scale, scaling->defaultIndex,
                                         scaling->increaseMask, scaling->decreaseMask);
    st->scalingEntries = scaling->count;
  } else if (st->scalingEntries) {
    scalingError = m_pDevice->SetScaling(IsLensa09, IsMarbeck, 0, nullptr, 0, 0, 0);
    st->scalingEntries = 0;
  }
  WentOffline(scalingError);
  if (st->Online) {
    const int mode = st->ActivateMode;
    st->activeNameLength = mode == 0 ? 0 : st->pendingNameLength;
    memcpy(st->activeName, st->pendingName, st->activeNameLength);
    st->ActiveProfileMode = mode;
    st->ActivatePending = 0;
  }
  st->ledsDisplayed = 0;
  return scalingError ? scalingError : e;
}

int CProfileMemoryManager::LoadRamProfile(const BYTE* image, int length, const BYTE* name, int nameLength) {
  tCacheImage* c = Cache();
  tSectorRecord& ram = c->sectors[0];
  const tFamilyGeometry g = Geometry();
  int found = -1, freed = -1;
  for (int k = 0; k < kOverspillRecords && found < 0 && freed < 0; ++k) {
    tOverspillRecord& r = c->overspill[k];
    if (r.length == 0 || r.nameLength != nameLength || memcmp(r.name, name, nameLength) != 0) continue;
    if (r.length == length && memcmp(r.image, image, length) == 0) {
      found = k;
      TouchOverspillProfile(k);
    } else {
      FreeOverspillProfile(k);
      freed = k;
    }
  }
  ram.valid = 1;
  if (length <= g.ramCapacity) {
    memcpy(ram.data, image, length);
    m_pState->ramPlacement = 1;
    m_pState->cacheDirty = 1;
    return m_pDevice->WriteSector(0, 0, ram.data, length);
  }
  if (found >= 0) {
    memcpy(ram.data, c->overspill[found].ram, g.ramCapacity);
    m_pState->ramPlacement = found + 2;
    return m_pDevice->WriteSector(0, 0, ram.data, g.ramCapacity);
  }
  int k = freed;
  for (int i = 0; i < kOverspillRecords && k < 0; ++i)
    if (c->overspill[i].length == 0) k = i;
  if (k < 0) {
    k = FindOldestOverspillProfile();
    if (k >= kOverspillRecords) return PMM_ERROR_OUT_OF_SPACE;
    FreeOverspillProfile(k);
  }
  tOverspillRecord& r = c->overspill[k];
  r.nameLength = static_cast<short>(nameLength);
  memcpy(r.name, name, nameLength);
  r.length = length;
  memcpy(r.image, image, length);
  r.sectorCount = 0;
  TouchOverspillProfile(k);
  memset(ram.data, 0xFF, g.ramCapacity);
  memcpy(ram.data, image, g.header);
  ram.used = 0;
  ram.overspillUsed = g.header;
  ram.userCount = 0;
  int current = 0;
  const int result = PlaceButtons(false, ram.data, &current, r.image, r.length, k);
  int e = current != 0 ? FlushSectors(current) : 0;
  if (!e) {
    memcpy(r.ram, ram.data, g.ramCapacity);
    e = m_pDevice->WriteSector(0, 0, ram.data, g.ramCapacity);
  }
  if (e) {
    FreeOverspillProfile(k);
    return e;
  }
  m_pState->ramPlacement = k + 2;
  m_pState->cacheDirty = 1;
  return result;
}

int CProfileMemoryManager::ActivateDummyProfile(const BYTE* image) {
  const tFamilyGeometry g = Geometry();
  BYTE header[78];
  memcpy(header, image, g.header);
  for (int b = 0; b < g.buttons; ++b) {
    BYTE* entry = header + g.firstButton + 3 * b;
    if (entry[0] > 0x80) continue;
    if (b < 5) {
      entry[0] = 0x81;
      entry[1] = static_cast<BYTE>(1 << b);
    } else {
      entry[0] = 0x8F;
      entry[1] = 0;
    }
    entry[2] = 0;
  }
  header[g.defaultIndex] |= 0x80;
  if (const int e = m_pDevice->WriteSector(0, g.dummyWord, header, g.header)) return e;
  return m_pDevice->ActivateProfile(1, 0, g.dummyWord);
}

int CProfileMemoryManager::ShowSlotLeds(int slot) {
  if (!m_initialised || !m_pState) return PMM_ERROR_NOT_INITIALIZED;
  if (slot < 0 || slot > 5) return PMM_ERROR_INVALID_SLOT;
  if (!Lock()) return PMM_ERROR_COULD_NOT_CREATE_MUTEX;
  tSharedState* st = m_pState;
  tCacheImage* c = Cache();
  const int familyBit = IsMarbeck ? 0 : 1;
  int e = 0;
  if (slot == 5) {
    if (st->ActiveProfileMode != 0)
      e = IsMarbeck ? m_pDevice->SetLeds(0, familyBit, nullptr) : m_pDevice->SetLeds(255, familyBit, c->sectors[0].data);
  } else {
    st->ledsDisplayed = 1;
    const tSlotRecord& r = c->slots[slot];
    if (r.assigned)
      e = m_pDevice->SetLeds(r.led, familyBit, IsMarbeck ? nullptr : r.image);
    else
      e = m_pDevice->SetLeds(0, familyBit, nullptr);
    if (!e && st->scalingEntries) {
      e = m_pDevice->SetScaling(IsLensa09, IsMarbeck, 0, nullptr, 0, 0, 0);
      st->scalingEntries = 0;
    }
  }
  WentOffline(e);
  Unlock();
  return e;
}
