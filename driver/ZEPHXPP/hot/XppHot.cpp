// The framed transfer's per-device state: its creation from the capability
// word, its reset and its end; the control packets both sides write and the
// completion of a write towards its client.
#include "XppHot.h"

#include <cstring>

#include "DbgTrace.h"
#include "DevPort.h"
#include "QdTypes.h"
#include "SynchMgr.h"
#include "XppHost.h"
#include "XppModule.h"

namespace {

void CloseIf(HANDLE* pHandle) {
  if (*pHandle) CloseHandle(*pHandle);
  *pHandle = nullptr;
}

// The events of the state, each created non-signalled and auto-reset.
HANDLE tHOTData::*const kEvents[] = {
    &tHOTData::hStopThreadEvent,          &tHOTData::hResetEvent,
    &tHOTData::hWriteEvent,               &tHOTData::hWriteAcknowledgeEvent,
    &tHOTData::hWriteRetryEvent,          &tHOTData::hWriteOverRunEvent,
    &tHOTData::hWriteBelowThresholdEvent, &tHOTData::hWriteTransportParametersAcknowledge,
    &tHOTData::hWriteInvalidDataEvent,    &tHOTData::hWriteNotReadyEvent,
};

void FreeState(tHOTData* pHOT) {
  CloseIf(&pHOT->hFifoMutex);
  CloseIf(&pHOT->hThread);
  for (HANDLE tHOTData::*e : kEvents) CloseIf(&(pHOT->*e));
  if (pHOT->pucInputBuffer) HeapFree(g_hHeap, 0, pHOT->pucInputBuffer);
  HeapFree(g_hHeap, 0, pHOT);
}

}  // namespace

void HOTDeviceInit(tDevice* pDevice) {
  QD_ASSERT(IsRemoveLockOwned(UMD_XRPP, pDevice));
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  QD_TRACE_MASK(HOT_TRACE_FLOW, "HOTDeviceInit - Entry Device:0x%8X '%s'\n", DbgLo32(pDevice->DUID), DbgDeviceName(pDevice));
  if (!pInfo || pInfo->pHOT) return;
  const ULONG ulCaps = XppCap(pDevice, QD_CAP_HOT);
  if (ulCaps == HOT_CAP_UNREADABLE) {
    QD_TRACE_MASK(HOT_TRACE_FLOW, "HOTDeviceInit - g_pDevMgrApi->DeviceGetCapability went awry!!!\n");
    return;
  }
  if (ulCaps == 0) {
    QD_TRACE_MASK(HOT_TRACE_FLOW, "HOTDeviceInit - No HOT caps for this device\n");
    return;
  }
  auto* pHOT = static_cast<tHOTData*>(HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, sizeof(tHOTData)));
  QD_ASSERT(pHOT != nullptr);
  if (!pHOT) return;
  pHOT->ulSize = sizeof(tHOTData);
  pHOT->ulHotDownStreamDelay = (ulCaps >> 13) & 0x3FF;
  pHOT->ulAckEveryNPackets = (ulCaps >> 23) & 0xF;
  QD_TRACE_MASK(HOT_TRACE_PROGRESS, "ulHotDownStreamDelay: %d ulAckEveryNPackets:%d\n",
                static_cast<int>(pHOT->ulHotDownStreamDelay), static_cast<int>(pHOT->ulAckEveryNPackets));
  pHOT->bCounterMode = (ulCaps >> 12) & 1;
  pHOT->ucResetParameter = static_cast<UCHAR>((ulCaps >> 5) & 0x7F);
  const ULONG ulIndex = ulCaps & 0x1F;
  if (ulIndex >= XPP_MAX_COLLECTIONS) {
    QD_TRACE("HOTDeviceInit: HOT collection Index is out of range: 0x%08x\n", static_cast<unsigned>(ulCaps));
    QD_ASSERT(ulIndex < XPP_MAX_COLLECTIONS);
  }
  if (ulIndex >= XPP_MAX_COLLECTIONS || !pInfo->pCol[ulIndex]) {
    QD_TRACE("HOTDeviceInit: Designated HOT collection Entry holds NULL: 0x%08x\n", static_cast<unsigned>(ulCaps));
    QD_ASSERT(FALSE);
    HeapFree(g_hHeap, 0, pHOT);
    return;
  }
  pHOT->pHotCol = pInfo->pCol[ulIndex];
  pHOT->pSynchCol = pInfo->pCol[XPP_COL_SHORT];
  if (!pHOT->pSynchCol) {
    QD_ASSERT(pHOT->pSynchCol != nullptr);
    QD_TRACE("HOTDeviceInit: Designated Synch collection Entry holds NULL\n");
    HeapFree(g_hHeap, 0, pHOT);
    return;
  }
  pHOT->hFifoMutex = CreateMutexA(nullptr, FALSE, nullptr);
  FifoInit(pHOT, &pHOT->Fifo, pHOT->FifoStorage, sizeof pHOT->FifoStorage, sizeof(tHOTWriteData));
  bool bCreated = pHOT->hFifoMutex != nullptr;
  for (HANDLE tHOTData::*e : kEvents) {
    pHOT->*e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    bCreated = bCreated && pHOT->*e;
  }
  QD_ASSERT(bCreated);
  // Without its events or its thread the device gets no HOT state at all:
  // writes are then refused at once instead of never being sent.
  if (!bCreated) {
    FreeState(pHOT);
    return;
  }
  pInfo->pHOT = pHOT;
  pHOT->hThread = CreateThread(nullptr, 0, HOTDeviceWriteThread, pDevice, 0, &pHOT->dwThreadId);
  QD_ASSERT(pHOT->hThread != nullptr);
  if (!pHOT->hThread) {
    pInfo->pHOT = nullptr;
    FreeState(pHOT);
    return;
  }
  QD_TRACE_MASK(HOT_TRACE_FLOW, "HOTDeviceInit - Exit status:0x%08X\n", 1u);
}

