// The cache image: the mouse's onboard memory as this system last knew it,
// with the slot and overspill records that say what belongs where. One
// fixed block without pointers: it lives in the shared block and is written
// to the cache file as it stands.
#pragma once

#include <windows.h>

#include <cstddef>

#include "ProfileVault.h"

inline constexpr int kSectorSize = 512;
inline constexpr int kMaxImage = 9728;
inline constexpr int kOverspillRecords = 20;
inline constexpr int kDpiEntries = 100;
inline constexpr int kDeviceNameBytes = 236;

#pragma pack(push, 1)
struct tNameRecord {
  short length;  // bytes
  BYTE name[512];
};

struct tSectorRecord {
  BYTE valid;
  BYTE dirty;
  BYTE data[kSectorSize];
  int used;           // bytes from the start taken by hardware-slot data
  int overspillUsed;  // bytes after those taken by overspill macros
  int userCount;
  short users[kOverspillRecords];
};

struct tSlotRecord {
  BYTE assigned;
  BYTE led;
  BYTE onDevice;  // listed by the mouse, not assigned through this cache
  BYTE deviceLed;
  BYTE dirty;
  int length;
  BYTE image[kMaxImage];
  int sectorCount;
  short sectors[18];
};

struct tOverspillRecord {
  int length;  // 0: free
  BYTE image[kMaxImage];
  BYTE ram[436];
  int age;
  int sectorCount;
  short sectors[18];
  short nameLength;
  BYTE name[512];
};

struct tCacheImage {
  ULONG magic;
  ULONG size;
  tSectorRecord sectors[25];
  tSlotRecord slots[5];
  tOverspillRecord overspill[kOverspillRecords];
  int dpiEntries;
  tNameRecord dpiNames[kDpiEntries];
  BYTE dpiIndex[kDpiEntries];
  int dpiAge[kDpiEntries];
  BYTE claimPending;
  GUID claimedOwner;
  BYTE knownOwnerValid;
  GUID knownOwner;
  int nameLength;
  BYTE name[kDeviceNameBytes];
  BYTE directoryMerged;
};
#pragma pack(pop)

static_assert(sizeof(tNameRecord) == 514);
static_assert(sizeof(tSectorRecord) == 566);
static_assert(offsetof(tSectorRecord, used) == 514);
static_assert(offsetof(tSectorRecord, users) == 526);
static_assert(sizeof(tSlotRecord) == 9777);
static_assert(offsetof(tSlotRecord, image) == 9);
static_assert(offsetof(tSlotRecord, sectorCount) == 9737);
static_assert(sizeof(tOverspillRecord) == 10726);
static_assert(offsetof(tOverspillRecord, ram) == 9732);
static_assert(offsetof(tOverspillRecord, age) == 10168);
static_assert(offsetof(tOverspillRecord, nameLength) == 10212);
static_assert(offsetof(tCacheImage, sectors) == 8);
static_assert(offsetof(tCacheImage, slots) == 14158);
static_assert(offsetof(tCacheImage, overspill) == 63043);
static_assert(offsetof(tCacheImage, dpiEntries) == 277563);
static_assert(offsetof(tCacheImage, dpiNames) == 277567);
static_assert(offsetof(tCacheImage, dpiIndex) == 328967);
static_assert(offsetof(tCacheImage, dpiAge) == 329067);
static_assert(offsetof(tCacheImage, claimPending) == 329467);
static_assert(offsetof(tCacheImage, knownOwnerValid) == 329484);
static_assert(offsetof(tCacheImage, nameLength) == 329501);
static_assert(offsetof(tCacheImage, directoryMerged) == 329741);
static_assert(sizeof(tCacheImage) == 329742);

// The sizes a family decides.
struct tFamilyGeometry {
  int lastSector;   // N
  int ramCapacity;  // bytes of sector 0 the RAM profile may use
  int dummyWord;    // word offset of the dummy profile and the CRC list
  int header;
  int buttons;
  int firstButton;   // byte offset of the first button entry
  int defaultIndex;  // byte offset of the default resolution index
};
tFamilyGeometry GeometryOf(const tDeviceFamily& family);

// True when every length, count and sector number of the image is within
// its record and the family's memory.
bool CacheImageSound(const tCacheImage& image, const tFamilyGeometry& geometry);

// CRC-16 with polynomial 0x1021, start 0xFFFF, no reflection, no final XOR.
unsigned short ComputeSectorCrc(const BYTE* data, size_t length);
// The length of the instruction starting with `opcode`.
int OpcodeLength(BYTE opcode);
