// The protocol 1.0 register store: one record per register a device has,
// which knows how to reach the register and remembers its values (the one
// last written, the bits ever written, the original), the accesses every
// manager of the module uses, and the clients' QD_GET_REGISTER and
// QD_SET_REGISTER.
#include "DbgTrace.h"
#include "SynchMgr.h"
#include "XppCommand.h"
#include "XppModule.h"
#include "XppRegSettings.h"
#include "XppRegister.h"

namespace {

constexpr ULONG XPP_EEPROM_WAIT_MS = 500;
constexpr ULONG XPP_WRITE_ATTEMPTS = 3;
constexpr LONG XPP_CHECK_FAIL_LIMIT = 4;

// The instance `index` of the block that pReg[address] points to.
tXPPRegister* Instance(tXPPRegister* pFirst, ULONG index) {
  const size_t stride = XppRegisterStride(pFirst->ulSize);
  return reinterpret_cast<tXPPRegister*>(reinterpret_cast<BYTE*>(pFirst) + stride * index);
}

tXPPRegister* FirstInstance(const XPPDEVINFO* pInfo, UCHAR ucAddress) {
  return static_cast<tXPPRegister*>(pInfo->pReg[ucAddress]);
}

void CheckVersion(const XPPDEVINFO* pInfo, UCHAR ucAddress) {
  if (pInfo->XppVersion != 1)
    QD_ERROR("Invalid call for XRP not v1.0 (v%d.0). Reg[%d] is %s.", static_cast<int>(pInfo->XppVersion),
             static_cast<int>(ucAddress), pInfo->pReg[ucAddress] ? "not NULL" : "NULL");
}

// The register mutex, never skipped: an access that cannot have it within
// the critical-region wait sends nothing.
bool EnterRegisterMutex(XPPDEVINFO* pInfo, const tDevice* pDevice, UCHAR ucAddress) {
  if (CriticalRegionEnter(pInfo->hRegisterMutex, nullptr)) return true;
  QD_ERROR("Register 0x%02X of %08X '%s': register mutex not obtained (%d).\n", static_cast<unsigned>(ucAddress),
           DbgLo32(pDevice->DUID), DbgDeviceName(pDevice), static_cast<int>(GetLastError()));
  return false;
}

void BuildRequest(BYTE* pRequest, const tColInfo* pCol, const XPPDEVINFO* pInfo, UCHAR ucSubId, UCHAR ucAddress,
                  const BYTE* pValue, ULONG ulSize) {
  memset(pRequest, 0, XPP_REPORT_SIZE);
  pRequest[0] = pCol->ucReportId;
  pRequest[1] = pInfo->pucDeviceIndex ? *pInfo->pucDeviceIndex : 0;
  pRequest[2] = ucSubId;
  pRequest[3] = ucAddress;
  memcpy(pRequest + 4, pValue, ulSize);
}

// Why an access cannot be made: no record, or no sub-id for its direction
// (the module only writes or only reads the register; the device would
// answer an unknown sub-id, so nothing is sent).
QD_STATUS Refusal(const tDevice* pDevice, const tXPPRegister* pReg, UCHAR ucAddress, bool bRead) {
  const char* sWho = bRead ? "XPPGetRegister" : "XPPSetRegister";
  if (!pReg) {
    QD_TRACE("%s - %08X '%s' REGISTER 0x%02X Missing.\n", sWho, DbgLo32(pDevice->DUID), DbgDeviceName(pDevice),
             static_cast<unsigned>(ucAddress));
    return QD_DEVICE_NOT_CAPABLE;
  }
  if ((bRead ? pReg->ucGetSubId : pReg->ucSetSubId) == 0) {
    QD_ERROR("%s - register 0x%02X of %08X is %s.\n", sWho, static_cast<unsigned>(ucAddress), DbgLo32(pDevice->DUID),
             bRead ? "write-only" : "read-only");
    return QD_INVALID_FUNCTION;
  }
  return QD_SUCCESS;
}

bool AllOnes(const BYTE* pMask, ULONG ulSize) {
  for (ULONG j = 0; j < ulSize; ++j)
    if (pMask[j] != 0xFF) return false;
  return true;
}

// The verification of a write: QD_SUCCESS with *pbAgain when another
// attempt is wanted, or the status of a failed read-back.
QD_STATUS Verify(tDevice* pDevice, XPPDEVINFO* pInfo, tXPPRegister* pReg, const BYTE* N, BYTE* K, const BYTE* pMask,
                 bool* pbAgain, bool* pbDiffers) {
  *pbAgain = false;
  *pbDiffers = false;
  if (pReg->dwFlags & XPP_REG_EEPROM) XPPIsEEPROMReady(pDevice, XPP_EEPROM_WAIT_MS);
  memset(K, 0, pReg->ulSize);
  const QD_STATUS status = XPPGetRegister(pDevice, pReg->ucAddress, K);
  if (status != QD_SUCCESS) {
    QD_ERROR("XPPSetRegister - CHECKFAIL Reg:%02X (%08X - '%s') status %08X.\n", static_cast<unsigned>(pReg->ucAddress),
             DbgLo32(pDevice->DUID), DbgDeviceName(pDevice), static_cast<unsigned>(status));
    QD_ASSERT(FALSE);
    return status;
  }
  for (ULONG j = 0; j < pReg->ulSize; ++j) {
    const BYTE mask = pMask ? pMask[j] : 0xFF;
    if ((K[j] & mask) != (N[j] & mask)) {
      *pbDiffers = true;
      if (pReg->lCheckFailCount < XPP_CHECK_FAIL_LIMIT) {
        ++pReg->lCheckFailCount;
        *pbAgain = true;
      }
      QD_ERROR("XPPSetRegister - CHECKFAIL Device %08X - '%s'.\n", DbgLo32(pDevice->DUID), DbgDeviceName(pDevice));
      QD_ERROR("XPPSetRegister - CHECKFAIL @0x%X,%d: Wrote 0x%02X, Got 0x%02X.\n",
               static_cast<unsigned>(pReg->ucAddress), static_cast<int>(j), static_cast<unsigned>(N[j]),
               static_cast<unsigned>(K[j]));
      break;
    }
    if (pReg->lCheckFailCount > 0) --pReg->lCheckFailCount;
  }
  (void)pInfo;
  return QD_SUCCESS;
}

// The request's data (and mask) in the block, checked again here: the data
// right after the 48-byte header, the mask right after the data or none,
// and at least as many bytes as the register has.
QD_STATUS ClientBlock(tDevice* pDevice, void* pData, BYTE** ppValue, BYTE** ppMask, tXPPRegister** ppReg) {
  if (!pData) return QD_INVALID_PARAMETER;
  auto* pRequest = static_cast<tXppRegisterRequest*>(pData);
  const ULONGLONG header = sizeof(tXppRegisterRequest);
  const ULONGLONG length = pRequest->ulLength;
  if (pRequest->DataOffset != header || (pRequest->MaskOffset != 0 && pRequest->MaskOffset != header + length)) {
    QD_ERROR("Register request of %08X refused: data at %llu, mask at %llu, length %u.\n", DbgLo32(pDevice->DUID),
             pRequest->DataOffset, pRequest->MaskOffset, static_cast<unsigned>(length));
    return QD_INVALID_PARAMETER;
  }
  const UCHAR ucAddress = static_cast<UCHAR>(pRequest->ulRegister);
  tXPPRegister* pReg = FirstInstance(XppInfo(pDevice), ucAddress);
  if (pReg && length < pReg->ulSize) {
    QD_ERROR("Register request of %08X refused: %u bytes for register 0x%02X of %u.\n", DbgLo32(pDevice->DUID),
             static_cast<unsigned>(length), static_cast<unsigned>(ucAddress), static_cast<unsigned>(pReg->ulSize));
    return QD_INVALID_PARAMETER;
  }
  *ppValue = static_cast<BYTE*>(pData) + header;
  *ppMask = pRequest->MaskOffset ? static_cast<BYTE*>(pData) + pRequest->MaskOffset : nullptr;
  *ppReg = pReg;
  return QD_SUCCESS;
}

// A client's read or write by address. The data goes back (48 + length
// bytes) after a successful read, and after a failed access that asked for
// it with "return data".
QD_STATUS ClientAccess(tDevice* pDevice, void* pData, ULONG* pReturnedSize, bool bSet) {
  const char* sWho = bSet ? "XPPClientSetRegister" : "XPPClientGetRegister";
  QD_TRACE("%s - Entry - DUID:0x%08X '%s'.\n", sWho, DbgLo32(pDevice->DUID), DbgDeviceName(pDevice));
  *pReturnedSize = 0;
  BYTE* pValue = nullptr;
  BYTE* pMask = nullptr;
  tXPPRegister* pReg = nullptr;
  QD_STATUS status = ClientBlock(pDevice, pData, &pValue, &pMask, &pReg);
  if (status == QD_SUCCESS) {
    auto* pRequest = static_cast<tXppRegisterRequest*>(pData);
    const UCHAR ucAddress = static_cast<UCHAR>(pRequest->ulRegister);
    const bool bReturn = (pRequest->ulFlags & XPP_REGREQ_RETURN_DATA) != 0;
    QD_TRACE("%s %s Addr:0x%02X Length:%d.\n", sWho, bSet ? "-->" : "<--", static_cast<unsigned>(ucAddress),
             static_cast<int>(pRequest->ulLength));
    status = bSet ? XPPSetRegister(pDevice, ucAddress, pValue, pMask, bReturn ? XPP_SET_RETURN_ANSWER : 0)
                  : XPPGetRegister(pDevice, ucAddress, pValue);
    if ((status == QD_SUCCESS && !bSet) || (status != QD_SUCCESS && bReturn))
      *pReturnedSize = sizeof(tXppRegisterRequest) + pRequest->ulLength;
  }
  QD_TRACE("%s - Exit 0x%X.\n", sWho, static_cast<unsigned>(status));
  return status;
}

}  // namespace