void vHOTCleanUp(tDevice* pDevice) {
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  QD_TRACE_MASK(HOT_TRACE_FLOW, "%s - Entry %IX %s %s line: %d\n", "vHOTCleanUp", static_cast<size_t>(pDevice->DUID),
                DbgDeviceName(pDevice), __FILE__, __LINE__);
  tHOTData* pHOT = pInfo ? static_cast<tHOTData*>(pInfo->pHOT) : nullptr;
  if (!pHOT) {
    QD_TRACE_MASK(HOT_TRACE_FLOW, "%s - NULL pHOT %s line: %d\n", "vHOTCleanUp", __FILE__, __LINE__);
    return;
  }
  const BOOL bStopped = StopNiceThread(pHOT->hThread, pHOT->hStopThreadEvent);
  QD_ASSERT(bStopped);
  pInfo->pHOT = nullptr;
  FreeState(pHOT);
}

BOOL HOTDeviceReset(tDevice* pDevice) {
  QD_TRACE_MASK(HOT_TRACE_FLOW, "%s - Entry %s line: %d\n", "HOTDeviceReset", __FILE__, __LINE__);
  tHOTData* pHOT = HotOf(pDevice);
  const BOOL bResult = pHOT ? SetEvent(pHOT->hResetEvent) : TRUE;
  QD_TRACE_MASK(HOT_TRACE_FLOW, "%s - Exit %s line: %d\n", "HOTDeviceReset", __FILE__, __LINE__);
  return bResult;
}

HOT_IO HotWriteReport(tColInfo* pCol, const BYTE* pReport, OVERLAPPED* pOverlapped, DWORD dwTimeoutMs,
                      DWORD* pdwWritten, DWORD* pdwError) {
  const tDevPort* pPort = DevPort();
  ResetEvent(pOverlapped->hEvent);
  *pdwWritten = 0;
  BOOL bStatus = pPort->pWriteFile(pCol->hHandle, pReport, pCol->ulOutputLength, pdwWritten, pOverlapped);
  *pdwError = bStatus ? 0 : GetLastError();
  if (bStatus) return HOT_IO_DONE;
  if (*pdwError != ERROR_IO_PENDING) return HOT_IO_FAILED;
  const DWORD dwWait = WaitForSingleObject(pOverlapped->hEvent, dwTimeoutMs);
  if (dwWait == WAIT_OBJECT_0) {
    bStatus = pPort->pGetOverlappedResult(pCol->hHandle, pOverlapped, pdwWritten, FALSE);
    *pdwError = bStatus ? 0 : GetLastError();
    return bStatus ? HOT_IO_COMPLETED : HOT_IO_FAILED;
  }
  const BOOL bCancelled = pPort->pCancelIo(pCol->hHandle);
  *pdwError = bCancelled ? 0 : GetLastError();
  // The cancelled write must be over before its OVERLAPPED is used again.
  pPort->pGetOverlappedResult(pCol->hHandle, pOverlapped, pdwWritten, TRUE);
  if (dwWait != WAIT_TIMEOUT) return HOT_IO_WAIT_FAILED;
  return bCancelled ? HOT_IO_TIMED_OUT : HOT_IO_CANCEL_FAILED;
}

