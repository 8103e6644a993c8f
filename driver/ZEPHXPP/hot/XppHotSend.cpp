// The sending side of the framed transfer: QD_HOT_WRITE queues a copy of the
// client's block, and the device's write thread sends the queued writes
// frame by frame under the device's command mutex, steered by the events
// the receiving side sets, and completes each one towards its client.
#include <cstring>

#include "DbgTrace.h"
#include "SynchMgr.h"
#include "DrvMainData.h"
#include "XppHot.h"
#include "XppHost.h"
#include "XppModule.h"
#include "XppRegister.h"

namespace {

const char* Bool(BOOL b) { return b ? "TRUE" : "FALSE"; }

// Wait-list order; the idle wait uses all eight, a transfer the first seven.
enum : DWORD {
  enHOTAcknowledgeEvent,
  enHOTRetryEvent,
  enHOTOverRunEvent,
  enHOTInvalidDataEvent,
  enHOTNotReadyEvent,
  enHOTStopThreadEvent,
  enHOTResetEvent,
  enHOTWriteEvent,
  enHOTWaitCount,
};
constexpr DWORD kTransferWaits = enHOTWriteEvent;
constexpr DWORD kYieldRoundMs = 10000;
constexpr LONG kAllQueued = static_cast<LONG>(HOT_FIFO_ELEMENTS);

// What the write thread owns.
struct tHOTSender {
  tDevice* pDevice;
  tHOTData* pHOT;
  tHOTWriteData WriteData;
  OVERLAPPED Overlapped;
  HANDLE Waits[enHOTWaitCount];
  // Whether this thread holds the device's command mutex now: a failed wait
  // to take it back after an acknowledge leaves it not held.
  BOOL bHoldsCommandMutex;
};

void SetFlags(tHOTData* pHOT, BOOL bRun, BOOL bReset, const char* sTag) {
  // Taken before the client hears why the round ends: a write it makes
  // after that is not one the round's end may take with it.
  if (pHOT->bRun && !bRun) pHOT->lQueuedAtRoundEnd = FifoLength(pHOT, &pHOT->Fifo, pHOT->hFifoMutex);
  pHOT->bRun = bRun;
  pHOT->bReset = bReset;
  QD_TRACE_MASK(HOT_TRACE_FLOW, "%s run = %s reset = %s %s %s line:%d\n", "HOTDeviceWriteThread", Bool(bRun),
                Bool(bReset), sTag, __FILE__, __LINE__);
}

ULONG PayloadOf(const tHOTData* pHOT) { return pHOT->pHotCol->ulOutputLength - 4; }

HANDLE CommandMutexOf(const tDevice* pDevice) { return XppInfo(pDevice)->hCommandMutex; }

void vHOTResetOutputTransferCounter(tHOTData* pHOT, tDevice* pDevice, LONG* plSendStatus, UCHAR ucValue) {
  static const char kFn[] = "vHOTResetOutputTransferCounter";
  if (!AcquireRemoveLock(UMD_XRPP, LOCK_HOTCounterReset, pDevice)) {
    QD_TRACE("%s - could not acquire removelock %s line: %d\n", kFn, __FILE__, __LINE__);
    SetFlags(pHOT, FALSE, FALSE, "BAILOUT");
    *plSendStatus = HOTSendBailOut;
    return;
  }
  BYTE value[3] = {1, ucValue, pHOT->ucResetParameter};
  const QD_STATUS status = XPPSetRegister(pDevice, HOT_RESET_REGISTER, value, nullptr, XPP_SET_WRITE_ONLY);
  if (status != QD_SUCCESS) {
    QD_TRACE("%s - Could not send ResetTC 0x%x %s line:%d\n", kFn, static_cast<unsigned>(status), __FILE__, __LINE__);
    SetFlags(pHOT, FALSE, TRUE, "BAILOUT");
    *plSendStatus = HOTSendBailOut;
  } else {
    pHOT->ucDownStreamTransferCounter = ucValue;
  }
  ReleaseRemoveLock(UMD_XRPP, LOCK_HOTCounterReset, pDevice);
}

// Dispatches progress when it changed.
void Progress(tHOTSender* s) {
  tHOTWriteData& w = s->WriteData;
  XPPDEVINFO* pInfo = XppInfo(s->pDevice);
  const ULONG ulPercent = w.usNumFrames ? static_cast<ULONG>(w.usFrameIndex) * 100 / w.usNumFrames : 0;
  if (!pInfo->pHOTProgressEvent || ulPercent == s->pHOT->ulLastProgress) return;
  QD_TRACE_MASK(HOT_TRACE_PROGRESS, "%s - dispatching HOT progress: %d%c %s line: %d\n", "HOTHandleDownStreamAcknowledge",
                static_cast<int>(ulPercent), '%', __FILE__, __LINE__);
  g_pDevMgrApi->DeviceDispatchEvent(s->pDevice, pInfo->pHOTProgressEvent, static_cast<ULONGLONG>(ulPercent) << 16,
                                    reinterpret_cast<void*>(static_cast<ULONG_PTR>(w.ClientPos)), 0);
  s->pHOT->ulLastProgress = ulPercent;
}

LONG HOTHandleDownStreamAcknowledge(tHOTSender* s) {
  tHOTData* pHOT = s->pHOT;
  tHOTWriteData& w = s->WriteData;
  LONG lResult = HOTSendContinue;
  w.lResends = 0;
  if (w.ulWriteStatus & HOTWriteComplete) {
    QD_TRACE_MASK(HOT_TRACE_ODD, "%s - Redundant WriteData.ulWriteStatus: %08x %s line: %d\n",
                  "HOTHandleDownStreamAcknowledge", static_cast<unsigned>(w.ulWriteStatus), __FILE__, __LINE__);
    return HOTSendContinue;
  }
  if (w.usFrameIndex < w.usNumFrames) {
    QD_TRACE_MASK(HOT_TRACE_PROGRESS, "\n %s - intermediate ack - FrameIndex: 0x%X NumFrames: 0x%08x %s line: %d\n",
                  "HOTHandleDownStreamAcknowledge", static_cast<unsigned>(w.usFrameIndex),
                  static_cast<unsigned>(w.usNumFrames), __FILE__, __LINE__);
  } else {
    w.ulWriteStatus |= HOTWriteComplete;
    OptionallySignalTheClient(&w, HOT_OUTCOME_SUCCESS);
    lResult = HOTSendDone;
  }
  Progress(s);
  // Yield the command mutex, so that register commands can use the device
  // between acknowledged frames.
  if (s->bHoldsCommandMutex) {
    CriticalRegionLeave(CommandMutexOf(s->pDevice));
    s->bHoldsCommandMutex = FALSE;
  }
  HANDLE waits[3] = {CommandMutexOf(s->pDevice), pHOT->hStopThreadEvent, pHOT->hResetEvent};
  for (;;) {
    const DWORD dwWait = WaitForMultipleObjects(3, waits, FALSE, kYieldRoundMs);
    if (dwWait == WAIT_TIMEOUT) continue;
    if (dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED_0) {
      s->bHoldsCommandMutex = TRUE;
      break;
    }
    if (dwWait == WAIT_OBJECT_0 + 1) {
      SetFlags(pHOT, FALSE, FALSE, "Ack_BAILOUT");
      lResult = HOTSendBailOut;
      break;
    }
    if (dwWait == WAIT_OBJECT_0 + 2) {
      SetFlags(pHOT, FALSE, TRUE, "Ack_BAILOUT");
      lResult = HOTSendBailOut;
      break;
    }
    if (dwWait == WAIT_FAILED) {
      SetFlags(pHOT, TRUE, TRUE, "Ack_BAILOUT");
      lResult = HOTSendBailOut;
      break;
    }
    QD_ASSERT(FALSE);
  }
  w.ulWriteStatus &= ~HOTWriteAckPending;
  return lResult;
}

LONG HOTHandleRetry(tHOTSender* s, LONG lSendStatus) {
  tHOTData* pHOT = s->pHOT;
  tHOTWriteData& w = s->WriteData;
  const UCHAR r = pHOT->ucDownStreamRetryBuffer;
  pHOT->ucDownstreamRetryTXCounter = r;
  const UCHAR f = pHOT->ucFirstDownstreamPacketTXcounter, l = pHOT->ucLastDownstreamPacketTXcounter;
  const bool bOutside = f <= l ? (r < f || r > l) : (r > l && r < f);
  const UCHAR d = static_cast<UCHAR>(pHOT->ucDownStreamTransferCounter - r);
  QD_TRACE_MASK(HOT_TRACE_FLOW, "HOTHandleRetry 0.1 - %s %s FrameIndex: 0x%X d: %d\n",
                (w.ulWriteStatus & HOTWriteRetryState) ? "HOTWriteRetryState" : "HOTWriteNormalState",
                (pHOT->ulHOTState & HOTStateBeginTransferWithRetry) ? "HOTStateBeginTransferWithRetrySet"
                                                                      : "HOTStateBeginTransferWithRetryClear",
                static_cast<unsigned>(w.usFrameIndex), static_cast<int>(d));
  pHOT->ucDownStreamTransferCounter = r;
  if (bOutside) {
    // The counter names no frame of this write: rewinding the frame index
    // by the distance would wrap it. The write ends; the next one begins
    // with a retry frame from the counter the device asked for.
    pHOT->ulHOTState |= HOTStateBeginTransferWithRetry;
    QD_TRACE_MASK(HOT_TRACE_ODD, "HOTHandleRetry 0.2 - counter 0x%02X outside 0x%02X..0x%02X: write ends.\n", r, f, l);
    OptionallySignalTheClient(&w, HOT_OUTCOME_FAILURE);
    return HOTSendBailOut;
  }
  w.usFrameIndex = static_cast<USHORT>(w.usFrameIndex - d);
  w.ulWriteStatus |= HOTWriteRetryState;
  w.ulWriteStatus &= ~HOTWriteResendFrame;
  QD_TRACE_MASK(HOT_TRACE_FLOW, "HOTHandleRetry 0.4 - FrameIndex: 0x%X HOTWriteRetryState\n",
                static_cast<unsigned>(w.usFrameIndex));
  (void)lSendStatus;
  return HOTSendContinue;
}

// Waits while the device is too full; FALSE when the write is to end.
bool Throttle(tHOTSender* s) {
  tHOTData* pHOT = s->pHOT;
  const UCHAR ucLevel = pHOT->ucCurrentDownStreamThresholdLevel;
  if (ucLevel == 0) return true;
  if (pHOT->ucMaxThresholdLevel != 0 && ucLevel >= pHOT->ucMaxThresholdLevel) {
    HANDLE waits[3] = {pHOT->hWriteBelowThresholdEvent, pHOT->hStopThreadEvent, pHOT->hResetEvent};
    QD_TRACE_MASK(HOT_TRACE_ODD, "HOTSendFrame - Device %IX ('%s') throttled at level %d.\n",
                  static_cast<size_t>(s->pDevice->DUID), DbgDeviceName(s->pDevice), static_cast<int>(ucLevel));
    // Bounded: a device that never reports a lower level must not hold
    // the command mutex for ever.
    const DWORD dwWait = WaitForMultipleObjects(3, waits, FALSE, static_cast<DWORD>(XppInfo(s->pDevice)->lHotAckTimeOut));
    QD_TRACE_MASK(HOT_TRACE_ODD, "HOTSendFrame - Device %IX ('%s') Emerging from Throttled State.  ulIdleIndex: %d\n",
                  static_cast<size_t>(s->pDevice->DUID), DbgDeviceName(s->pDevice), static_cast<int>(dwWait));
    switch (dwWait) {
      case WAIT_OBJECT_0: return true;
      case WAIT_OBJECT_0 + 1: SetFlags(pHOT, FALSE, FALSE, "BAILOUT"); return false;
      case WAIT_OBJECT_0 + 2: SetFlags(pHOT, FALSE, TRUE, "BAILOUT"); return false;
      case WAIT_TIMEOUT:
        QD_TRACE("HOTSendFrame - still throttled after %d ms: resetting.\n",
                 static_cast<int>(XppInfo(s->pDevice)->lHotAckTimeOut));
        SetFlags(pHOT, FALSE, TRUE, "BAILOUT");
        return false;
      default: SetFlags(pHOT, FALSE, FALSE, "BAILOUT"); return false;
    }
  }
  QD_TRACE_MASK(HOT_TRACE_FLOW, "bHOTSendFrame - Sleep(%d).\n", static_cast<int>(ucLevel * pHOT->ulHotDownStreamDelay));
  Sleep(ucLevel * pHOT->ulHotDownStreamDelay);
  return true;
}

void HOTSendFrame(tHOTSender* s, LONG* plSendStatus) {
  tHOTData* pHOT = s->pHOT;
  tHOTWriteData& w = s->WriteData;
  const ULONG P = PayloadOf(pHOT);
  const ULONG L = pHOT->pHotCol->ulOutputLength;
  const ULONGLONG stSentData = static_cast<ULONGLONG>(w.usFrameIndex) * P;
  // A frame index at the end would send a frame beyond the write when the
  // size is a multiple of the payload.
  if (stSentData > w.stDataSize || w.usFrameIndex >= w.usNumFrames) {
    QD_TRACE("bHOTSendFrame - stSentData > WriteData.stDataSize\n");
    *plSendStatus = HOTSendBailOut;
    return;
  }
  BYTE* pFrame = pHOT->pucLast256PacketPointers[pHOT->ucDownStreamTransferCounter];
  if (!pFrame) {
    QD_TRACE("bHOTSendFrame - NULL == pHOT->pucLast256PacketPointers[pHOT->ucDownStreamTransferCounter]\n");
    *plSendStatus = HOTSendBailOut;
    return;
  }
  pFrame[0] = pHOT->pHotCol->ucReportId;
  pFrame[1] = HotIndexOf(s->pDevice);
  if (w.ulWriteStatus & HOTWriteResendFrame) {
    w.ulWriteStatus &= ~HOTWriteResendFrame;
  } else {
    BYTE sub = HOT_SUBID_DATA;
    const bool bRetry = (w.ulWriteStatus & HOTWriteRetryState) || (pHOT->ulHOTState & HOTStateBeginTransferWithRetry);
    if (bRetry) sub |= HOT_FLAG_RETRY;
    w.ulWriteStatus &= ~HOTWriteRetryState;
    pHOT->ulHOTState &= ~HOTStateBeginTransferWithRetry;
    const ULONG N = pHOT->ulAckEveryNPackets;
    if (bRetry || w.usFrameIndex == w.usNumFrames - 1 || (N != 0 && w.usFrameIndex % N == N - 1)) sub |= HOT_FLAG_ACK;
    if (w.usFrameIndex != 0) sub |= HOT_FLAG_CONTINUATION;
    pFrame[2] = sub;
    pFrame[3] = pHOT->bCounterMode ? pHOT->ucDownStreamTransferCounter : static_cast<BYTE>(w.usFrameIndex);
    const ULONGLONG stLeft = w.stDataSize - stSentData;
    const ULONG ulCopy = stLeft < P ? static_cast<ULONG>(stLeft) : P;
    memcpy(pFrame + 4, w.pData + stSentData, ulCopy);
    memset(pFrame + 4 + ulCopy, 0, P - ulCopy);
  }
  if (pFrame[2] & HOT_FLAG_ACK)
    w.ulWriteStatus |= HOTWriteAckPending;
  else
    w.ulWriteStatus &= ~HOTWriteAckPending;
  if (!Throttle(s)) *plSendStatus = HOTSendBailOut;

  XPPDEVINFO* pInfo = XppInfo(s->pDevice);
  DWORD dwError = 0;
  const HOT_IO io = HotWriteReport(pHOT->pHotCol, pFrame, &s->Overlapped, 3 * static_cast<DWORD>(pInfo->lCmdWriteTimeOut),
                                   &w.dwWritten, &dwError);
  w.bLastWriteFileStatus = io == HOT_IO_DONE;
  w.ulLastError = dwError;
  QD_TRACE_MASK(HOT_TRACE_FLOW, "HOTSendFrame - WriteData.ulLastError: %d WriteData.bLastWriteFileStatus: %d %s line: %d\n",
                static_cast<int>(w.ulLastError), static_cast<int>(w.bLastWriteFileStatus), __FILE__, __LINE__);
  switch (io) {
    case HOT_IO_DONE:
      QD_TRACE_MASK(HOT_TRACE_FLOW, "HOTSendFrame - WriteFile('%s') - dwWritten:%d - dwLastError:%d .\n",
                    pHOT->pHotCol->sPath, static_cast<int>(w.dwWritten), static_cast<int>(dwError));
      break;
    case HOT_IO_COMPLETED: break;
    case HOT_IO_TIMED_OUT:
      QD_TRACE("\n\tHOTSendFrame - WRITE TIMEOUT - I/O has been canceled.\n\n");
      w.usFrameIndex = w.usNumFrames;
      *plSendStatus = HOTSendBailOut;
      break;
    case HOT_IO_CANCEL_FAILED:
      QD_TRACE("\n\tHOTSendFrame - CancelIo failed ... last error:%X\n\n", static_cast<unsigned>(dwError));
      *plSendStatus = HOTSendBailOut;
      break;
    case HOT_IO_WAIT_FAILED:
      SetFlags(pHOT, FALSE, FALSE, "BAILOUT");
      *plSendStatus = HOTSendBailOut;
      break;
    case HOT_IO_FAILED:
      if (dwError == ERROR_DEVICE_NOT_CONNECTED)
        QD_TRACE("%s - Suspecting device removed.\n", "HOTSendFrame");
      *plSendStatus = HOTSendBailOut;
      break;
  }
  if (pInfo->pReadComplete)
    g_pDevMgrApi->DeviceDispatchEvent(s->pDevice, pInfo->pReadComplete, HOT_READ_SENT, pFrame, L);
}

// A failed frame write: a device that is gone ends its write with
// "disconnect", whatever else went wrong with "failure".
ULONG FailedFrameOutcome(const tHOTWriteData& w) {
  return w.ulLastError == ERROR_DEVICE_NOT_CONNECTED ? HOT_OUTCOME_DISCONNECT : HOT_OUTCOME_FAILURE;
}

// One of the transfer events, as step 3 and the acknowledge wait share them;
// returns the send status.
LONG OnTransferEvent(tHOTSender* s, DWORD dwIndex, const BYTE* pSent, LONG lSendStatus, bool* pbEndWait) {
  tHOTData* pHOT = s->pHOT;
  tHOTWriteData& w = s->WriteData;
  *pbEndWait = true;
  switch (dwIndex) {
    case enHOTAcknowledgeEvent:
      if (pHOT->ucAckPacketNumber == pSent[3]) return HOTHandleDownStreamAcknowledge(s);
      QD_TRACE_MASK(HOT_TRACE_ODD, "\n\nWait for acknowledge - improper packet number:%02X TxCount:%04x %s line: %d\n\n",
                    pHOT->ucAckPacketNumber, static_cast<unsigned>(pHOT->ucDownStreamTransferCounter), __FILE__,
                    __LINE__);
      *pbEndWait = false;
      return lSendStatus;
    case enHOTRetryEvent: return HOTHandleRetry(s, lSendStatus);
    case enHOTOverRunEvent: {
      OptionallySignalTheClient(&w, HOT_OUTCOME_FAILURE);
      LONG lIgnored = HOTSendContinue;
      vHOTResetOutputTransferCounter(pHOT, s->pDevice, &lIgnored, 0);
      return HOTSendBailOut;
    }
    case enHOTInvalidDataEvent: OptionallySignalTheClient(&w, HOT_OUTCOME_FAILURE); return HOTSendBailOut;
    case enHOTNotReadyEvent: OptionallySignalTheClient(&w, HOT_OUTCOME_SEQUENCE_ERROR); return HOTSendBailOut;
    case enHOTStopThreadEvent:
      w.ulWriteStatus &= ~HOTWriteAckPending;
      SetFlags(pHOT, FALSE, FALSE, "BAILOUT");
      return HOTSendBailOut;
    case enHOTResetEvent:
      w.ulWriteStatus &= ~HOTWriteAckPending;
      SetFlags(pHOT, FALSE, TRUE, "BAILOUT");
      return HOTSendBailOut;
    default:
      QD_ASSERT(FALSE);
      OptionallySignalTheClient(&w, HOT_OUTCOME_FAILURE);
      return HOTSendBailOut;
  }
}

// Sends the frames of the write taken; the command mutex is held.
void SendWrite(tHOTSender* s) {
  tHOTData* pHOT = s->pHOT;
  tHOTWriteData& w = s->WriteData;
  XPPDEVINFO* pInfo = XppInfo(s->pDevice);
  LONG lSendStatus = HOTSendContinue;
  while (lSendStatus == HOTSendContinue) {
    const BYTE* pSent = pHOT->pucLast256PacketPointers[pHOT->ucDownStreamTransferCounter];
    HOTSendFrame(s, &lSendStatus);
    if (lSendStatus == HOTSendBailOut) {
      QD_TRACE_MASK(HOT_TRACE_FLOW, "%s - (HOTSendBailOut == enSendStatus)\n", "bHOTHandleWriteEvent");
      if (!pHOT->bRun && !w.bSignalled) break;  // ended by stop or reset: completed below
      OptionallySignalTheClient(&w, FailedFrameOutcome(w));
      break;
    }
    ++w.usFrameIndex;
    ++pHOT->ucDownStreamTransferCounter;
    const DWORD dwPeek = WaitForMultipleObjects(kTransferWaits, s->Waits, FALSE, 0);
    bool bEnd = true;
    if (dwPeek == enHOTAcknowledgeEvent) {
      QD_TRACE_MASK(HOT_TRACE_PROGRESS, "bHOTHandleWriteEvent - pending - enHOTWriteAckTransferCompleteEvent...\n");
      if (pHOT->ucAckPacketNumber == pSent[3])
        lSendStatus = HOTHandleDownStreamAcknowledge(s);
      else
        QD_TRACE_MASK(HOT_TRACE_ODD, "\n\n ulPendingObject - improper ack packet number:%02X TxCount:%04x %s line: %d\n\n",
                      pHOT->ucAckPacketNumber, static_cast<unsigned>(pHOT->ucDownStreamTransferCounter), __FILE__,
                      __LINE__);
    } else if (dwPeek != WAIT_TIMEOUT) {
      lSendStatus = OnTransferEvent(s, dwPeek - WAIT_OBJECT_0, pSent, lSendStatus, &bEnd);
    }
    while (lSendStatus == HOTSendContinue && (w.ulWriteStatus & HOTWriteAckPending)) {
      const DWORD dwWait = WaitForMultipleObjects(kTransferWaits, s->Waits, FALSE, static_cast<DWORD>(pInfo->lHotAckTimeOut));
      if (dwWait != WAIT_TIMEOUT) {
        lSendStatus = OnTransferEvent(s, dwWait == WAIT_FAILED ? 0xFF : dwWait - WAIT_OBJECT_0, pSent, lSendStatus, &bEnd);
        if (bEnd) break;
        continue;
      }
      QD_TRACE_MASK(HOT_TRACE_ODD, "\n\nWait for acknowledge - Timed Out: TxCount:%04x %s line: %d\n\n",
                    static_cast<unsigned>(pHOT->ucDownStreamTransferCounter), __FILE__, __LINE__);
      w.ulWriteStatus &= ~HOTWriteAckPending;
      if ((w.ulWriteStatus & HOTWriteRetryState) || (pHOT->ulHOTState & HOTStateBeginTransferWithRetry)) break;
      if (pHOT->bCounterMode && w.lResends < XppInfo(s->pDevice)->lCmdMaxRetries) {
        // The same frame again, unchanged, with the same counter.
        ++w.lResends;
        w.ulWriteStatus |= HOTWriteResendFrame;
        --w.usFrameIndex;
        --pHOT->ucDownStreamTransferCounter;
        break;
      }
      QD_TRACE_MASK(0xFFFFFFFF, "%s line: %d Wait for acknowledge timed out!\n\n", __FILE__, __LINE__);
      SetFlags(pHOT, FALSE, TRUE, "BAILOUT");
      OptionallySignalTheClient(&w, HOT_OUTCOME_FAILURE);
      lSendStatus = HOTSendBailOut;
    }
    if (pHOT->bRun && pHOT->bReset) continue;
    if (pHOT->bRun) {
      QD_TRACE("bHOTHandleWriteEvent - Unexpected state - disconnecting!\n");
      QD_ASSERT(FALSE);
      pHOT->bRun = FALSE;
      if (!w.bSignalled) OptionallySignalTheClient(&w, HOT_OUTCOME_FAILURE);
      break;
    }
    if (lSendStatus != HOTSendDone && !w.bSignalled) {
      if (pHOT->bReset) {
        QD_TRACE("bHOTHandleWriteEvent - Transfer aborting - resetting!\n");
        OptionallySignalTheClient(&w, HOT_OUTCOME_FAILURE);
      } else {
        QD_TRACE("bHOTHandleWriteEvent - Transfer aborting - disconnecting!\n");
        OptionallySignalTheClient(&w, HOT_OUTCOME_DISCONNECT);
      }
    }
    break;
  }
  if (lSendStatus == HOTSendBailOut && !w.bSignalled) {
    if (!pHOT->bRun && !pHOT->bReset) {
      QD_TRACE("bHOTHandleWriteEvent - Transfer aborting - disconnecting!\n");
      OptionallySignalTheClient(&w, HOT_OUTCOME_DISCONNECT);
    } else {
      QD_TRACE("bHOTHandleWriteEvent - Transfer aborting - resetting!\n");
      OptionallySignalTheClient(&w, HOT_OUTCOME_FAILURE);
    }
  }
}

void vHOTHandleWriteEvent(tHOTSender* s) {
  tHOTData* pHOT = s->pHOT;
  tDevice* pDevice = s->pDevice;
  if (!AcquireRemoveLock(UMD_XRPP, LOCK_HOTWriteHandling, pDevice)) {
    QD_TRACE("bHOTHandleWriteEvent - could not acquire removelock\n");
    SetFlags(pHOT, FALSE, FALSE, "BAILOUT");
    return;
  }
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  while (pHOT->bRun && FifoGet(pHOT, &pHOT->Fifo, &s->WriteData, pHOT->hFifoMutex) > 0) {
    tHOTWriteData& w = s->WriteData;
    pHOT->ulLastProgress = 0;
    if (pInfo->pHOTProgressEvent)
      g_pDevMgrApi->DeviceDispatchEvent(pDevice, pInfo->pHOTProgressEvent, HOT_STATUS_BEGIN,
                                        reinterpret_cast<void*>(static_cast<ULONG_PTR>(w.ClientPos)), 0);
    if (!pHOT->bCounterMode) {
      LONG lStatus = HOTSendContinue;
      vHOTResetOutputTransferCounter(pHOT, pDevice, &lStatus, 0);
    }
    if (!pHOT->bRun || !pHOT->bReset) {
      OptionallySignalTheClient(&w, HOT_OUTCOME_DISCONNECT);
      vHOTReleaseWriteData(&w);
      continue;
    }
    if (!CriticalRegionEnter(CommandMutexOf(pDevice), nullptr)) {
      QD_TRACE("bHOTHandleWriteEvent - could not acquire hCommandMutex\n");
      vHOTReleaseWriteData(&w);
      continue;
    }
    s->bHoldsCommandMutex = TRUE;
    const ULONG P = PayloadOf(pHOT);
    w.usNumFrames = static_cast<USHORT>(w.stDataSize / P + (w.stDataSize % P ? 1 : 0));
    pHOT->ucFirstDownstreamPacketTXcounter = pHOT->ucDownStreamTransferCounter;
    pHOT->ucLastDownstreamPacketTXcounter = static_cast<UCHAR>(pHOT->ucFirstDownstreamPacketTXcounter + w.usNumFrames - 1);
    QD_TRACE_MASK(HOT_TRACE_FLOW, "bHOTHandleWriteEvent - WriteData.stDataSize: 0x%Ix WriteData.pIHD->ullSerialNumber: %I64d\n",
                  static_cast<size_t>(w.stDataSize), static_cast<long long>(w.ullSerialNumber));
    SendWrite(s);
    QD_TRACE_MASK(HOT_TRACE_FLOW,
                  "%s - Exited Transfer Loop WriteData.usFrameIndex: 0x%02x WriteData.usMaxFrameIndex: 0x%02x %s line: %d\n",
                  "bHOTHandleWriteEvent", static_cast<unsigned>(w.usFrameIndex), static_cast<unsigned>(w.usNumFrames),
                  __FILE__, __LINE__);
    if (s->bHoldsCommandMutex) CriticalRegionLeave(CommandMutexOf(pDevice));
    s->bHoldsCommandMutex = FALSE;
    vHOTReleaseWriteData(&w);
  }
  ReleaseRemoveLock(UMD_XRPP, LOCK_HOTWriteHandling, pDevice);
}

// The flags after the counter reset of a new round: a stop or reset that
// came meanwhile, or within `dwTimeout`, wins. True when neither came.
bool AfterRoundReset(tHOTData* pHOT, DWORD dwTimeout) {
  if (pHOT->bRun) return false;
  HANDLE waits[2] = {pHOT->hStopThreadEvent, pHOT->hResetEvent};
  const DWORD dwWait = WaitForMultipleObjects(2, waits, FALSE, dwTimeout);
  if (dwWait == WAIT_OBJECT_0) {
    QD_TRACE("%s - enHOTIdleStopThreadEvent!! %s line: %d\n", "HOTDeviceWriteThread", __FILE__, __LINE__);
    SetFlags(pHOT, FALSE, FALSE, "BAILOUT_NOP");
  } else if (dwWait == WAIT_OBJECT_0 + 1) {
    QD_TRACE("%s - enHOTIdleResetEvent!! %s line: %d\n", "HOTDeviceWriteThread", __FILE__, __LINE__);
    SetFlags(pHOT, FALSE, TRUE, "BAILOUT_NOP");
  } else if (dwWait == WAIT_FAILED) {
    QD_TRACE("%s - Wait failed  last error: %d %s line: %d\n", "HOTDeviceWriteThread", static_cast<int>(GetLastError()),
             __FILE__, __LINE__);
    SetFlags(pHOT, FALSE, FALSE, "BAILOUT_NOP");
  }
  return dwWait == WAIT_TIMEOUT;
}

// Completes at most `lCount` queued writes, oldest first, with "disconnect".
void EndQueuedWrites(tHOTSender* s, LONG lCount) {
  tHOTData* pHOT = s->pHOT;
  for (; lCount > 0 && FifoGet(pHOT, &pHOT->Fifo, &s->WriteData, pHOT->hFifoMutex) > 0; --lCount) {
    QD_TRACE_MASK(HOT_TRACE_FLOW, "HOTDeviceWriteThread - Cleaning up!\n");
    OptionallySignalTheClient(&s->WriteData, HOT_OUTCOME_DISCONNECT);
    vHOTReleaseWriteData(&s->WriteData);
  }
  QD_TRACE_MASK(HOT_TRACE_FLOW, "%s - Exited HOTWriteThread Cleanup Loop %s line: %d\n", "HOTDeviceWriteThread",
                __FILE__, __LINE__);
}

void IdleLoop(tHOTSender* s) {
  tHOTData* pHOT = s->pHOT;
  tDevice* pDevice = s->pDevice;
  while (pHOT->bRun) {
    memset(&s->WriteData, 0, sizeof s->WriteData);
    if (pHOT->bCounterMode) pHOT->ucFirstDownstreamPacketTXcounter = pHOT->ucDownStreamTransferCounter;
    QD_TRACE_MASK(HOT_TRACE_FLOW, "HOTDeviceWriteThread - Device %IX ('%s') Entering Idle State.\n",
                  static_cast<size_t>(pDevice->DUID), DbgDeviceName(pDevice));
    const DWORD dwWait = WaitForMultipleObjects(enHOTWaitCount, s->Waits, FALSE, INFINITE);
    switch (dwWait) {
      case WAIT_OBJECT_0 + enHOTAcknowledgeEvent:
        QD_TRACE_MASK(HOT_TRACE_ODD, "Unexpected enHOTAcknowledgeEvent event\n");
        break;
      case WAIT_OBJECT_0 + enHOTOverRunEvent: QD_TRACE_MASK(HOT_TRACE_ODD, "Unexpected enHOTOverRunEvent event\n"); break;
      case WAIT_OBJECT_0 + enHOTInvalidDataEvent:
        QD_TRACE_MASK(HOT_TRACE_ODD, "Unexpected enHOTInvalidDataEvent event\n");
        break;
      case WAIT_OBJECT_0 + enHOTNotReadyEvent: QD_TRACE_MASK(HOT_TRACE_ODD, "Unexpected enHOTNotReadyEvent event\n"); break;
      case WAIT_OBJECT_0 + enHOTRetryEvent:
        pHOT->ulHOTState |= HOTStateBeginTransferWithRetry;
        QD_TRACE_MASK(HOT_TRACE_ODD, "HOTDeviceWriteThread - retry request while idle: 0x%02X\n",
                      pHOT->ucDownStreamRetryBuffer);
        break;
      case WAIT_OBJECT_0 + enHOTStopThreadEvent:
        QD_TRACE("HOTDeviceWriteThread - enHOTIdleStopThreadEvent!!\n");
        SetFlags(pHOT, FALSE, FALSE, "BAILOUT");
        break;
      case WAIT_OBJECT_0 + enHOTResetEvent:
        QD_TRACE("HOTDeviceWriteThread - enHOTIdleResetEvent!!\n");
        SetFlags(pHOT, FALSE, TRUE, "BAILOUT");
        break;
      case WAIT_OBJECT_0 + enHOTWriteEvent: vHOTHandleWriteEvent(s); break;
      default:
        QD_TRACE("HOTDeviceWriteThread - Device %IX ('%s') Emerging from Idle State.  FAILURE last error: %d\n",
                 static_cast<size_t>(pDevice->DUID), DbgDeviceName(pDevice), static_cast<int>(GetLastError()));
        SetFlags(pHOT, FALSE, FALSE, "BAILOUT");
        break;
    }
  }
}

}  // namespace

