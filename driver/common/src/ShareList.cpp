// Positions and doubly linked lists inside a storage block. Every process maps
// the block at its own address, so nothing here stores a pointer: items name
// each other by offset plus generation, and a slot's `This` tells a live item
// from a freed or reused one. No lock is taken; each list's owner serialises
// its writers.
#include "ShareList.h"

#include <cstring>

#include "DbgTrace.h"

namespace {

// Traces print 32-bit values; positions keep their upper half at 0 and
// addresses are only shown for orientation.

inline shareHeader* HeaderOf(void* pBase) { return static_cast<shareHeader*>(pBase); }

inline void* DataOf(tListItem* pItem) { return reinterpret_cast<BYTE*>(pItem) + sizeof(tListItem); }

inline tListItem* SlotAt(void* pBase, const tList* pList, ULONG ulIndex) {
  BYTE* pStorage = reinterpret_cast<BYTE*>(PosToPtr(pBase, pList->StoragePos));
  return reinterpret_cast<tListItem*>(pStorage + static_cast<SIZE_T>(ulIndex) * pList->ulItemSize);
}

// True when a whole item header at the offset of `pos` lies inside the block.
// Positions also come from other processes (device identifiers are positions)
// and links are read from memory that other processes write, so a position is
// never dereferenced before this holds.
inline bool HeaderInBlock(void* pBase, QD_POSITION pos) {
  const LONG lSize = HeaderOf(pBase)->lSize;
  return lSize > 0 && (pos & POS_OFFSET_MASK) + sizeof(tListItem) <= static_cast<ULONG>(lSize);
}

// The item header that `pos` names, or none for QD_INVALID_POS and for an
// offset whose header would not lie inside the block.
inline tListItem* ItemAt(void* pBase, QD_POSITION pos) {
  if (pos == QD_INVALID_POS || !HeaderInBlock(pBase, pos)) return nullptr;
  return PosToPtr(pBase, pos);
}

}  // namespace

QD_POSITION PtrToPos(void* base, const void* p) {
  QD_ASSERT(base);
  if (base == NULL) return QD_INVALID_POS;
  const ULONG_PTR uBase = reinterpret_cast<ULONG_PTR>(base);
  const ULONG_PTR uPtr = reinterpret_cast<ULONG_PTR>(p);
  if (uPtr < uBase) return QD_INVALID_POS;

  shareHeader* pHeader = HeaderOf(base);
  const LONG* plSize = &pHeader->lSize;
  const ULONG g = static_cast<ULONG>(InterlockedIncrement(&pHeader->lCounter));

  // Blocks are at most 0x100000 bytes, so a distance beyond LONG range is
  // simply outside the block.
  const ULONG_PTR distance = uPtr - uBase;
  const LONG offset = distance > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<LONG>(distance);
  QD_ASSERT(offset <= (LONG)POS_OFFSET_MASK);
  QD_ASSERT(offset <= *plSize);
  // An offset that does not fit the 20 offset bits would alias another
  // address of the block.
  if (offset > *plSize || offset > static_cast<LONG>(POS_OFFSET_MASK)) return QD_INVALID_POS;

  return (static_cast<QD_POSITION>(offset) & POS_OFFSET_MASK) |
         ((static_cast<QD_POSITION>(g) << 20) & 0xFFF00000ull);
}

tListItem* PosToPtr(void* pBase, QD_POSITION pos) {
  if (pBase == NULL || pos == QD_INVALID_POS) return nullptr;
  return reinterpret_cast<tListItem*>(static_cast<BYTE*>(pBase) + (pos & POS_OFFSET_MASK));
}

void ListInit(void* pBase, tList* pList, void* pStorage, ULONG ulStorageSize, ULONG ulDataSize,
              BOOL bSharedStorage) {
  QD_TRACE_MASK(DBG_MASK_LIST, "ListInit - Entry.\n");
  QD_ASSERT(pBase != NULL);
  QD_ASSERT(pList != NULL);
  if (pBase == NULL || pList == NULL) return;

  pList->StoragePos = PtrToPos(pBase, pStorage);
  pList->ulStorageSize = ulStorageSize;
  pList->ulDataSize = ulDataSize;
  pList->ulItemSize = ulDataSize + sizeof(tListItem);
  pList->ulNextIndex = 0;
  pList->bSharedStorage = bSharedStorage;
  pList->ulMaxItems = ulStorageSize / pList->ulItemSize;
  QD_ASSERT(ulStorageSize % pList->ulItemSize == 0);
  pList->First = QD_INVALID_POS;
  pList->Last = QD_INVALID_POS;
  pList->ulItemCount = 0;

  // A slot area that does not lie wholly inside the block gets no slots, so
  // the list can never write outside the block.
  const LONG lSize = HeaderOf(pBase)->lSize;
  const ULONGLONG storageEnd = (pList->StoragePos & POS_OFFSET_MASK) + static_cast<ULONGLONG>(ulStorageSize);
  const bool bStorageInBlock =
      pList->StoragePos != QD_INVALID_POS && lSize > 0 && storageEnd <= static_cast<ULONGLONG>(lSize);
  QD_ASSERT(bStorageInBlock);
  if (!bStorageInBlock) pList->ulMaxItems = 0;

  QD_TRACE_MASK(DBG_MASK_LIST, "ListInit - Item size %d. Max list size %d.\n", (int)pList->ulItemSize,
                (int)pList->ulMaxItems);

  if (!bSharedStorage && bStorageInBlock) {
    memset(PosToPtr(pBase, pList->StoragePos), 0, ulStorageSize);
    for (ULONG i = 0; i < pList->ulMaxItems; ++i) {
      tListItem* pSlot = SlotAt(pBase, pList, i);
      pSlot->Previous = QD_INVALID_POS;
      pSlot->Next = QD_INVALID_POS;
      pSlot->This = QD_INVALID_POS;
    }
  }
  QD_TRACE_MASK(DBG_MASK_LIST, "ListInit - Exit.\n");
}

