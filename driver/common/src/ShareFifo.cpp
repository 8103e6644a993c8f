// A ring of fixed-size elements inside a storage block. The element area is
// found through a position, so producers and consumers in different processes
// (each mapping the block at its own address) share one FIFO. One slot always
// stays empty so that a full ring and an empty one differ.
#include "ShareFifo.h"

#include <atomic>
#include <cstring>

#include "DbgTrace.h"
#include "ShareList.h"
#include "SynchMgr.h"

namespace {

// The indices as the other side left them: a reader without the mutex reads
// the writers' index while they move it, and each side's element copy must
// be done before its index says so.
inline ULONG LoadIndex(ULONG& index) { return std::atomic_ref<ULONG>(index).load(std::memory_order_acquire); }
inline void StoreIndex(ULONG& index, ULONG value) { std::atomic_ref<ULONG>(index).store(value, std::memory_order_release); }

inline BYTE* ElementAt(void* pBase, const tFifo* pFifo, ULONG ulIndex) {
  return reinterpret_cast<BYTE*>(PosToPtr(pBase, pFifo->StoragePos)) +
         static_cast<SIZE_T>(ulIndex) * pFifo->ulElementSize;
}

// The header is written by every process that shares the FIFO; indices out
// of range would move elements to or from memory outside the element area.
inline bool IndicesValid(const tFifo* pFifo, ULONG ulIn, ULONG ulOut) {
  return pFifo->StoragePos != QD_INVALID_POS && ulIn < pFifo->ulMaxElements && ulOut < pFifo->ulMaxElements;
}

inline LONG FifoCount(const tFifo* pFifo, ULONG ulIn, ULONG ulOut) {
  LONG fifoCount = static_cast<LONG>(ulIn) - static_cast<LONG>(ulOut);
  if (fifoCount < 0) fifoCount += static_cast<LONG>(pFifo->ulMaxElements);
  return fifoCount;
}

}  // namespace

void FifoInit(void* pBase, tFifo* pFifo, void* pStorage, ULONG ulStorageSize, ULONG ulElementSize) {
  QD_ASSERT(pBase != NULL);
  QD_ASSERT(pFifo != NULL);
  QD_ASSERT(ulElementSize != 0);
  if (pBase == NULL || pFifo == NULL) return;

  pFifo->StoragePos = PtrToPos(pBase, pStorage);
  pFifo->ulElementSize = ulElementSize;
  pFifo->ulStorageSize = ulStorageSize;
  pFifo->ulMaxElements = ulElementSize != 0 ? ulStorageSize / ulElementSize : 0;
  pFifo->ulIn = 0;
  pFifo->ulOut = 0;

  // An element area that does not lie wholly inside the block gets no slots.
  const LONG lSize = static_cast<shareHeader*>(pBase)->lSize;
  const ULONGLONG storageEnd = (pFifo->StoragePos & POS_OFFSET_MASK) + static_cast<ULONGLONG>(ulStorageSize);
  const bool bStorageInBlock =
      pFifo->StoragePos != QD_INVALID_POS && lSize > 0 && storageEnd <= static_cast<ULONGLONG>(lSize);
  QD_ASSERT(bStorageInBlock);
  if (!bStorageInBlock) pFifo->ulMaxElements = 0;

  QD_TRACE_MASK(DBG_MASK_FIFO, "FifoInit - Storage %d. Elements %d -> FifoSize %d Elements.\n", (int)ulStorageSize,
                (int)ulElementSize, (int)pFifo->ulMaxElements);
}

