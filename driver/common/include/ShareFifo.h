// A ring of fixed-size elements copied in and out by value, inside a storage
// block so that processes can share it. Additions always run under a mutex.
#pragma once

#include "QdTypes.h"

struct tFifo {
  QD_POSITION StoragePos;
  ULONG ulIn;
  ULONG ulOut;
  ULONG ulElementSize;
  ULONG ulStorageSize;
  ULONG ulMaxElements;
};
static_assert(sizeof(tFifo) == 32);

void FifoInit(void* pBase, tFifo* pFifo, void* pStorage, ULONG ulStorageSize, ULONG ulElementSize);
LONG FifoAdd(void* pBase, tFifo* pFifo, const void* pElement, HANDLE hMutex);
LONG FifoGet(void* pBase, tFifo* pFifo, void* pOut, HANDLE hMutex);