size_t XppRegisterStride(ULONG ulSize) {
  return (sizeof(tXPPRegister) + 3 * static_cast<size_t>(ulSize) + 7) & ~static_cast<size_t>(7);
}

BOOL XPPHasRegister(tDevice* pDevice, UCHAR ucAddress) { return XppInfo(pDevice)->pReg[ucAddress] != nullptr; }

QD_STATUS XPPGetRegister(tDevice* pDevice, UCHAR ucAddress, BYTE* pValue) {
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  CheckVersion(pInfo, ucAddress);
  tXPPRegister* pReg = FirstInstance(pInfo, ucAddress);
  if (const QD_STATUS refused = Refusal(pDevice, pReg, ucAddress, true); refused != QD_SUCCESS) return refused;
  tColInfo* pCol = pInfo->pCol[pReg->ucGetCollection];
  if (!pCol) {
    QD_ASSERT(NULL != pCol);
    return QD_INTERNAL_ERROR;
  }
  if (!EnterRegisterMutex(pInfo, pDevice, ucAddress)) return QD_MUTEX_ERROR;

  QD_STATUS status;
  BYTE request[XPP_REPORT_SIZE];
  BuildRequest(request, pCol, pInfo, pReg->ucGetSubId, ucAddress, pValue, pReg->ulSize);
  if (pReg->dwFlags & XPP_REG_LOCKED) {
    QD_TRACE("Register 0x%x is locked (dwFlags = 0x%x)", static_cast<unsigned>(ucAddress),
             static_cast<unsigned>(pReg->dwFlags));
    status = QD_DEVICE_NOT_CONNECTED;
  } else {
    status = XPPSendCommand(pDevice, pCol, request, pInfo->lCmdRSPTimeOut, pReg->ulCompareSize);
    memcpy(pValue, request + 4, pReg->ulSize);
  }
  if (status == QD_DEVICE_NOT_CONNECTED) {
    memcpy(pValue, pReg->pValue, pReg->ulSize);
  } else if (status == QD_SUCCESS) {
    if (pReg->lReadCount++ == 0) {
      QD_TRACE("Saving original value of register 0x%x:  0x%x", static_cast<unsigned>(ucAddress),
               static_cast<unsigned>(pValue[0]));
      memcpy(pReg->pOriginal, pValue, pReg->ulSize);
    }
  }
  CriticalRegionLeave(pInfo->hRegisterMutex);
  QD_TRACE("XPPGetRegister - Exit %08X.\n", static_cast<unsigned>(status));
  return status;
}