QD_STATUS HOTDeviceWrite(tDevice* pDevice, void* pData, ULONG* /*pReturnedSize*/) {
  QD_ASSERT(IsRemoveLockOwned(UMD_XRPP, pDevice));
  QD_TRACE_MASK(HOT_TRACE_FLOW, "HotDeviceWrite - downstream initiated\n");
  QD_TRACE_MASK(HOT_TRACE_ENTRY, "HOTDeviceWrite - Entry (%IX,%s)\n", static_cast<size_t>(pDevice->DUID),
                DbgDeviceName(pDevice));
  if (XppCap(pDevice, QD_CAP_HOT) == 0) {
    QD_TRACE("HOTDeviceWrite - Exit: Failure QD_DEVICE_NOT_CAPABLE\n");
    return QD_DEVICE_NOT_CAPABLE;
  }
  if (XppSessionState() & SESSION_DISCONNECTED) {
    QD_TRACE("HOTDeviceWrite - User Session is disconnected.\n");
    return QD_SESSION_LOCKED;
  }
  tHOTData* pHOT = HotOf(pDevice);
  if (!pHOT) {
    QD_ASSERT(pHOT != nullptr);
    QD_TRACE("HOTDeviceWrite - Exit: Failure QD_INTERNAL_ERROR\n");
    return QD_INTERNAL_ERROR;
  }
  auto* pRecord = static_cast<tHotWriteRecord*>(pData);
  const ULONG P = PayloadOf(pHOT);
  // The block is checked again here: the data must sit where the staged
  // block puts it, and a write must fit the 16-bit frame count.
  if (!pRecord || pRecord->ulSize != sizeof(tHotWriteRecord) || pRecord->ullDataSize == 0 ||
      pRecord->Data != HOT_DATA_OFFSET || pRecord->ullDataSize > static_cast<ULONGLONG>(HOT_MAX_FRAMES) * P) {
    QD_TRACE("HOTDeviceWrite - Exit: Failure QD_INVALID_PARAMETER\n");
    return QD_INVALID_PARAMETER;
  }
  tHOTWriteData w = {};
  w.pData = static_cast<BYTE*>(HeapAlloc(g_hHeap, 0, static_cast<SIZE_T>(pRecord->ullDataSize)));
  if (!w.pData) {
    QD_ASSERT(FALSE);
    QD_TRACE("HOTDeviceWrite - Couldn't allocate HOT payload\n");
    return QD_LOW_RESOURCES;
  }
  tHotInternalHeader* pHeader = HotHeaderOf(pData);
  w.stDataSize = pRecord->ullDataSize;
  w.ulFlags = pRecord->ulFlags;
  w.pDevice = pDevice;
  w.ClientPos = pHeader->ClientPos;
  w.ullSerialNumber = ~0ull;
  if (w.ulFlags & HOT_BLOCK_UNTIL_COMPLETE) {
    w.pIHD = static_cast<tHotInternalHeader*>(HeapAlloc(g_hHeap, 0, sizeof(tHotInternalHeader)));
    QD_ASSERT(w.pIHD != nullptr);
    if (w.pIHD) {
      *w.pIHD = *pHeader;
      w.ullSerialNumber = pHeader->ullSerialNumber;
    }
  }
  QD_TRACE_MASK(HOT_TRACE_FLOW, "%s - FIFOElement.ullSerialNumber: %I64d %s line: %d\n", "HOTDeviceWrite",
                static_cast<long long>(w.ullSerialNumber), __FILE__, __LINE__);
  BYTE* pSource = static_cast<BYTE*>(pData) + HOT_DATA_OFFSET;
  pRecord->Data = reinterpret_cast<ULONG_PTR>(pSource);
  memcpy(w.pData, pSource, static_cast<size_t>(w.stDataSize));
  const LONG lCount = FifoAdd(pHOT, &pHOT->Fifo, &w, pHOT->hFifoMutex);
  if (lCount < 0) {
    HeapFree(g_hHeap, 0, w.pData);
    if (w.pIHD) HeapFree(g_hHeap, 0, w.pIHD);
    QD_TRACE("HOTDeviceWrite - Exit: Failure QD_LOW_RESOURCES (queue full)\n");
    return QD_LOW_RESOURCES;
  }
  if (lCount == 1) {
    const BOOL bSet = SetEvent(pHOT->hWriteEvent);
    QD_ASSERT(bSet);
  }
  return QD_SUCCESS;
}