QD_POSITION ListCreate(void* pBase, tList* pList) {
  QD_TRACE_MASK(DBG_MASK_LIST, "ListCreate - Entry.\n");
  QD_ASSERT(pBase != NULL);
  QD_ASSERT(pList != NULL);
  if (pBase == NULL || pList == NULL) return QD_INVALID_POS;
  if (!pList->bSharedStorage && pList->ulItemCount >= pList->ulMaxItems) return QD_INVALID_POS;

  // Round-robin from the slot after the last one taken, so that a freed slot
  // is reused as late as possible and stale positions stay stale longer.
  for (ULONG i = 0; i < pList->ulMaxItems; ++i) {
    const ULONG ulIndex = (i + pList->ulNextIndex) % pList->ulMaxItems;
    tListItem* pItem = SlotAt(pBase, pList, ulIndex);
    if (pItem->This != QD_INVALID_POS) continue;

    const QD_POSITION pos = PtrToPos(pBase, pItem);
    QD_TRACE_MASK(DBG_MASK_LIST, "ListCreate - New Item Idx %d - POS %08X @ %08X.\n", (int)ulIndex, DbgLo32(pos),
                  DbgLo32(pItem));
    if (pList->Last != QD_INVALID_POS) {
      tListItem* pPrev = ItemAt(pBase, pList->Last);
      QD_ASSERT(pPrev != NULL);
      if (pPrev) {
        QD_ASSERT(pPrev->This == pList->Last);
        QD_ASSERT(pPrev->Next == QD_INVALID_POS);
        pPrev->Next = pos;
      }
    }
    pItem->Previous = pList->Last;
    pItem->This = pos;
    pItem->Next = QD_INVALID_POS;
    if (pList->First == QD_INVALID_POS) pList->First = pos;
    pList->Last = pos;
    pList->ulItemCount++;
    pList->ulNextIndex = (ulIndex + 1) % pList->ulMaxItems;
    QD_TRACE_MASK(DBG_MASK_LIST, "ListCreate - 0x%08X - Exit.\n", DbgLo32(pos));
    return pos;
  }

  QD_ASSERT(pList->bSharedStorage == TRUE);
  QD_TRACE_MASK(DBG_MASK_LIST, "ListCreate - List is FULL. ItemCount %d. ListSize %d. Shared %d.\n",
                (int)pList->ulItemCount, (int)pList->ulMaxItems, (int)pList->bSharedStorage);
  return QD_INVALID_POS;
}

QD_POSITION ListGetFirstPosition(const tList* pList) {
  QD_ASSERT(pList != NULL);
  if (pList == NULL) return QD_INVALID_POS;
  QD_TRACE_MASK(DBG_MASK_LIST, "ListGetFirstPosition - %08X.\n", DbgLo32(pList->First));
  return pList->First;
}

ULONG ListGetCount(const tList* pList) {
  QD_ASSERT(pList != NULL);
  if (pList == NULL) return 0;
  QD_TRACE_MASK(DBG_MASK_LIST, "ListGetCount - %d.\n", (int)pList->ulItemCount);
  return pList->ulItemCount;
}

void* ListGetFirst(void* pBase, tList* pList, QD_POSITION* pPosition) {
  QD_ASSERT(pBase != NULL);
  QD_ASSERT(pPosition != NULL);
  QD_ASSERT(pList != NULL);
  if (pBase == NULL || pPosition == NULL || pList == NULL) return nullptr;

  *pPosition = pList->First;
  if (*pPosition == QD_INVALID_POS) {
    QD_TRACE_MASK(DBG_MASK_LIST, "ListGetFirst - Invalid POS.\n");
    return nullptr;
  }
  tListItem* pItem = ItemAt(pBase, *pPosition);
  QD_ASSERT(pItem != NULL);
  if (pItem == nullptr) return nullptr;
  QD_ASSERT(pItem->This == *pPosition);
  void* pData = DataOf(pItem);
  QD_TRACE_MASK(DBG_MASK_LIST, "ListGetFirst - POS %08X -> @ %08X.\n", DbgLo32(*pPosition), DbgLo32(pData));
  return pData;
}