QD_STATUS XPPSetRegister(tDevice* pDevice, UCHAR ucAddress, BYTE* pValue, const BYTE* pMask, ULONG ulCallFlags) {
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  CheckVersion(pInfo, ucAddress);
  tXPPRegister* pFirst = FirstInstance(pInfo, ucAddress);
  tXPPRegister* pReg = pFirst;
  if (pFirst && (pFirst->ulInstances & 0xFFFF) > 1) {
    ULONG selector = 0;
    memcpy(&selector, pValue, pFirst->ulSize < 4 ? pFirst->ulSize : 4);
    const ULONG count = pFirst->ulInstances & 0xFFFF;
    const ULONG shift = (pFirst->ulInstances >> 16) & 0x1F;
    pReg = Instance(pFirst, (selector >> shift) & (count - 1));
  }
  if (const QD_STATUS refused = Refusal(pDevice, pReg, ucAddress, false); refused != QD_SUCCESS) return refused;
  const ULONG size = pReg->ulSize;
  const size_t blockSize = XppRegisterStride(size) * (pFirst->ulInstances & 0xFFFF);
  BYTE* N = static_cast<BYTE*>(HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, size));
  BYTE* K = static_cast<BYTE*>(HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, size));
  if (!N || !K) {
    if (N) HeapFree(g_hHeap, 0, N);
    if (K) HeapFree(g_hHeap, 0, K);
    return QD_LOW_RESOURCES;
  }
  BYTE* pRegCopy = nullptr;
  if (ulCallFlags & XPP_SET_LOCK) {
    pRegCopy = static_cast<BYTE*>(HeapAlloc(g_hHeap, 0, blockSize));
    QD_ASSERT(pRegCopy);
  }
  const ULONG ulTimeout = (ulCallFlags & XPP_SET_WRITE_ONLY) ? 0 : static_cast<ULONG>(pInfo->lCmdRSPTimeOut);

  QD_STATUS status = QD_SUCCESS;
  bool bMutex = false;
  tColInfo* pCol = pInfo->pCol[pReg->ucSetCollection];
  if (!pCol) {
    QD_ERROR("XPPSetRegister - Collection[%d] is NULL.\n", static_cast<int>(pReg->ucSetCollection));
    QD_ASSERT(FALSE);
    status = QD_INTERNAL_ERROR;
  } else if (!EnterRegisterMutex(pInfo, pDevice, ucAddress)) {
    status = QD_MUTEX_ERROR;
  } else {
    bMutex = true;
    if (pRegCopy) memcpy(pRegCopy, pFirst, blockSize);
  }

  if (status == QD_SUCCESS && (pReg->dwFlags & XPP_REG_EEPROM)) {
    status = XPPIsEEPROMReady(pDevice, XPP_EEPROM_WAIT_MS);
    if (status == QD_DEVICE_NOT_CONNECTED) status = QD_SUCCESS;
  }

  const bool bPartial = pMask && !AllOnes(pMask, size);
  if (status == QD_SUCCESS) {
    if (bPartial) {
      if (!(pReg->dwFlags & XPP_REG_MASK_NO_READ)) status = XPPGetRegister(pDevice, ucAddress, N);
      for (ULONG j = 0; j < size; ++j) {
        pReg->pWrittenMask[j] |= pMask[j];
        N[j] = static_cast<BYTE>((N[j] & ~pMask[j]) | (pValue[j] & pMask[j]));
      }
    } else {
      memset(pReg->pWrittenMask, 0xFF, size);
      if ((ulCallFlags & XPP_SET_FETCH_ORIGINAL) && pReg->lReadCount == 0) {
        QD_TRACE("Getting original value of register 0x%x", static_cast<unsigned>(ucAddress));
        status = XPPGetRegister(pDevice, ucAddress, N);
      }
      memcpy(N, pValue, size);
    }
    QD_TRACE("XPPSetRegister - %08X - %02X[%d] %02X %02X %02X...\n", DbgLo32(pDevice->DUID),
             static_cast<unsigned>(ucAddress), static_cast<int>(size), static_cast<unsigned>(N[0]),
             static_cast<unsigned>(size > 1 ? N[1] : 0), static_cast<unsigned>(size > 2 ? N[2] : 0));
  }

  bool bStillDiffers = false;
  for (ULONG attempt = 1; status == QD_SUCCESS; ++attempt) {
    BYTE request[XPP_REPORT_SIZE];
    BuildRequest(request, pCol, pInfo, pReg->ucSetSubId, ucAddress, N, size);
    if (pReg->dwFlags & XPP_REG_LOCKED) {
      status = QD_DEVICE_NOT_CONNECTED;
    } else {
      status = XPPSendCommand(pDevice, pCol, request, ulTimeout, 2);
      if (status != QD_SUCCESS && (ulCallFlags & XPP_SET_RETURN_ANSWER)) memcpy(pValue, request + 4, size);
    }
    bool bAgain = false;
    bStillDiffers = false;
    if (status == QD_SUCCESS && !(ulCallFlags & XPP_SET_WRITE_ONLY) && (pReg->dwFlags & XPP_REG_VERIFY) &&
        pInfo->lState == XPP_STATE_CONNECTED)
      status = Verify(pDevice, pInfo, pReg, N, K, bPartial ? pMask : nullptr, &bAgain, &bStillDiffers);
    if (!bAgain || attempt >= XPP_WRITE_ATTEMPTS) break;
  }
  // What the device holds is not what was written: say so rather than
  // report success.
  if (status == QD_SUCCESS && bStillDiffers) status = QD_DEVICE_RETURNED_INVALID_DATA;

  if ((pReg->dwFlags & XPP_REG_MASK_NO_READ) && bPartial)
    for (ULONG j = 0; j < size; ++j) N[j] = static_cast<BYTE>((pReg->pValue[j] & ~pMask[j]) | (N[j] & pMask[j]));

  if (status == QD_SUCCESS) {
    memcpy(pReg->pValue, N, size);
    pReg->dwFlags |= XPP_REG_WRITTEN;
  } else if (status == QD_DEVICE_NOT_CONNECTED && !(pReg->dwFlags & XPP_REG_NEVER_BUFFER)) {
    QD_TRACE("XPPSetRegister - Device %08X not connected. DATA IS BUFFERED.\n", DbgLo32(pDevice->DUID));
    pReg->dwFlags |= XPP_REG_BUFFERED;
    memcpy(pReg->pValue, N, size);
    status = QD_SUCCESS;
  }
  pReg->lWriteIndex = pInfo->lWriteIndex++;

  if (pRegCopy) {
    if (bMutex) {
      QD_TRACE("Locking register 0x%x", static_cast<unsigned>(ucAddress));
      memcpy(pFirst, pRegCopy, blockSize);
      pReg->dwFlags |= XPP_REG_LOCKED;
    }
    HeapFree(g_hHeap, 0, pRegCopy);
  }
  if (bMutex) CriticalRegionLeave(pInfo->hRegisterMutex);
  HeapFree(g_hHeap, 0, N);
  HeapFree(g_hHeap, 0, K);
  QD_TRACE("XPPSetRegister - Exit %08X.\n", static_cast<unsigned>(status));
  return status;
}

