// The link-key store of the keyboard modules (LinkKeyStore.h). Every copy
// of a key is wiped with SecureZeroMemory, which the compiler keeps.
#include "LinkKeyStore.h"

#include <cstring>

namespace {

void WipeHeld(tLinkKeyStore* pStore) {
  SecureZeroMemory(pStore->sKey, sizeof pStore->sKey);
  pStore->ulKeyLength = 0;
}

// The store, made at first use: a reader thread keeping a key and a request
// thread fetching it may come first either way.
tLinkKeyStore* StoreOf(tLinkKeyStore** ppStore, bool bMake) {
  if (ppStore == nullptr) return nullptr;
  tLinkKeyStore* pStore = static_cast<tLinkKeyStore*>(InterlockedCompareExchangePointer(
      reinterpret_cast<PVOID volatile*>(ppStore), nullptr, nullptr));
  if (pStore || !bMake) return pStore;
  auto* pNew = static_cast<tLinkKeyStore*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(tLinkKeyStore)));
  if (pNew == nullptr) return nullptr;
  InitializeSRWLock(&pNew->Lock);
  pStore = static_cast<tLinkKeyStore*>(
      InterlockedCompareExchangePointer(reinterpret_cast<PVOID volatile*>(ppStore), pNew, nullptr));
  if (pStore == nullptr) return pNew;
  HeapFree(GetProcessHeap(), 0, pNew);
  return pStore;
}

}  // namespace

// pKey and pCopy may be one buffer.
ULONG LinkKeyKeep(tLinkKeyStore** ppStore, const BYTE* pKey, ULONG ulLength, BYTE* pCopy) {
  const bool bValid = pKey != nullptr && ulLength != 0 && ulLength <= LINK_KEY_MAX;
  tLinkKeyStore* pStore = StoreOf(ppStore, bValid);
  bool bKept = false;
  if (pStore != nullptr) {
    AcquireSRWLockExclusive(&pStore->Lock);
    WipeHeld(pStore);
    if (bValid) {
      memcpy(pStore->sKey, pKey, ulLength);
      pStore->ulKeyLength = ulLength;
      bKept = true;
    }
    if (pCopy) {
      SecureZeroMemory(pCopy, LINK_KEY_MAX + 1);
      if (bKept) memcpy(pCopy, pStore->sKey, ulLength);
    }
    ReleaseSRWLockExclusive(&pStore->Lock);
  } else if (pCopy) {
    SecureZeroMemory(pCopy, LINK_KEY_MAX + 1);
  }
  return bKept ? ulLength : 0;
}

QD_STATUS LinkKeyFetch(tLinkKeyStore** ppStore, void* pData, ULONG* pReturnedSize) {
  if (pReturnedSize) *pReturnedSize = 0;
  auto* pRecord = static_cast<tCryptoKeyRecord*>(pData);
  tLinkKeyStore* pStore = StoreOf(ppStore, false);
  if (pStore == nullptr || pRecord == nullptr) return QD_IOCONTROL_ERROR;
  QD_STATUS status = QD_IOCONTROL_ERROR;
  AcquireSRWLockExclusive(&pStore->Lock);
  const ULONG ulLength = pStore->ulKeyLength;
  if (ulLength != 0 && ulLength + 1 < sizeof pRecord->sKey) {
    memcpy(pRecord->sKey, pStore->sKey, ulLength);
    pRecord->sKey[ulLength] = 0;
    pRecord->ulKeyLength = ulLength;
    WipeHeld(pStore);
    if (pReturnedSize) *pReturnedSize = sizeof *pRecord;
    status = QD_SUCCESS;
  }
  ReleaseSRWLockExclusive(&pStore->Lock);
  return status;
}

void LinkKeyWipe(tLinkKeyStore** ppStore) {
  tLinkKeyStore* pStore = StoreOf(ppStore, false);
  if (pStore == nullptr) return;
  AcquireSRWLockExclusive(&pStore->Lock);
  WipeHeld(pStore);
  ReleaseSRWLockExclusive(&pStore->Lock);
}

void LinkKeyRelease(tLinkKeyStore** ppStore) {
  if (ppStore == nullptr) return;
  auto* pStore = static_cast<tLinkKeyStore*>(
      InterlockedExchangePointer(reinterpret_cast<PVOID volatile*>(ppStore), nullptr));
  if (pStore == nullptr) return;
  WipeHeld(pStore);
  HeapFree(GetProcessHeap(), 0, pStore);
}