void* ListGetNext(void* pBase, tList* /*pList*/, QD_POSITION* pPosition) {
  QD_ASSERT(pBase != NULL);
  QD_ASSERT(pPosition != NULL);
  if (pBase == NULL || pPosition == NULL) return nullptr;

  tListItem* pItem = ItemAt(pBase, *pPosition);
  if (pItem == nullptr) return nullptr;
  QD_ASSERT(pItem->This == *pPosition);
  *pPosition = pItem->Next;
  if (*pPosition == QD_INVALID_POS) return nullptr;

  tListItem* pNext = ItemAt(pBase, *pPosition);
  QD_ASSERT(pNext != NULL);
  if (pNext == nullptr) {
    *pPosition = QD_INVALID_POS;
    return nullptr;
  }
  QD_ASSERT(pNext->This == *pPosition);
  void* pData = DataOf(pNext);
  QD_TRACE_MASK(DBG_MASK_LIST, "ListGetNext - POS %08X -> @ %08X.\n", DbgLo32(*pPosition), DbgLo32(pData));
  return pData;
}

void* ListGetAtMoveNext(void* pBase, tList* /*pList*/, QD_POSITION* pPosition) {
  QD_ASSERT(pBase != NULL);
  QD_ASSERT(pPosition != NULL);
  if (pBase == NULL || pPosition == NULL) return nullptr;

  tListItem* pItem = ItemAt(pBase, *pPosition);
  if (pItem == nullptr) return nullptr;
  QD_ASSERT(pItem->This == *pPosition);
  void* pData = DataOf(pItem);
  QD_TRACE_MASK(DBG_MASK_LIST, "ListGetAtMoveNext - POS:0x%08X (This:0x%08X) -> Ptr:0x%08X (Next:0x%08X).\n",
                DbgLo32(*pPosition), DbgLo32(pItem->This), DbgLo32(pData), DbgLo32(pItem->Next));
  *pPosition = pItem->Next;
  return pData;
}

void* ListGetAt(void* pBase, tList* /*pList*/, QD_POSITION pos) {
  QD_ASSERT(pBase != NULL);
  if (pBase == NULL) return nullptr;
  if (pos == QD_INVALID_POS) {
    QD_TRACE_MASK(DBG_MASK_LIST, "ListGetAt - Invalid POS.\n");
    return nullptr;
  }
  tListItem* pItem = ItemAt(pBase, pos);
  if (pItem == nullptr) {
    QD_ERROR("ListGetAt - Position outside the storage %X.\n", DbgLo32(pos));
    return nullptr;
  }
  if (pItem->This == pos) {
    void* pData = DataOf(pItem);
    QD_TRACE_MASK(DBG_MASK_LIST, "ListGetAt - POS %08X -> @ %08X.\n", DbgLo32(pos), DbgLo32(pData));
    return pData;
  }

  // Stale: the item went away, and the slot may already hold another one.
  QD_ASSERT(pItem->This == QD_INVALID_POS);
  QD_ERROR("ListGetAt - Position THIS mismatch %X - %X.\n", DbgLo32(pItem->This), DbgLo32(pos));
  return nullptr;
}

QD_POSITION ListGetPos(void* pBase, tList* /*pList*/, const void* pData) {
  QD_ASSERT(pBase != NULL);
  if (pBase == NULL || pData == NULL) return QD_INVALID_POS;
  QD_ASSERT(pData >= pBase);
  QD_ASSERT(((char*)pData - (char*)pBase) < ((shareHeader*)pBase)->lSize);

  const void* pHeader = static_cast<const BYTE*>(pData) - sizeof(tListItem);
  const QD_POSITION pos = PtrToPos(pBase, pHeader);
  tListItem* pItem = ItemAt(pBase, pos);
  // Only a header inside the block is read.
  if (pItem == nullptr) {
    QD_ASSERT(pItem != NULL);
    return QD_INVALID_POS;
  }
  QD_ASSERT(( pos != QD_INVALID_POS ) && ((( pItem->This ^ pos ) & POS_OFFSET_MASK ) == 0 ));
  QD_TRACE_MASK(DBG_MASK_LIST, "ListGetPos - @ %08X -> POS %08X.\n", DbgLo32(pData), DbgLo32(pItem->This));
  return pItem->This;
}

