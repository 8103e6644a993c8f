// Doubly linked lists of fixed-size items inside a storage block that several
// processes map at different addresses; items refer to each other by position.
#pragma once

#include "QdTypes.h"

// 24-byte header in front of every item's data.
struct tListItem {
  QD_POSITION Previous;
  QD_POSITION Next;
  QD_POSITION This;  // QD_INVALID_POS marks a free slot
};
static_assert(sizeof(tListItem) == 24);

struct tList {
  QD_POSITION StoragePos;
  QD_POSITION First;
  QD_POSITION Last;
  ULONG ulItemSize;  // ulDataSize + 24
  ULONG ulDataSize;
  ULONG ulItemCount;
  ULONG ulStorageSize;
  BOOL bSharedStorage;
  ULONG ulMaxItems;
  ULONG ulNextIndex;
};
static_assert(sizeof(tList) == 56);
static_assert(offsetof(tList, ulItemSize) == 24);
static_assert(offsetof(tList, ulNextIndex) == 48);

QD_POSITION PtrToPos(void* pBase, const void* p);
tListItem* PosToPtr(void* pBase, QD_POSITION pos);
void ListInit(void* pBase, tList* pList, void* pStorage, ULONG ulStorageSize, ULONG ulDataSize,
              BOOL bSharedStorage);
QD_POSITION ListCreate(void* pBase, tList* pList);
QD_POSITION ListGetFirstPosition(const tList* pList);
ULONG ListGetCount(const tList* pList);
void* ListGetFirst(void* pBase, tList* pList, QD_POSITION* pPosition);
void* ListGetNext(void* pBase, tList* pList, QD_POSITION* pPosition);
void* ListGetAtMoveNext(void* pBase, tList* pList, QD_POSITION* pPosition);
void* ListGetAt(void* pBase, tList* pList, QD_POSITION pos);
QD_POSITION ListGetPos(void* pBase, tList* pList, const void* pData);
BOOL ListSwap(void* pBase, tList* pList, QD_POSITION posA, QD_POSITION posB);
BOOL ListRemoveAt(void* pBase, tList* pList, QD_POSITION pos);
BOOL ListAssertPosition(void* pBase, QD_POSITION pos);
