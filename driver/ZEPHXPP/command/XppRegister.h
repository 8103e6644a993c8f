// The protocol 1.0 register store and table: the register records, the
// flags of a write, a client's register request and the named register
// slots (XppRegister.cpp, XppRegTable.cpp).
#pragma once

#include "IniDb.h"
#include "XppTypes.h"

// One instance of a protocol 1.0 register in the device's register store.
// The instances of a register lie in one block, each followed by its three
// value buffers of ulSize bytes (cached value, written mask, original).
struct tXPPRegister {
  UCHAR ucAddress;
  ULONG ulInstances;    // low 16 bits the count, high 16 bits the selector's shift
  ULONG ulSize;
  ULONG ulCompareSize;  // of reads
  UCHAR ucGetCollection;
  UCHAR ucGetSubId;     // 0: the module only writes it
  UCHAR ucSetCollection;
  UCHAR ucSetSubId;     // 0: the module only reads it
  DWORD dwFlags;        // XPP_REG_...
  LONG lReadCount;      // 0 until the original value is known
  LONG lCheckFailCount;
  LONG lWriteIndex;     // the device's write counter at the last write
  BYTE* pValue;
  BYTE* pWrittenMask;
  BYTE* pOriginal;
};

constexpr DWORD XPP_REG_BUFFERED     = 0x01;
constexpr DWORD XPP_REG_NEVER_BUFFER = 0x02;
constexpr DWORD XPP_REG_WRITTEN      = 0x04;
constexpr DWORD XPP_REG_EEPROM       = 0x08;
constexpr DWORD XPP_REG_VERIFY       = 0x10;
constexpr DWORD XPP_REG_NO_REFRESH   = 0x20;
constexpr DWORD XPP_REG_MASK_NO_READ = 0x40;
constexpr DWORD XPP_REG_LOCKED       = 0x80;

// Call flags of XPPSetRegister.
constexpr ULONG XPP_SET_LOCK           = 0x001;
constexpr ULONG XPP_SET_WRITE_ONLY     = 0x002;
constexpr ULONG XPP_SET_FETCH_ORIGINAL = 0x004;
constexpr ULONG XPP_SET_RETURN_ANSWER  = 0x100;

// A client's register request (QD_GET_REGISTER, QD_SET_REGISTER): data that
// crosses processes, referenced by offsets from the block's start.
struct tXppRegisterRequest {
  BYTE Reserved0[8];
  ULONG ulFlags;  // bit 0: return data
  ULONG ulRegister;
  ULONG ulLength;
  ULONG ulPadding;
  ULONGLONG DataOffset;
  ULONGLONG MaskOffset;  // 0: no mask
  BYTE Reserved40[8];
};
static_assert(offsetof(tXppRegisterRequest, ulFlags) == 8);
static_assert(offsetof(tXppRegisterRequest, ulRegister) == 12);
static_assert(offsetof(tXppRegisterRequest, ulLength) == 16);
static_assert(offsetof(tXppRegisterRequest, DataOffset) == 24);
static_assert(offsetof(tXppRegisterRequest, MaskOffset) == 32);
static_assert(sizeof(tXppRegisterRequest) == 48);
constexpr ULONG XPP_REGREQ_RETURN_DATA = 0x1;

// Names of the register slots, in slot order.
constexpr BYTE XPP_NAMED_REGISTERS[16] = {0x00, 0x01, 0x02, 0x07, 0x08, 0x0D, 0x0F, 0x09,
                                          0x17, 0x54, 0x89, 0x56, 0x78, 0x93, 0xA1, 0xA0};

// Protocol 1.0 register store and table (XppRegister.cpp, XppRegTable.cpp).
size_t XppRegisterStride(ULONG ulSize);  // bytes of one instance with its buffers
QD_STATUS XPPGetRegister(tDevice* pDevice, UCHAR ucAddress, BYTE* pValue);
QD_STATUS XPPSetRegister(tDevice* pDevice, UCHAR ucAddress, BYTE* pValue, const BYTE* pMask, ULONG ulCallFlags);
QD_STATUS XPPRestoreRegister(tDevice* pDevice, ULONG ulRegister, ULONG ulFlags);
QD_STATUS XPPSetDefaultValue(tDevice* pDevice, UCHAR ucAddress, const BYTE* pValue);
BOOL XPPHasRegister(tDevice* pDevice, UCHAR ucAddress);
QD_STATUS XPPClientGetRegister(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
QD_STATUS XPPClientSetRegister(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
// Whether the model's register map marks the register.
BOOL XppRegisterMarked(const char* sMap, UCHAR ucAddress);
void XPPRegisterInit(tDevice* pDevice, tModelInfo* pModel, UCHAR ucAddress, UCHAR* pucAddress, ULONG ulSize,
                     ULONG ulCompareSize, UCHAR ucGetCollection, UCHAR ucGetSubId, UCHAR ucSetCollection,
                     UCHAR ucSetSubId, DWORD dwFlags, ULONG ulInstances);
void XPPDeviceInitRegisters(tDevice* pDevice, tModelInfo* pModel);

// The register of a named slot (XPP_NAMED_REGISTERS order). A model without
// the register leaves its slot 0; its own address then makes the register
// engine answer that the device lacks it.
inline UCHAR XppSlotRegister(const XPPDEVINFO* pInfo, ULONG ulSlot) {
  return pInfo->RegisterSlots[ulSlot] ? pInfo->RegisterSlots[ulSlot] : XPP_NAMED_REGISTERS[ulSlot];
}