BOOL ListSwap(void* pBase, tList* pList, QD_POSITION posA, QD_POSITION posB) {
  QD_ASSERT(pBase != NULL);
  QD_ASSERT(posA != QD_INVALID_POS);
  QD_ASSERT(posB != QD_INVALID_POS);
  QD_ASSERT(pList != NULL);
  if (pBase == NULL || pList == NULL || posA == QD_INVALID_POS || posB == QD_INVALID_POS) return FALSE;

  tListItem* pItemA = ItemAt(pBase, posA);
  tListItem* pItemB = ItemAt(pBase, posB);
  QD_ASSERT(pItemA != NULL);
  QD_ASSERT(pItemB != NULL);
  if (pItemA == nullptr || pItemB == nullptr) return FALSE;
  QD_ASSERT(pItemA->This == posA);
  QD_ASSERT(pItemB->This == posB);
  // Relinking through a stale position would splice freed or foreign slots
  // into the list.
  if (pItemA->This != posA || pItemB->This != posB) return FALSE;

  // All four neighbours are taken before anything changes; with this order
  // two neighbours swap correctly in either order, and an item swapped with
  // itself stays where it is.
  tListItem* pAPrev = ItemAt(pBase, pItemA->Previous);
  tListItem* pANext = ItemAt(pBase, pItemA->Next);
  tListItem* pBPrev = ItemAt(pBase, pItemB->Previous);
  tListItem* pBNext = ItemAt(pBase, pItemB->Next);

  if (pAPrev) pAPrev->Next = posB; else pList->First = posB;
  if (pANext) pANext->Previous = posB; else pList->Last = posB;
  if (pBPrev) pBPrev->Next = posA; else pList->First = posA;
  if (pBNext) pBNext->Previous = posA; else pList->Last = posA;

  const QD_POSITION previous = pItemA->Previous;
  pItemA->Previous = pItemB->Previous;
  pItemB->Previous = previous;
  const QD_POSITION next = pItemA->Next;
  pItemA->Next = pItemB->Next;
  pItemB->Next = next;

  QD_TRACE_MASK(DBG_MASK_LIST, "ListSwap - %08X(%08X) <-> %08X(%08X).\n", DbgLo32(posA), DbgLo32(pItemA), DbgLo32(posB),
                DbgLo32(pItemB));
  return TRUE;
}

BOOL ListRemoveAt(void* pBase, tList* pList, QD_POSITION position) {
  QD_TRACE_MASK(DBG_MASK_LIST, "ListRemoveAt - 0x%08X - Entry.\n", DbgLo32(position));
  QD_ASSERT(pBase != NULL);
  QD_ASSERT(pList != NULL);
  if (pBase == NULL || pList == NULL) return FALSE;
  if (position == QD_INVALID_POS) {
    QD_TRACE_MASK(DBG_MASK_LIST, "ListRemoveAt - Invalid Position (%08X).\n", DbgLo32(position));
    return FALSE;
  }

  tListItem* pItem = ItemAt(pBase, position);
  if (pItem == nullptr) {
    QD_ERROR("ListRemoveAt - Position outside the storage %X.\n", DbgLo32(position));
    return FALSE;
  }
  QD_ASSERT(pItem->This == position);
  // Unlinking a freed or reused slot would cut live items out of the list.
  if (pItem->This != position) return FALSE;

  tListItem* pPrevious = ItemAt(pBase, pItem->Previous);
  if (pPrevious) {
    QD_ASSERT(pPrevious->This == pItem->Previous);
    pPrevious->Next = pItem->Next;
  } else {
    pList->First = pItem->Next;
  }
  tListItem* pNext = ItemAt(pBase, pItem->Next);
  if (pNext) {
    QD_ASSERT(pNext->This == pItem->Next);
    pNext->Previous = pItem->Previous;
  } else {
    pList->Last = pItem->Previous;
  }
  pList->ulItemCount--;
  // The slot is free; Previous and Next keep their values so that a reader
  // standing on this item in another process can still walk on.
  pItem->This = QD_INVALID_POS;
  QD_TRACE_MASK(DBG_MASK_LIST, "ListRemoveAt - Exit.\n");
  return TRUE;
}

BOOL ListAssertPosition(void* pBase, QD_POSITION pos) {
  QD_ASSERT(pBase != NULL);
  if (pBase == NULL || pos == QD_INVALID_POS) {
    QD_ERROR("ListAssertPosition - Base or Position is NULL.\n");
    return FALSE;
  }
  tListItem* pItem = ItemAt(pBase, pos);
  if (pItem == nullptr) {
    QD_ERROR("ListAssertPosition - Position is TOO LARGE.\n");
    return FALSE;
  }
  if (pItem->This == pos) return TRUE;
  QD_TRACE_MASK(DBG_MASK_LIST, "Position is OBSOLETE");
  return FALSE;
}