QD_STATUS XPPRestoreRegister(tDevice* pDevice, ULONG ulRegister, ULONG ulFlags) {
  const UCHAR ucAddress = static_cast<UCHAR>(ulRegister);
  QD_TRACE("XPPRestoreRegister - Entry (%08X, %02X).\n", DbgLo32(pDevice->DUID), static_cast<unsigned>(ucAddress));
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  CheckVersion(pInfo, ucAddress);
  tXPPRegister* pReg = FirstInstance(pInfo, ucAddress);
  QD_STATUS status = QD_SUCCESS;
  if (!pReg)
    status = QD_DEVICE_NOT_CAPABLE;
  else if (pReg->dwFlags & XPP_REG_WRITTEN)
    status = XPPSetRegister(pDevice, ucAddress, pReg->pOriginal, nullptr, ulFlags);
  QD_TRACE("XPPRestoreRegister - Exit - %08X.\n", static_cast<unsigned>(status));
  return status;
}

QD_STATUS XPPSetDefaultValue(tDevice* pDevice, UCHAR ucAddress, const BYTE* pValue) {
  tXPPRegister* pReg = FirstInstance(XppInfo(pDevice), ucAddress);
  if (!pReg) return QD_DEVICE_NOT_CAPABLE;
  ++pReg->lReadCount;
  memcpy(pReg->pOriginal, pValue, pReg->ulSize);
  return QD_SUCCESS;
}

QD_STATUS XPPClientGetRegister(tDevice* pDevice, void* pData, ULONG* pReturnedSize) {
  return ClientAccess(pDevice, pData, pReturnedSize, false);
}

QD_STATUS XPPClientSetRegister(tDevice* pDevice, void* pData, ULONG* pReturnedSize) {
  return ClientAccess(pDevice, pData, pReturnedSize, true);
}
