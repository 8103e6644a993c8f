// The device dump: a stream of QD_EVENT_DEVICE_DUMP events of the global
// device, one self-describing record per field. The device manager writes
// the records of the device records and hands every module that created a
// device this context (the 32-byte block of QD_GET_DEVICE_DUMP), through
// which the module adds records of its own.
//
// A record, the extra data of one event (lengths are single bytes):
//   N, N bytes of prefix and field name, M, M bytes of type name,
//   the format code, the value's bytes (the rest of the record).
#pragma once

#include "QdTypes.h"

struct tDevice;
struct tHWEvent;

// How a reader shows a value.
constexpr BYTE QD_DUMP_BOOL       = 10;  // 4 bytes: FALSE, TRUE, else as hexadecimal
constexpr BYTE QD_DUMP_UNSIGNED   = 11;
constexpr BYTE QD_DUMP_HEX        = 12;  // little-endian, shown most significant byte first
constexpr BYTE QD_DUMP_DOUBLE     = 13;
constexpr BYTE QD_DUMP_BYTES      = 20;
constexpr BYTE QD_DUMP_WORDS      = 22;
constexpr BYTE QD_DUMP_DWORDS     = 23;
constexpr BYTE QD_DUMP_TEXT       = 30;  // 8-bit, zero-terminated inside the value
constexpr BYTE QD_DUMP_WIDE_TEXT  = 31;

// The writer's record buffer: the three length and format bytes and at most
// QD_DUMP_MAX_CONTENT bytes of names and value. Each name is at most
// QD_DUMP_MAX_NAME bytes, as its length byte can say.
constexpr ULONG QD_DUMP_RECORD_BUFFER = 1008;
constexpr ULONG QD_DUMP_MAX_CONTENT   = QD_DUMP_RECORD_BUFFER - 3;
constexpr ULONG QD_DUMP_MAX_NAME      = 255;

// Adds one record; the result of the dispatch, 0 when the record was refused.
typedef ULONG (*PFN_DEVICE_DUMP_ENTRY)(tDevice* pGlobalDevice, tHWEvent* pDumpEvent, ULONGLONG ulEventParam,
                                       const char* sPrefix, const char* sName, const char* sType, BYTE format,
                                       USHORT usSize, const void* pValue);

struct tDeviceDumpContext {
  PFN_DEVICE_DUMP_ENTRY pfnEntry;
  tDevice* pGlobalDevice;
  tHWEvent* pDumpEvent;
  ULONGLONG ulEventParam;  // the requesting client's position, 0 for every registrant
};
static_assert(sizeof(tDeviceDumpContext) == 32);

// A module's record through the context it was handed.
inline ULONG DumpEntry(const tDeviceDumpContext* pContext, const char* sPrefix, const char* sName, const char* sType,
                       BYTE format, USHORT usSize, const void* pValue) {
  if (pContext == nullptr || pContext->pfnEntry == nullptr) return 0;
  return pContext->pfnEntry(pContext->pGlobalDevice, pContext->pDumpEvent, pContext->ulEventParam, sPrefix, sName,
                            sType, format, usSize, pValue);
}
