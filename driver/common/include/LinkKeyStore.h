// A cordless keyboard's link key, the secret of its radio link. The modules
// that read keys keep each keyboard's in a store in the main process's own
// heap, which the keyboard's per-device block points to (null until its first
// key), never in the shared device record, a trace, a log or a dump; one
// QD_GET_KBD_CRYPTO_KEY hands it out and wipes it.
#pragma once

#include <windows.h>

#include "QdTypes.h"

constexpr ULONG LINK_KEY_MAX = 65;  // bytes a store takes: a 64-byte key and its zero

struct tLinkKeyStore {
  SRWLOCK Lock;
  ULONG ulKeyLength;  // bytes held, as the module counts them; 0 none
  BYTE sKey[LINK_KEY_MAX + 1];  // zero after the held bytes
};

// The block of QD_GET_KBD_CRYPTO_KEY.
struct tCryptoKeyRecord {
  ULONG ulSize;
  ULONG ulKeyLength;
  BYTE sKey[64];
};
static_assert(sizeof(tCryptoKeyRecord) == 72);

// Replaces what the store holds with ulLength bytes of pKey (the length the
// fetch hands out) and a zero. pCopy (LINK_KEY_MAX + 1 bytes, or null) gets
// the same bytes and zero for the status event: the caller wipes it. A key
// longer than LINK_KEY_MAX, or of 0 bytes, is no key: the store is wiped and
// the result is 0; else ulLength.
// The store is made at the first key (null without heap memory: nothing kept).
ULONG LinkKeyKeep(tLinkKeyStore** ppStore, const BYTE* pKey, ULONG ulLength, BYTE* pCopy);
// Hands the held key out once into the 72-byte record (length at offset 4,
// the bytes and a zero from offset 8) and wipes the store: QD_SUCCESS with
// the returned size 72; QD_IOCONTROL_ERROR with 0 when it holds none, or one
// that leaves the record no room for its zero.
QD_STATUS LinkKeyFetch(tLinkKeyStore** ppStore, void* pRecord, ULONG* pReturnedSize);
void LinkKeyWipe(tLinkKeyStore** ppStore);
// Wipes and frees the store (the device's clean-up); *ppStore becomes null.
void LinkKeyRelease(tLinkKeyStore** ppStore);