DWORD WINAPI HOTDeviceWriteThread(LPVOID pParameter) {
  auto* pDevice = static_cast<tDevice*>(pParameter);
  QD_TRACE_MASK(HOT_TRACE_FLOW, "%s - Device %IX ('%s') Entry. %s line: %d\n", "HOTDeviceWriteThread",
                static_cast<size_t>(pDevice->DUID), DbgDeviceName(pDevice), __FILE__, __LINE__);
  tHOTData* pHOT = HotOf(pDevice);
  if (!pHOT) {
    QD_ASSERT(FALSE);
    QD_TRACE("HOTDeviceWriteThread - HOT data not allocated.\n");
    return 0;
  }
  if (!pHOT->pHotCol) {
    QD_ASSERT(FALSE);
    QD_TRACE("HOTDeviceWriteThread - Missing XRP collection.\n");
    return 0;
  }
  const ULONG L = pHOT->pHotCol->ulOutputLength;
  pHOT->pucFrameStore = static_cast<BYTE*>(HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, 256 * static_cast<SIZE_T>(L)));
  if (!pHOT->pucFrameStore) {
    QD_ASSERT(FALSE);
    QD_TRACE("HOTDeviceWriteThread - Low ressources. pFrame[%d].\n", static_cast<int>(L));
    return 0;
  }
  for (ULONG c = 0; c < 256; ++c) pHOT->pucLast256PacketPointers[c] = pHOT->pucFrameStore + c * L;
  auto* s = static_cast<tHOTSender*>(HeapAlloc(g_hHeap, HEAP_ZERO_MEMORY, sizeof(tHOTSender)));
  if (s) s->Overlapped.hEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!s || !s->Overlapped.hEvent) {
    QD_TRACE("HOTDeviceWriteThread - Could not Create overlapped.hEvent\n");
    if (s) HeapFree(g_hHeap, 0, s);
    HeapFree(g_hHeap, 0, pHOT->pucFrameStore);
    pHOT->pucFrameStore = nullptr;
    return 0;
  }
  s->pDevice = pDevice;
  s->pHOT = pHOT;
  const HANDLE waits[enHOTWaitCount] = {pHOT->hWriteAcknowledgeEvent, pHOT->hWriteRetryEvent, pHOT->hWriteOverRunEvent,
                                        pHOT->hWriteInvalidDataEvent, pHOT->hWriteNotReadyEvent, pHOT->hStopThreadEvent,
                                        pHOT->hResetEvent,            pHOT->hWriteEvent};
  memcpy(s->Waits, waits, sizeof waits);
  pHOT->bReset = TRUE;
  while (pHOT->bReset) {
    pHOT->bRun = TRUE;
    bool bResetRefused = false;
    if (pHOT->bCounterMode) {
      LONG lStatus = HOTSendContinue;
      vHOTResetOutputTransferCounter(pHOT, pDevice, &lStatus, 0);
      const bool bRefused = lStatus == HOTSendBailOut && pHOT->bReset;
      bResetRefused = AfterRoundReset(pHOT, 0) && bRefused;
    }
    IdleLoop(s);
    QD_TRACE_MASK(HOT_TRACE_FLOW, "%s - Exited HOTWriteThread Main Loop %s line: %d \n", "HOTDeviceWriteThread", __FILE__,
                  __LINE__);
    // A stop ends every queued write. A reset ends those that were queued
    // when it came; a client's write made since, for a device that is
    // still there, waits for the next round, which is woken for it.
    EndQueuedWrites(s, pHOT->bReset ? pHOT->lQueuedAtRoundEnd : kAllQueued);
    if (pHOT->bReset && FifoLength(pHOT, &pHOT->Fifo, pHOT->hFifoMutex) > 0) SetEvent(pHOT->hWriteEvent);
    // A counter reset that cannot be written (a model without the register,
    // a device stack that fails the write) would otherwise be tried again
    // at once, for ever: pause before the next round, waking at once for a
    // stop or reset. A write queued meanwhile goes out after the next
    // successful reset, or ends as above after the next refused one.
    if (bResetRefused && pHOT->bReset) AfterRoundReset(pHOT, static_cast<DWORD>(XppInfo(pDevice)->lHotAckTimeOut));
  }
  // What came while a reset's round paused before the stop.
  if (FifoLength(pHOT, &pHOT->Fifo, pHOT->hFifoMutex) > 0) EndQueuedWrites(s, kAllQueued);
  QD_TRACE_MASK(HOT_TRACE_FLOW, "%s - Exited HOTWriteThread Reset Loop %s line: %d\n", "HOTDeviceWriteThread", __FILE__,
                __LINE__);
  CloseHandle(s->Overlapped.hEvent);
  HeapFree(g_hHeap, 0, s);
  HeapFree(g_hHeap, 0, pHOT->pucFrameStore);
  pHOT->pucFrameStore = nullptr;
  for (BYTE*& p : pHOT->pucLast256PacketPointers) p = nullptr;
  QD_TRACE_MASK(HOT_TRACE_FLOW, "%s - Exit. %s line: %d\n", "HOTDeviceWriteThread", __FILE__, __LINE__);
  return 0;
}
