// The receiving side of the framed transfer: notifications that steer the
// sender and set the upstream parameters, and upstream packets checked for
// gaps, acknowledged, reassembled into chunks and handed to the clients.
// Runs on the device's reader thread.
#include <cstring>

#include "DbgTrace.h"
#include "SynchMgr.h"
#include "XppHot.h"
#include "XppModule.h"

namespace {

#define HOT_BYTES_FORMAT                                                                                     \
  "\n\tucReportId   :  0x%x\n\tucDeviceIndex:  0x%x\n\tucSubId      :  0x%x\n\tucPacketId   :  0x%x\n\tucData[ 0 ]  " \
  ":  0x%x\n\tucData[ 1 ]  :  0x%x\n\tucData[ 2 ]  :  0x%x\n"
#define HOT_TRACE_BYTES(title, r) \
  QD_TRACE_MASK(HOT_TRACE_FLOW, title HOT_BYTES_FORMAT, r[0], r[1], r[2], r[3], r[4], r[5], r[6])

void Signal(HANDLE hEvent, const char* sName) {
  QD_TRACE_MASK(HOT_TRACE_FLOW, "%s - SetEvent(%s:0x%Ix ) %s line: %d \n", "bProcessHOTNotification", sName,
                reinterpret_cast<size_t>(hEvent), __FILE__, __LINE__);
  SetEvent(hEvent);
}

// Payload bytes of one upstream packet on this collection.
ULONG PacketPayload(const tColInfo* pColInfo) {
  const ULONG ulLength = pColInfo->ulInputLength < XPP_REPORT_SIZE ? pColInfo->ulInputLength : XPP_REPORT_SIZE;
  return ulLength > 4 ? ulLength - 4 : 0;
}

bool bProcessHOTInputRetry(tDevice* pDevice, tColInfo* /*pColInfo*/) {
  tHOTData* pHOT = HotOf(pDevice);
  if (!pHOT) {
    QD_TRACE("bProcessHOTInputRetry - HOT not supported! %s line:%d\n", __FILE__, __LINE__);
    return false;
  }
  bHOTSendTransferControlPacket(pHOT, pDevice, HOTControlRetry, pHOT->ucNextUpstreamTXCounter, 0, 0);
  pHOT->bExpectingRetry = TRUE;
  return true;
}

bool bProcessHOTInputAcknowledge(tDevice* pDevice, tColInfo* pColInfo) {
  tHOTData* pHOT = HotOf(pDevice);
  if (!pHOT) {
    QD_TRACE("bProcessHOTInputAcknowledge - HOT not supported! %s line:%d\n", __FILE__, __LINE__);
    return false;
  }
  bHOTSendTransferControlPacket(pHOT, pDevice, HOTControlAcknowledge, pColInfo->ReadReport[3], 0, 0);
  return true;
}

bool bWasAPacketDropped(tDevice* pDevice, tColInfo* pColInfo, tHOTData* pHOT) {
  const UCHAR tx = pColInfo->ReadReport[3];
  if (tx == pHOT->ucLastUpstreamTXCounter || tx == pHOT->ucNextUpstreamTXCounter) return false;
  QD_TRACE_MASK(HOT_TRACE_ODD,
                "bWasAPacketDropped - calling for retry  pHOT->ucNextUpstreamTXCounter: %02X  ucTXCounter: %02X %s "
                "line:%d\n",
                pHOT->ucNextUpstreamTXCounter, tx, __FILE__, __LINE__);
  bProcessHOTInputRetry(pDevice, pColInfo);
  return true;
}

// The chunk size after storing the packet; 0 when it was not stored.
ULONGLONG stAppendHOTDataToInputBuffer(tDevice* /*pDevice*/, tColInfo* pColInfo, tHOTData* pHOT) {
  const UCHAR tx = pColInfo->ReadReport[3];
  const ULONG ulNumPackets = static_cast<UCHAR>(tx - pHOT->ucFirstUpstreamTXCounter + 1);
  const ULONG P = PacketPayload(pColInfo);
  const ULONGLONG stTransferSize = static_cast<ULONGLONG>(ulNumPackets) * P;
  QD_TRACE_MASK(HOT_TRACE_PROGRESS,
                "%s -\n\tstTransferSize: 0x%X\n\tulNumPackets: 0x%X\n\tpColInfo->ReadReport.HotData.ucTXCounter: "
                "0x%02X\n\tpHOT->ucFirstUpstreamTXCounter: 0x%02X\n\t%s line:%d\n",
                "stAppendHOTDataToInputBuffer", static_cast<unsigned>(stTransferSize), static_cast<unsigned>(ulNumPackets),
                tx, pHOT->ucFirstUpstreamTXCounter, __FILE__, __LINE__);
  if (ulNumPackets == 0 || P == 0) return 0;
  if (!pHOT->pucInputBuffer) {
    QD_TRACE_MASK(HOT_TRACE_FLOW, "bAppendHOTDataToInputBuffer - allocating pHOT->pucInputBuffer! %s line:%d\n", __FILE__,
                  __LINE__);
    pHOT->pucInputBuffer = static_cast<BYTE*>(HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, static_cast<SIZE_T>(stTransferSize)));
    if (!pHOT->pucInputBuffer) {
      QD_TRACE("bAppendHOTDataToInputBuffer - MEMALLOC failed!%s line:%d\n", __FILE__, __LINE__);
      pHOT->stInputBufferSize = 0;
      return 0;
    }
    pHOT->stInputBufferSize = stTransferSize;
  }
  if (pHOT->stInputBufferSize < stTransferSize) {
    // Grown to the chunk's size at once, the new bytes zeroed.
    BYTE* pGrown = static_cast<BYTE*>(
        HeapReAlloc(g_hHeap, HEAP_ZERO_MEMORY, pHOT->pucInputBuffer, static_cast<SIZE_T>(stTransferSize)));
    if (!pGrown) {
      QD_TRACE("bAppendHOTDataToInputBuffer - MEMALLOC failed!%s line:%d\n", __FILE__, __LINE__);
      return 0;
    }
    pHOT->pucInputBuffer = pGrown;
    pHOT->stInputBufferSize = stTransferSize;
  }
  QD_TRACE_MASK(HOT_TRACE_PROGRESS, "%s -Appending data at: 0x%IX %s line: %d\n", "stAppendHOTDataToInputBuffer",
                static_cast<size_t>(stTransferSize - P), __FILE__, __LINE__);
  memcpy(pHOT->pucInputBuffer + (stTransferSize - P), pColInfo->ReadReport + 4, P);
  return stTransferSize;
}

}  // namespace

