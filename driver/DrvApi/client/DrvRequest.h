// A device request on its way from QD_DeviceControl to the main process:
// the entry of the shared request FIFO and the block that carries the data.
#pragma once

#include "QdTypes.h"

struct tDevice;

// One entry of the request FIFO in the shared global memory.
struct tIoFct {
  QD_POSITION ClientPos;  // the requesting client's record
  QD_DUID DUID;
  ULONG ulFunction;
  DWORD dwThreadId;  // the calling thread
  LONG lRequestId;
  ULONG ulReserved;
  struct tIoFctData* pIoFctData;  // only for a request the main process runs itself
  ULONG ulIoFctDataSize;          // data size + sizeof(tIoFctData)
  ULONG ulSlot;                   // the client's request slot carrying the block
};
static_assert(offsetof(tIoFct, DUID) == 8);
static_assert(offsetof(tIoFct, ulFunction) == 16);
static_assert(offsetof(tIoFct, dwThreadId) == 20);
static_assert(offsetof(tIoFct, lRequestId) == 24);
static_assert(offsetof(tIoFct, pIoFctData) == 32);
static_assert(offsetof(tIoFct, ulIoFctDataSize) == 40);
static_assert(offsetof(tIoFct, ulSlot) == 44);
static_assert(sizeof(tIoFct) == 48);

// Header of the request block; the caller's data follows it. The block
// travels whole through the slot's request pipe; the answer comes back
// through the reply pipe as this header and the returned data only.
struct tIoFctData {
  LONG lRequestId;       // lIoRequestCounter after its atomic increment
  QD_STATUS Status;      // QD_INTERNAL_ERROR until the main process answers
  ULONG ulDataSize;      // the function's data size
  ULONG ulReturnedSize;  // bytes of data that the answer holds
};
static_assert(offsetof(tIoFctData, Status) == 4);
static_assert(offsetof(tIoFctData, ulDataSize) == 8);
static_assert(offsetof(tIoFctData, ulReturnedSize) == 12);
static_assert(sizeof(tIoFctData) == 16);

inline BYTE* IoFctDataBytes(tIoFctData* pBlock) { return reinterpret_cast<BYTE*>(pBlock + 1); }

// Runs a request other than event (un)registration in the main process.
QD_STATUS MainProcessIoRequest(tDevice* pDevice, tIoFct* pIoFct);
