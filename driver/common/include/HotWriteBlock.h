// The block of a framed-transfer write (QD_HOT_WRITE) as the caller's
// process stages it and a device module receives it in the main process:
// the caller's 48-byte write record, the 80-byte internal header, the data.
//
// The main process checks the block before any module sees it (data offset
// exactly 128, block exactly 128 + data size, at least one byte), writes the
// requesting client's position into the header and, for a blocking write,
// the four completion events duplicated from the client's process. A module
// that answers QD_SUCCESS to a blocking write owns those duplicates: it
// signals the one that matches the outcome and closes all four. For any
// other answer the main process closes them.
#pragma once

#include <cstddef>

#include "QdTypes.h"

// Write record, as the caller passes it.
struct tHotWriteRecord {
  ULONG ulSize;  // 48
  ULONG ulReserved0;
  ULONG ulFlags;  // HOT_BLOCK_UNTIL_COMPLETE
  ULONG ulReserved1;
  ULONGLONG ullDataSize;
  ULONGLONG Data;  // the caller's pointer; HOT_DATA_OFFSET in the staged block
  ULONG ulTimeOut;  // ms a blocking caller waits
  ULONG ulReserved2;
  ULONGLONG pCRP;  // staged block: the caller's record; callers leave it 0
};
static_assert(offsetof(tHotWriteRecord, ulFlags) == 8);
static_assert(offsetof(tHotWriteRecord, ullDataSize) == 16);
static_assert(offsetof(tHotWriteRecord, Data) == 24);
static_assert(offsetof(tHotWriteRecord, ulTimeOut) == 32);
static_assert(offsetof(tHotWriteRecord, pCRP) == 40);
static_assert(sizeof(tHotWriteRecord) == 48);

constexpr ULONG HOT_BLOCK_UNTIL_COMPLETE = 0x1;

// The completion events, in slot order.
enum HOT_OUTCOME : ULONG {
  HOT_OUTCOME_FAILURE = 0,
  HOT_OUTCOME_SUCCESS = 1,
  HOT_OUTCOME_DISCONNECT = 2,
  HOT_OUTCOME_SEQUENCE_ERROR = 3,
  HOT_OUTCOME_COUNT = 4,
};

// Internal header, right behind the record.
struct tHotInternalHeader {
  ULONGLONG ClientPos;  // the requesting client's record; set by the main process
  ULONGLONG hBlockUntilComplete[HOT_OUTCOME_COUNT];     // events of the caller's process
  ULONGLONG hDupBlockUntilComplete[HOT_OUTCOME_COUNT];  // the same in the main process; set there
  ULONGLONG ullSerialNumber;  // of the blocking write in the caller's process
};
static_assert(offsetof(tHotInternalHeader, hBlockUntilComplete) == 8);
static_assert(offsetof(tHotInternalHeader, hDupBlockUntilComplete) == 40);
static_assert(offsetof(tHotInternalHeader, ullSerialNumber) == 72);
static_assert(sizeof(tHotInternalHeader) == 80);

constexpr ULONG HOT_DATA_OFFSET = sizeof(tHotWriteRecord) + sizeof(tHotInternalHeader);  // 128

inline tHotInternalHeader* HotHeaderOf(void* pBlock) {
  return reinterpret_cast<tHotInternalHeader*>(static_cast<BYTE*>(pBlock) + sizeof(tHotWriteRecord));
}