LONG FifoAdd(void* pBase, tFifo* pFifo, const void* pElement, HANDLE hMutex) {
  if (hMutex == NULL) {
    QD_TRACE_MASK(DBG_MASK_FIFO, "FifoAdd - NULL mutex handle!\n");
    QD_ASSERT(FALSE);
    return -1;
  }
  QD_ASSERT(pBase != NULL);
  QD_ASSERT(pFifo != NULL);
  QD_ASSERT(pElement != NULL);
  if (pBase == NULL || pFifo == NULL || pElement == NULL) return -1;

  if (!CriticalRegionEnter(hMutex, NULL)) {
    QD_TRACE_MASK(DBG_MASK_FIFO, "FifoAdd - Couldn't acquire mutex!\n");
    QD_ASSERT(FALSE);
    return -1;
  }

  LONG result = -1;
  const ULONG ulIn = pFifo->ulIn, ulOut = LoadIndex(pFifo->ulOut);
  const bool bValid = IndicesValid(pFifo, ulIn, ulOut);
  QD_ASSERT(bValid);
  if (bValid) {
    const LONG fifoCount = FifoCount(pFifo, ulIn, ulOut);
    QD_ASSERT(fifoCount >= 0);
    QD_TRACE_MASK(DBG_MASK_FIFO, "FifoAdd - Entry - Fifo %08X - In:%d / Fifo Out:%d ( Count:%d, Max:%d ).\n",
                  DbgLo32(pFifo->StoragePos), (int)ulIn, (int)ulOut, (int)fifoCount, (int)pFifo->ulMaxElements);
    if (fifoCount < static_cast<LONG>(pFifo->ulMaxElements) - 1) {
      BYTE* pSlot = ElementAt(pBase, pFifo, ulIn);
      QD_TRACE_MASK(DBG_MASK_FIFO, "FifoAdd - About to copy %d bytes from @%08X to @%08X.\n",
                    (int)pFifo->ulElementSize, DbgLo32(pElement), DbgLo32(pSlot));
      memcpy(pSlot, pElement, pFifo->ulElementSize);
      StoreIndex(pFifo->ulIn, (ulIn + 1) % pFifo->ulMaxElements);
      result = fifoCount + 1;
    } else {
      QD_TRACE_MASK(DBG_MASK_FIFO, "FifoAdd - Fifo is FULL.\n");
    }
  }
  QD_TRACE_MASK(DBG_MASK_FIFO, "FifoAdd - Exit. New Fifo Count:%d.\n", (int)result);
  CriticalRegionLeave(hMutex);
  return result;
}

LONG FifoGet(void* pBase, tFifo* pFifo, void* pOut, HANDLE hMutex) {
  QD_ASSERT(pBase != NULL);
  QD_ASSERT(pFifo != NULL);
  QD_ASSERT(pOut != NULL);
  if (pBase == NULL || pFifo == NULL || pOut == NULL) return 0;

  if (hMutex != NULL) {
    const BOOL bGotMutex = CriticalRegionEnter(hMutex, NULL);
    if (!bGotMutex) {
      QD_ASSERT(bGotMutex);
      return 0;
    }
  } else {
    QD_TRACE_MASK(DBG_MASK_FIFO, "FifoGet - WARNING : NO MUTEX protection.\n");
  }

  LONG fifoCount = 0;
  const ULONG ulIn = LoadIndex(pFifo->ulIn), ulOut = pFifo->ulOut;
  const bool bValid = IndicesValid(pFifo, ulIn, ulOut);
  QD_ASSERT(bValid);
  if (bValid) {
    fifoCount = FifoCount(pFifo, ulIn, ulOut);
    QD_ASSERT(fifoCount >= 0);
    QD_TRACE_MASK(DBG_MASK_FIFO, "FifoGet - Fifo %08X - In:%d / Fifo Out:%d ( Count:%d, Max:%d ).\n",
                  DbgLo32(pFifo->StoragePos), (int)ulIn, (int)ulOut, (int)fifoCount, (int)pFifo->ulMaxElements);
    if (fifoCount > 0) {
      const BYTE* pSlot = ElementAt(pBase, pFifo, ulOut);
      QD_TRACE_MASK(DBG_MASK_FIFO, "FifoGet - About to copy %d bytes from @%08X to @%08X.\n",
                    (int)pFifo->ulElementSize, DbgLo32(pSlot), DbgLo32(pOut));
      memcpy(pOut, pSlot, pFifo->ulElementSize);
      StoreIndex(pFifo->ulOut, (ulOut + 1) % pFifo->ulMaxElements);
    }
  }

  if (hMutex != NULL) CriticalRegionLeave(hMutex);
  QD_TRACE_MASK(DBG_MASK_FIFO, "FifoGet - Exit. %d.\n", (int)fifoCount);
  return fifoCount;
}

LONG FifoLength(void* pBase, tFifo* pFifo, HANDLE hMutex) {
  if (pBase == NULL || pFifo == NULL || hMutex == NULL || !CriticalRegionEnter(hMutex, NULL)) return 0;
  const ULONG ulIn = LoadIndex(pFifo->ulIn), ulOut = LoadIndex(pFifo->ulOut);
  const LONG fifoCount = IndicesValid(pFifo, ulIn, ulOut) ? FifoCount(pFifo, ulIn, ulOut) : 0;
  CriticalRegionLeave(hMutex);
  return fifoCount;
}

LONG FifoGetOwn(void* pBase, tFifo* pFifo, void* pOut, HANDLE hMutex) {
  const LONG fifoCount = FifoGet(pBase, pFifo, pOut, NULL);
  return fifoCount > 0 ? fifoCount : FifoGet(pBase, pFifo, pOut, hMutex);
}
