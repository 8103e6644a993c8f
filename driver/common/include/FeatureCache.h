// The feature cache file of a protocol 2.0 device, as the report-protocol
// module writes it and the device manager reads it, and the feature list
// that the device manager's reader (DevMgrApi's LoadFeatureListFile) hands
// out. All integers of the file are 32-bit little-endian.
#pragma once

#include "QdTypes.h"

// The file's first bytes, and the build of the writer that stands after them.
inline constexpr char FEATURE_CACHE_MAGIC[4] = {'T', 'F', 'C', '\0'};
inline constexpr char FEATURE_CACHE_BUILD[] = "5.20.51";
constexpr ULONG FEATURE_CACHE_BUILD_SIZE = 16;

struct tFeatureCacheHeader {
  char sMagic[4];
  char sBuild[FEATURE_CACHE_BUILD_SIZE];  // NUL-padded
  ULONG ulTotalSize;                      // of the whole file, header included
  ULONG ulCount;                          // records that follow
};
static_assert(sizeof(tFeatureCacheHeader) == 28);
static_assert(offsetof(tFeatureCacheHeader, ulCount) == 24);

// One record; its payload follows, and the next record starts ulSize bytes
// further.
struct tFeatureRecord {
  ULONG ulSize;       // 16 + payload
  ULONG ulFeatureId;  // a 16-bit value
  ULONG ulFlags;      // FEATURE_FLAG_*, the device's feature index in the low byte
  ULONG ulInfo;       // 0xFFFF, or the feature-info word of an unknown feature
};
static_assert(sizeof(tFeatureRecord) == 16);

constexpr ULONG FEATURE_FLAG_INDEX_MASK = 0x0FF;
constexpr ULONG FEATURE_FLAG_UNKNOWN    = 0x100;  // no handler in the module
constexpr ULONG FEATURE_FLAG_HIDDEN     = 0x200;  // hidden from software
constexpr ULONG FEATURE_FLAG_OBSOLETE   = 0x400;

// A file read whole, and the records kept from it, in file order. The list
// and its buffer belong to the library that read them: release a list with
// FeatureListRelease, which calls that library's own routine.
struct tFeatureList {
  ULONG ulCount;                    // records kept (also written into the buffer's header)
  BYTE* pBuffer;                    // the whole file
  void (*pfnFree)(tFeatureList*);   // the reader's release routine
  tFeatureRecord* pRecords[1];      // ulCount pointers into pBuffer
};

inline void FeatureListRelease(tFeatureList* pList) {
  if (pList) pList->pfnFree(pList);
}
