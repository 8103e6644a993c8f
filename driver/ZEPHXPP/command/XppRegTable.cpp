// The protocol 1.0 register table of a device: the registers the module
// knows for the device's type, created where the model's register map marks
// them.
#include <initializer_list>

#include "DbgTrace.h"
#include "SynchMgr.h"
#include "XppHost.h"
#include "XppModule.h"
#include "XppRegister.h"

namespace {

constexpr UCHAR S = XPP_COL_SHORT;
constexpr UCHAR L = XPP_COL_LONG;
constexpr UCHAR M = XPP_COL_MEGA;

struct tRow {
  UCHAR ucAddress;
  ULONG ulSize;
  UCHAR ucGetSubId, ucGetCollection;  // sub-id 0: written only
  UCHAR ucSetSubId, ucSetCollection;  // sub-id 0: read only
  ULONG ulCompareSize;
  DWORD dwFlags;
  ULONG ulInstances;
};

// Rows of every device type, in this order.
constexpr tRow kCommonRows[] = {
    {0x00, 3, 0x81, S, 0x80, S, 2, 0, 1},    {0x01, 3, 0x81, S, 0x80, S, 2, 0, 1},
    {0x17, 3, 0x81, S, 0x80, S, 2, 0, 1},    {0x54, 3, 0x81, S, 0, S, 2, 0x20, 1},
    {0x02, 3, 0x81, S, 0x80, S, 2, 0x20, 1}, {0x07, 3, 0x81, S, 0x80, S, 2, 0x20, 1},
    {0x08, 3, 0x81, S, 0, S, 2, 0x20, 1},    {0x09, 3, 0x81, S, 0x80, S, 2, 0, 1},
    {0x0D, 3, 0x81, S, 0, S, 2, 0x20, 1},    {0x0F, 3, 0x81, S, 0x80, S, 2, 0x22, 1},
    {0x56, 3, 0x81, S, 0x80, S, 2, 0, 1},    {0x78, 3, 0x81, S, 0, S, 2, 0x20, 1},
    {0x89, 3, 0x81, S, 0x80, S, 2, 0, 1},    {0x93, 3, 0x81, S, 0, S, 2, 0x20, 1},
    {0xA0, 16, 0, S, 0x82, L, 2, 0x22, 1},   {0xA1, 3, 0x81, S, 0x80, S, 2, 0x20, 1},
    {0xA2, 16, 0x83, S, 0, S, 2, 0x22, 1},
};
constexpr tRow kCommonTailRows[] = {
    {0xF0, 3, 0x81, S, 0x80, S, 2, 0x20, 1},
    {0xF1, 3, 0x81, S, 0x80, S, 2, 0x20, 1},
    {0xF3, 3, 0x81, S, 0x80, S, 2, 0x20, 1},
};

constexpr tRow kMouseRows[] = {
    {0x55, 3, 0x81, S, 0x80, S, 2, 0, 16},
    {0x64, 3, 0x81, S, 0x80, S, 2, 0x20, 1},
    {0x65, 3, 0x81, S, 0x80, S, 2, 0, 1},
};

constexpr tRow kReceiverRows[] = {
    {0x70, 3, 0x81, S, 0x80, S, 2, 0x20, 1},  {0x71, 3, 0x81, S, 0x80, S, 2, 0x20, 1},
    {0x72, 3, 0x81, S, 0x80, S, 2, 0x20, 1},  {0x73, 3, 0x81, S, 0x80, S, 2, 0x20, 1},
    {0x80, 3, 0x81, S, 0x80, S, 2, 0x20, 1},  {0x81, 3, 0x81, S, 0x80, S, 2, 0x20, 1},
    {0x82, 3, 0x81, S, 0x80, S, 2, 0x20, 1},  {0x83, 16, 0x83, S, 0x82, L, 2, 0x20, 1},
    {0x85, 16, 0x83, S, 0x82, L, 2, 0x20, 1}, {0x86, 16, 0x83, S, 0x82, L, 2, 0x20, 1},
    {0x87, 16, 0x83, S, 0x82, L, 2, 0x20, 1}, {0x88, 16, 0x83, S, 0x82, L, 2, 0x20, 1},
    {0x8A, 16, 0x83, S, 0x82, L, 2, 0x20, 1}, {0x90, 16, 0x83, S, 0x82, L, 2, 0x20, 1},
    {0x91, 16, 0x83, S, 0x82, L, 2, 0x20, 1}, {0x92, 16, 0x83, S, 0x82, L, 2, 0x20, 1},
    {0xB2, 3, 0x81, S, 0x80, S, 2, 0x20, 1},  {0xB3, 16, 0x83, S, 0, S, 2, 0x20, 1},
    {0xD0, 3, 0x81, S, 0x80, S, 2, 0x20, 1},  {0xD7, 3, 0x81, S, 0x80, S, 2, 0x20, 1},
    {0xB5, 16, 0x83, S, 0x82, L, 3, 0x20, 1},
};

constexpr tRow kDisplayRows[] = {
    {0x10, 3, 0x81, S, 0x80, S, 2, 0, 1},     {0x11, 16, 0x83, S, 0x82, L, 2, 0, 1},
    {0x12, 3, 0x81, S, 0x80, S, 2, 0x40, 1},  {0x13, 16, 0x83, S, 0, S, 2, 0, 1},
    {0x14, 16, 0x83, S, 0, S, 2, 0, 1},       {0x30, 3, 0x81, S, 0x80, S, 2, 0, 1},
    {0x31, 3, 0x81, S, 0x80, S, 2, 0x22, 1},  {0x32, 3, 0x81, S, 0x80, S, 2, 0x22, 1},
    {0x33, 3, 0x81, S, 0x80, S, 2, 0x22, 1},  {0x34, 16, 0x83, S, 0x82, L, 2, 0, 1},
    {0x35, 3, 0x81, S, 0x80, S, 2, 0, 1},     {0x40, 3, 0x81, S, 0x80, S, 2, 0, 1},
    {0x50, 3, 0x81, S, 0x80, S, 2, 0, 1},     {0x52, 3, 0x81, S, 0x80, S, 2, 0x40, 1},
    {0x57, 3, 0x81, S, 0x80, S, 2, 0, 1},
};

// The byte of the block that keeps a register's address, or null for one
// that has none.
UCHAR* Slot(XPPDEVINFO* pInfo, ULONG deviceType, UCHAR ucAddress) {
  for (size_t i = 0; i < sizeof XPP_NAMED_REGISTERS; ++i)
    if (XPP_NAMED_REGISTERS[i] == ucAddress) return &pInfo->RegisterSlots[i];
  if (deviceType == QD_DEVICETYPE_MOUSE) {
    switch (ucAddress) {
      case 0x55: return &pInfo->kind.mse.ucSlot55;
      case 0x63: return &pInfo->kind.mse.ucSlot63;
      case 0x64: return &pInfo->kind.mse.ucSlot64;
      case 0x65: return &pInfo->kind.mse.ucSlot65;
      default: break;
    }
  }
  if (deviceType == QD_DEVICETYPE_DISPLAY && ucAddress == 0x40) return &pInfo->kind.dsp.ucSlot40;
  return nullptr;
}

void Create(tDevice* pDevice, tModelInfo* pModel, const tRow& row) {
  UCHAR scratch = 0;
  UCHAR* pSlot = Slot(XppInfo(pDevice), pDevice->DeviceType, row.ucAddress);
  XPPRegisterInit(pDevice, pModel, row.ucAddress, pSlot ? pSlot : &scratch, row.ulSize, row.ulCompareSize,
                  row.ucGetCollection, row.ucGetSubId, row.ucSetCollection, row.ucSetSubId, row.dwFlags,
                  row.ulInstances);
}

template <size_t N>
void CreateAll(tDevice* pDevice, tModelInfo* pModel, const tRow (&rows)[N]) {
  for (const tRow& row : rows) Create(pDevice, pModel, row);
}

}  // namespace