BOOL bProcessHOTNotification(tDevice* pDevice, tColInfo* pColInfo) {
  QD_ASSERT(IsRemoveLockOwned(UMD_XRPP, pDevice));
  const BYTE* r = pColInfo->ReadReport;
  tHOTData* pHOT = HotOf(pDevice);
  if (!pHOT) {
    HOT_TRACE_BYTES("NULL pHOT!!! Response from device:", r);
    return TRUE;
  }
  if (r[1] != HotIndexOf(pDevice)) {
    HOT_TRACE_BYTES("Invalid Device Index!!! HOT Response:", r);
    return TRUE;
  }
  const BYTE p0 = r[4], p1 = r[5];
  switch (r[3]) {
    case enHOTNotifAcknowledge:
      pHOT->ucAckPacketNumber = p0;
      Signal(pHOT->hWriteAcknowledgeEvent, "pHOT->hWriteAcknowledgeEvent");
      break;
    case enHOTNotifRetry:
      pHOT->ucDownStreamRetryBuffer = p0;
      Signal(pHOT->hWriteRetryEvent, "pHOT->hWriteRetryEvent");
      break;
    case enHOTNotifOverRun: Signal(pHOT->hWriteOverRunEvent, "pHOT->hWriteOverRunEvent"); break;
    case enHOTNotifTransportParameters:
      pHOT->ucFirstUpstreamTXCounter = p0;
      pHOT->ucNextUpstreamTXCounter = p0;
      pHOT->ucLastUpstreamTXCounter = static_cast<UCHAR>(p0 - 1);
      pHOT->ucMaxThresholdLevel = p1;
      bHOTSendTransferControlPacket(pHOT, pDevice, HOTControlTransportParametersAcknowledge, p0, p1, 0);
      break;
    case enHOTNotifTransportParametersAcknowledge:
      Signal(pHOT->hWriteTransportParametersAcknowledge, "pHOT->hWriteTransportParametersAcknowledge");
      break;
    case enHOTNotifBeyondThreshold:
      pHOT->ucCurrentDownStreamThresholdLevel = static_cast<UCHAR>(p1 + 1);
      QD_TRACE_MASK(HOT_TRACE_ODD, "%s - enHOTNotifBeyondThreshold - new threshold: %d %s line:%d\n",
                    "bProcessHOTNotification", pHOT->ucCurrentDownStreamThresholdLevel, __FILE__, __LINE__);
      break;
    case enHOTNotifBelowThreshold: {
      const UCHAR ucOld = pHOT->ucCurrentDownStreamThresholdLevel;
      QD_TRACE_MASK(HOT_TRACE_ODD, "%s - enHOTNotifBelowThreshold  - new threshold: %d %s line:%d\n",
                    "bProcessHOTNotification", ucOld, __FILE__, __LINE__);
      pHOT->ucCurrentDownStreamThresholdLevel = p1;
      if (ucOld >= pHOT->ucMaxThresholdLevel) Signal(pHOT->hWriteBelowThresholdEvent, "pHOT->hWriteBelowThresholdEvent");
      break;
    }
    case enHOTNotifInvalidData: Signal(pHOT->hWriteInvalidDataEvent, "pHOT->hWriteInvalidDataEvent"); break;
    case enHOTNotifNotReady: Signal(pHOT->hWriteNotReadyEvent, "pHOT->hWriteNotReadyEvent"); break;
    default:
      QD_TRACE_MASK(HOT_TRACE_ODD, "%s - Did not expect to get a %d here %s line: %d\n", "bProcessHOTNotification", r[3],
                    __FILE__, __LINE__);
      break;
  }
  HOT_TRACE_BYTES("HOT Response:", r);
  return TRUE;
}