BOOL bHOTSendTransferControlPacket(tHOTData* pHOT, tDevice* pDevice, BYTE ucControlCode, BYTE ucP0, BYTE ucP1,
                                   BYTE ucP2) {
  static const char kFn[] = "bHOTSendTransferControlPacket";
  OVERLAPPED overlapped = {};
  overlapped.hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!overlapped.hEvent) {
    QD_TRACE("%s - Could not Create overlapped.hEvent %s line: %d\n", kFn, __FILE__, __LINE__);
    return TRUE;
  }
  if (!AcquireRemoveLock(UMD_XRPP, LOCK_HOTControlPacket, pDevice)) {
    QD_TRACE("%s - could not acquire removelock %s line: %d\n", kFn, __FILE__, __LINE__);
    CloseHandle(overlapped.hEvent);
    return FALSE;
  }
  tColInfo* pCol = pHOT->pSynchCol;
  BYTE packet[XPP_REPORT_SIZE] = {};
  packet[0] = pCol->ucReportId;
  packet[1] = HotIndexOf(pDevice);
  packet[2] = HOT_SUBID_CONTROL;
  packet[3] = ucControlCode;
  packet[4] = ucP0;
  packet[5] = ucP1;
  packet[6] = ucP2;
  QD_TRACE_MASK(HOT_TRACE_FLOW, "%s - data: %02X %02X %02X %02X %02X %02X %02X %s line: %d\n", kFn, packet[0],
                packet[1], packet[2], packet[3], packet[4], packet[5], packet[6], __FILE__, __LINE__);
  DWORD dwWritten = 0, dwError = 0;
  const ULONG ulLength = pCol->ulOutputLength < XPP_REPORT_SIZE ? pCol->ulOutputLength : XPP_REPORT_SIZE;
  const HOT_IO io = HotWriteReport(pCol, packet, &overlapped, static_cast<DWORD>(XppInfo(pDevice)->lCmdWriteTimeOut),
                                   &dwWritten, &dwError);
  if (io == HOT_IO_TIMED_OUT || io == HOT_IO_CANCEL_FAILED) {
    QD_TRACE("%s - WRITE TIMEOUT - I/O is going to be canceled. %s line: %d\n", kFn, __FILE__, __LINE__);
    QD_ASSERT(io != HOT_IO_CANCEL_FAILED);
  } else if (dwError == ERROR_DEVICE_NOT_CONNECTED) {
    QD_TRACE("%s - Suspecting device removed. %s line: %d\n", kFn, __FILE__, __LINE__);
  } else if (io == HOT_IO_FAILED) {
    QD_TRACE("%s - write failed, last error: %d %s line: %d\n", kFn, static_cast<int>(dwError), __FILE__, __LINE__);
  }
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  if (io == HOT_IO_DONE && pInfo->pReadComplete)
    g_pDevMgrApi->DeviceDispatchEvent(pDevice, pInfo->pReadComplete, HOT_READ_SENT, packet, ulLength);
  ReleaseRemoveLock(UMD_XRPP, LOCK_HOTControlPacket, pDevice);
  CloseHandle(overlapped.hEvent);
  return TRUE;
}

void OptionallySignalTheClient(tHOTWriteData* pWriteData, ULONG ulStatus) {
  static const char kFn[] = "OptionallySignalTheClient";
  static const ULONG kStatusParam[HOT_OUTCOME_COUNT] = {HOT_STATUS_FAILED, HOT_STATUS_DONE, HOT_STATUS_ABANDONED,
                                                        HOT_STATUS_NOT_READY};
  if (ulStatus >= HOT_OUTCOME_COUNT) return;
  pWriteData->bSignalled = TRUE;
  tDevice* pDevice = pWriteData->pDevice;
  XPPDEVINFO* pInfo = pDevice ? XppInfo(pDevice) : nullptr;
  if (pInfo && pInfo->pHOTProgressEvent) {
    QD_TRACE_MASK(HOT_TRACE_FLOW, "OptionallySignalTheClient - DispatchEvent 0x%x.", static_cast<unsigned>(kStatusParam[ulStatus]));
    g_pDevMgrApi->DeviceDispatchEvent(pDevice, pInfo->pHOTProgressEvent, kStatusParam[ulStatus],
                                      reinterpret_cast<void*>(static_cast<ULONG_PTR>(pWriteData->ClientPos)), 0);
  }
  if ((pWriteData->ulFlags & HOT_BLOCK_UNTIL_COMPLETE) == 0) return;
  tHotInternalHeader* pIHD = pWriteData->pIHD;
  if (!pIHD) {
    QD_TRACE_MASK(HOT_TRACE_ODD, "Optionally signal the client - redundant call!\n");
    return;
  }
  HANDLE hSignal = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(pIHD->hDupBlockUntilComplete[ulStatus]));
  QD_TRACE_MASK(HOT_TRACE_FLOW,
                "%s - Signaling: WriteData.pParam->hBlockUntilComplete[%d] 0x%Ix ,\n\tWriteData.pData->ullSerialNumber: "
                "%I64d %s line: %d  \n",
                kFn, static_cast<int>(ulStatus), reinterpret_cast<size_t>(hSignal),
                static_cast<long long>(pWriteData->ullSerialNumber), __FILE__, __LINE__);
  if (hSignal && !SetEvent(hSignal)) QD_TRACE("%s - SetEvent Failed %s line: %d  \n", kFn, __FILE__, __LINE__);
  for (ULONGLONG& h : pIHD->hDupBlockUntilComplete) {
    if (!h) continue;
    if (CloseHandle(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(h))))
      h = 0;
    else
      QD_TRACE("%s - CloseHandle Failed %s line: %d\n", kFn, __FILE__, __LINE__);
  }
}

void vHOTReleaseWriteData(tHOTWriteData* pWriteData) {
  if (!pWriteData->bSignalled && pWriteData->pData) OptionallySignalTheClient(pWriteData, HOT_OUTCOME_DISCONNECT);
  if (pWriteData->pData) HeapFree(g_hHeap, 0, pWriteData->pData);
  if (pWriteData->pIHD) HeapFree(g_hHeap, 0, pWriteData->pIHD);
  memset(pWriteData, 0, sizeof *pWriteData);
}