BOOL XppRegisterMarked(const char* sMap, UCHAR ucAddress) {
  if (!sMap) return FALSE;
  const size_t position = 9 * (ucAddress / 32) + 9 - ((ucAddress / 4) % 8);
  if (position >= strlen(sMap)) return FALSE;
  const char c = sMap[position];
  ULONG digit = 0;
  if (c >= '0' && c <= '9')
    digit = static_cast<ULONG>(c - '0');
  else if (c >= 'A' && c <= 'F')
    digit = static_cast<ULONG>(c - 'A' + 10);
  else
    QD_ASSERT(FALSE);
  return (digit & (1u << (ucAddress % 4))) != 0;
}

void XPPRegisterInit(tDevice* pDevice, tModelInfo* pModel, UCHAR ucAddress, UCHAR* pucAddress, ULONG ulSize,
                     ULONG ulCompareSize, UCHAR ucGetCollection, UCHAR ucGetSubId, UCHAR ucSetCollection,
                     UCHAR ucSetSubId, DWORD dwFlags, ULONG ulInstances) {
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  QD_ASSERT(pucAddress != NULL);
  QD_ASSERT(XppInfo(pDevice)->pReg[ucAddress] == NULL);
  if (!pucAddress || pInfo->pReg[ucAddress]) return;
  if (!pModel || !XppRegisterMarked(pModel->sRegisters, ucAddress)) return;

  const ULONG count = ulInstances & 0xFFFF ? ulInstances & 0xFFFF : 1;
  const size_t stride = XppRegisterStride(ulSize);
  BYTE* pBlock = static_cast<BYTE*>(HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, stride * count));
  if (!pBlock) {
    QD_ERROR("XPPRegisterInit - Failed to allocate %d byte for register %d.\n", static_cast<int>(stride * count),
             static_cast<int>(ucAddress));
    QD_ASSERT(FALSE);
    return;
  }
  *pucAddress = ucAddress;
  for (ULONG i = 0; i < count; ++i) {
    auto* pReg = reinterpret_cast<tXPPRegister*>(pBlock + stride * i);
    BYTE* pValues = reinterpret_cast<BYTE*>(pReg + 1);
    pReg->ucAddress = ucAddress;
    pReg->ulInstances = ulInstances;
    pReg->ulSize = ulSize;
    pReg->ulCompareSize = ulCompareSize;
    pReg->ucGetCollection = ucGetCollection;
    pReg->ucGetSubId = ucGetSubId;
    pReg->ucSetCollection = ucSetCollection;
    pReg->ucSetSubId = ucSetSubId;
    pReg->dwFlags = dwFlags;
    pReg->pValue = pValues;
    pReg->pWrittenMask = pValues + ulSize;
    pReg->pOriginal = pValues + 2 * ulSize;
  }
  pInfo->pReg[ucAddress] = pBlock;
  QD_TRACE("XPPRegisterInit - Initialized XRP Register: 0x%02x, size=%d\n", static_cast<unsigned>(ucAddress),
           static_cast<int>(ulSize));
}