BOOL bProcessHOTInput(tDevice* pDevice, tColInfo* pColInfo) {
  QD_ASSERT(IsRemoveLockOwned(UMD_XRPP, pDevice));
  const BYTE* r = pColInfo->ReadReport;
  tHOTData* pHOT = HotOf(pDevice);
  if (!pHOT) {
    QD_TRACE("bProcessHOTInput - HOT not supported! DUID:%IX %s line:%d\n", static_cast<size_t>(pDevice->DUID), __FILE__,
             __LINE__);
    return TRUE;
  }
  if (r[1] != HotIndexOf(pDevice)) {
    QD_TRACE("%s - invalid device index: %02X DUID:%IX  %s line:%d\n", "bProcessHOTInput", r[1],
             static_cast<size_t>(pDevice->DUID), __FILE__, __LINE__);
    return TRUE;
  }
  QD_TRACE_MASK(HOT_TRACE_HEADER, "bProcessHOTInput - HOT Input header: %02x %02x %02x %02x Hot Data:", r[0], r[1], r[2],
                r[3]);
  const UCHAR tx = r[3];
  const BYTE flags = r[2] & 0x07;
  const bool bRetryPacket = (flags & HOT_FLAG_RETRY) != 0;
  if (!bRetryPacket && bWasAPacketDropped(pDevice, pColInfo, pHOT)) {
    QD_TRACE_MASK(HOT_TRACE_ODD, "bProcessHOTInput - packet %02X discarded %s line:%d\n", tx, __FILE__, __LINE__);
    QD_TRACE_MASK(HOT_TRACE_FLOW, "bProcessHOTInput - Exit %s line:%d\n", __FILE__, __LINE__);
    return TRUE;
  }
  if (bRetryPacket) {
    pHOT->bExpectingRetry = FALSE;
  } else if (pHOT->bExpectingRetry) {
    QD_TRACE_MASK(HOT_TRACE_ODD, "bProcessHOTInput - Ignoring normal packet: %02X expected retry packet %02X %s line:%d\n",
                  tx, pHOT->ucNextUpstreamTXCounter, __FILE__, __LINE__);
    pHOT->ucLastUpstreamTXCounter = tx;
    pHOT->ucNextUpstreamTXCounter = static_cast<UCHAR>(tx + 1);
    QD_TRACE_MASK(HOT_TRACE_FLOW, "bProcessHOTInput - Exit %s line:%d\n", __FILE__, __LINE__);
    return TRUE;
  }
  const bool bFirst = (flags & HOT_FLAG_CONTINUATION) == 0;
  const bool bAck = (flags & HOT_FLAG_ACK) != 0;
  const bool bRepeat = tx == pHOT->ucLastUpstreamTXCounter;
  if (bAck) bProcessHOTInputAcknowledge(pDevice, pColInfo);
  if (!bRepeat) {
    if (bFirst) pHOT->ucFirstUpstreamTXCounter = tx;
    if (static_cast<UCHAR>(tx - pHOT->ucFirstUpstreamTXCounter + 1) == 0) {
      // A 256th packet would land before the chunk's start: the chunk is
      // given up and the packet opens a new one.
      QD_ASSERT(!"ulNumPackets");
      QD_TRACE_MASK(HOT_TRACE_ODD, "bProcessHOTInput - chunk of 256 packets: %02X starts a new one %s line:%d\n", tx,
                    __FILE__, __LINE__);
      pHOT->ucFirstUpstreamTXCounter = tx;
    }
    const ULONGLONG stChunk = stAppendHOTDataToInputBuffer(pDevice, pColInfo, pHOT);
    if (bAck) {
      XPPDEVINFO* pInfo = XppInfo(pDevice);
      if (pInfo->pReadComplete) {
        g_pDevMgrApi->DeviceDispatchEvent(pDevice, pInfo->pReadComplete, HOT_READ_CHUNK, pHOT->pucInputBuffer,
                                          static_cast<ULONG>(stChunk));
        QD_TRACE_MASK(HOT_TRACE_PROGRESS, "Input Event Dispatched\n");
        pHOT->ucFirstUpstreamTXCounter = static_cast<UCHAR>(tx + 1);
      } else {
        QD_TRACE_MASK(HOT_TRACE_ODD, "bProcessHOTInput - HOT supported, but no client! %s line:%d\n", __FILE__, __LINE__);
      }
    }
  }
  pHOT->ucLastUpstreamTXCounter = tx;
  pHOT->ucNextUpstreamTXCounter = static_cast<UCHAR>(tx + 1);
  QD_TRACE_MASK(HOT_TRACE_FLOW, "bProcessHOTInput - Exit %s line:%d\n", __FILE__, __LINE__);
  return TRUE;
}
