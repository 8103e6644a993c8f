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
// The number of elements waiting, read under the mutex; 0 when it is not
// obtained or the header is not valid.
LONG FifoLength(void* pBase, tFifo* pFifo, HANDLE hMutex);
// FifoGet for the FIFO's one reader, whose writers wake it when they make
// the count 1: the head is taken without the mutex, and only a FIFO found
// empty is looked at again under it, before the reader waits. A writer that
// added while the reader took what it saw as the last element may have
// seen no empty FIFO and woken nobody; its element is found then.
LONG FifoGetOwn(void* pBase, tFifo* pFifo, void* pOut, HANDLE hMutex);