void XPPDeviceInitRegisters(tDevice* pDevice, tModelInfo* pModel) {
  QD_ASSERT(IsRemoveLockOwned(UMD_XRPP, pDevice));
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  for (void*& pReg : pInfo->pReg) pReg = nullptr;

  CreateAll(pDevice, pModel, kCommonRows);
  // The pair of long client registers goes through the largest collection.
  for (UCHAR address : {UCHAR(0xE1), UCHAR(0xE2)}) {
    if (pInfo->pCol[M]) {
      // A request is at most a report: id, index, sub-id, address, value.
      const ULONG length = pInfo->pCol[M]->ulOutputLength;
      const ULONG size = length > 4 ? (length - 4 < XPP_REPORT_SIZE - 4 ? length - 4 : XPP_REPORT_SIZE - 4) : 0;
      if (size) Create(pDevice, pModel, {address, size, 0, S, 0x84, M, 2, 0x20, 1});
    } else if (pInfo->pCol[L]) {
      Create(pDevice, pModel, {address, 16, 0, S, 0x82, L, 2, 0x22, 1});
    }
  }
  CreateAll(pDevice, pModel, kCommonTailRows);

  switch (pDevice->DeviceType) {
    case QD_DEVICETYPE_MOUSE: {
      const bool bLong = (XppCap(pDevice, QD_CAP_RES) & 0x40000000) != 0;
      Create(pDevice, pModel, kMouseRows[0]);
      Create(pDevice, pModel,
             bLong ? tRow{0x63, 16, 0x83, S, 0x82, L, 2, 0, 1} : tRow{0x63, 3, 0x81, S, 0x80, S, 2, 0, 1});
      Create(pDevice, pModel, kMouseRows[1]);
      Create(pDevice, pModel, kMouseRows[2]);
      break;
    }
    case QD_DEVICETYPE_KEYBOARD: {
      const BYTE zero[3] = {};
      XPPSetDefaultValue(pDevice, pInfo->RegisterSlots[0], zero);
      XPPSetDefaultValue(pDevice, pInfo->RegisterSlots[1], zero);
      break;
    }
    case QD_DEVICETYPE_RECEIVER:
      pInfo->kind.rcv.ucRadioLockBase = 0x70;
      CreateAll(pDevice, pModel, kReceiverRows);
      break;
    case QD_DEVICETYPE_DISPLAY: {
      CreateAll(pDevice, pModel, kDisplayRows);
      pInfo->RegisterSlots[8] = 0x17;  // backlight
      pInfo->RegisterSlots[9] = 0x54;  // second LED register
      pInfo->kind.dsp.ucTextBase = 0x20;
      pInfo->kind.dsp.ucMonthBase = 0x41;
      pInfo->kind.dsp.ucMessageBase = 0x45;
      UCHAR scratch = 0;
      for (UCHAR a = 0x20; a <= 0x28; ++a) XPPRegisterInit(pDevice, pModel, a, &scratch, 16, 2, S, 0x83, L, 0x82, 0, 1);
      for (UCHAR a = 0x41; a <= 0x48; ++a) XPPRegisterInit(pDevice, pModel, a, &scratch, 16, 2, S, 0x83, L, 0x82, 0x28, 1);
      const DWORD ledFlags = (XppCap(pDevice, QD_CAP_LEDS) & 0x100) ? 0x22 : 0;
      Create(pDevice, pModel, {0x51, 3, 0x81, S, 0x80, S, 2, ledFlags, 1});
      break;
    }
    case QD_DEVICETYPE_AUDIO:
      break;
    default:
      QD_ASSERT(FALSE);
      break;
  }
}
