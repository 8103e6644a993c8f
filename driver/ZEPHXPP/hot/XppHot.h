// The framed transfer of the report-protocol module: the per-device state,
// the pending write and what the sending and receiving units share.
#pragma once

#include "HotWriteBlock.h"
#include "ShareFifo.h"
#include "XppTypes.h"

constexpr ULONG QD_CAP_HOT = 20;  // the framed-transfer capability word
constexpr ULONG HOT_CAP_UNREADABLE = 0xFFFFFFFF;
constexpr ULONG HOT_FIFO_ELEMENTS = 64;  // one slot stays empty: 63 wait
constexpr ULONG HOT_MAX_FRAMES = 65535;
constexpr BYTE HOT_SUBID_DATA = 0x90;
constexpr BYTE HOT_SUBID_CONTROL = 0x50;
constexpr BYTE HOT_FLAG_CONTINUATION = 0x01;
constexpr BYTE HOT_FLAG_ACK = 0x02;
constexpr BYTE HOT_FLAG_RETRY = 0x04;
constexpr UCHAR HOT_RESET_REGISTER = 0xA1;

// Remove-lock holders.
constexpr ULONG LOCK_HOTWriteHandling = 0x61;
constexpr ULONG LOCK_HOTCounterReset = 0x62;
constexpr ULONG LOCK_HOTControlPacket = 0x63;

// Trace levels.
constexpr ULONG HOT_TRACE_FLOW = 0x40000;
constexpr ULONG HOT_TRACE_ODD = 0x80000;
constexpr ULONG HOT_TRACE_PROGRESS = 0x100000;
constexpr ULONG HOT_TRACE_ENTRY = 0x140000;
constexpr ULONG HOT_TRACE_HEADER = 0x200000;

// Control codes, host to device.
constexpr BYTE HOTControlAcknowledge = 1;
constexpr BYTE HOTControlRetry = 2;
constexpr BYTE HOTControlTransportParametersAcknowledge = 5;

// Notification codes, device to host.
enum : BYTE {
  enHOTNotifAcknowledge = 1,
  enHOTNotifRetry = 2,
  enHOTNotifOverRun = 3,
  enHOTNotifTransportParameters = 4,
  enHOTNotifTransportParametersAcknowledge = 5,
  enHOTNotifBeyondThreshold = 6,
  enHOTNotifBelowThreshold = 7,
  enHOTNotifInvalidData = 8,
  enHOTNotifNotReady = 9,
};

// ulWriteStatus.
constexpr ULONG HOTWriteAckPending = 0x1;
constexpr ULONG HOTWriteComplete = 0x2;
constexpr ULONG HOTWriteRetryState = 0x4;
constexpr ULONG HOTWriteResendFrame = 0x8;
// ulHOTState.
constexpr ULONG HOTStateBeginTransferWithRetry = 0x1;

// QD_EVENT_HOT_STATUS parameters.
constexpr ULONG HOT_STATUS_BEGIN = 1;
constexpr ULONG HOT_STATUS_DONE = 2;
constexpr ULONG HOT_STATUS_FAILED = 3;
constexpr ULONG HOT_STATUS_ABANDONED = 0x10003;
constexpr ULONG HOT_STATUS_NOT_READY = 0x20003;
// QD_EVENT_READ_COMPLETE parameters.
constexpr ULONG HOT_READ_SENT = 0x20000000;
constexpr ULONG HOT_READ_CHUNK = 4;

// Send status.
constexpr LONG HOTSendContinue = 1;
constexpr LONG HOTSendDone = 0;
constexpr LONG HOTSendBailOut = -4;

struct tHOTWriteData {
  BYTE* pData;
  ULONGLONG stDataSize;
  USHORT usFrameIndex;
  USHORT usNumFrames;
  ULONG ulFlags;
  DWORD dwWritten;
  ULONG ulLastError;
  BOOL bLastWriteFileStatus;
  ULONG ulWriteStatus;
  ULONGLONG ClientPos;
  tHotInternalHeader* pIHD;
  ULONGLONG ullSerialNumber;
  tDevice* pDevice;
  BOOL bSignalled;
  // Resends of the current frame after acknowledge time-outs.
  LONG lResends;
};

struct tHOTData {
  // Starts like a storage block: the queue's position refers to it.
  ULONG ulSize;
  LONG lPositionCounter;
  tFifo Fifo;
  BYTE FifoStorage[HOT_FIFO_ELEMENTS * sizeof(tHOTWriteData)];
  HANDLE hFifoMutex;
  UCHAR ucFirstDownstreamPacketTXcounter;
  UCHAR ucLastDownstreamPacketTXcounter;
  UCHAR ucDownstreamRetryTXCounter;
  UCHAR ucDownStreamRetryBuffer;
  UCHAR ucDownStreamTransferCounter;
  UCHAR ucAckPacketNumber;
  tColInfo* pSynchCol;
  tColInfo* pHotCol;
  HANDLE hThread;
  DWORD dwThreadId;
  HANDLE hStopThreadEvent;
  BOOL bRun;
  HANDLE hResetEvent;
  BOOL bReset;
  HANDLE hWriteEvent;
  HANDLE hWriteAcknowledgeEvent;
  HANDLE hWriteRetryEvent;
  HANDLE hWriteOverRunEvent;
  HANDLE hWriteBelowThresholdEvent;
  HANDLE hWriteTransportParametersAcknowledge;
  HANDLE hWriteInvalidDataEvent;
  HANDLE hWriteNotReadyEvent;
  ULONGLONG stInputBufferSize;
  BYTE* pucInputBuffer;
  UCHAR ucFirstUpstreamTXCounter;
  UCHAR ucLastUpstreamTXCounter;
  UCHAR ucNextUpstreamTXCounter;
  UCHAR ucMaxThresholdLevel;
  UCHAR ucResetParameter;
  ULONG ulHotDownStreamDelay;
  ULONG ulAckEveryNPackets;
  volatile UCHAR ucCurrentDownStreamThresholdLevel;
  BOOL bCounterMode;
  BOOL bExpectingRetry;
  BYTE* pucFrameStore;
  BYTE* pucLast256PacketPointers[256];
  ULONG ulHOTState;
  ULONG ulLastProgress;
  // The writes queued when the running round was told to end: a reset
  // ends them, a write queued after that goes out in the next round.
  LONG lQueuedAtRoundEnd;
};

inline tHOTData* HotOf(const tDevice* pDevice) {
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  return pInfo ? static_cast<tHOTData*>(pInfo->pHOT) : nullptr;
}
inline UCHAR HotIndexOf(const tDevice* pDevice) {
  XPPDEVINFO* pInfo = XppInfo(pDevice);
  return pInfo && pInfo->pucDeviceIndex ? *pInfo->pucDeviceIndex : 0;
}

// One report written with an overlapped structure, waited for at most the
// time given; a write still pending then is cancelled and waited out.
enum HOT_IO { HOT_IO_DONE, HOT_IO_COMPLETED, HOT_IO_FAILED, HOT_IO_TIMED_OUT, HOT_IO_CANCEL_FAILED, HOT_IO_WAIT_FAILED };
HOT_IO HotWriteReport(tColInfo* pCol, const BYTE* pReport, OVERLAPPED* pOverlapped, DWORD dwTimeoutMs,
                      DWORD* pdwWritten, DWORD* pdwError);

DWORD WINAPI HOTDeviceWriteThread(LPVOID pParameter);
BOOL bHOTSendTransferControlPacket(tHOTData* pHOT, tDevice* pDevice, BYTE ucControlCode, BYTE ucP0, BYTE ucP1,
                                   BYTE ucP2);
void OptionallySignalTheClient(tHOTWriteData* pWriteData, ULONG ulStatus);
void vHOTReleaseWriteData(tHOTWriteData* pWriteData);

// The framed transfer (XppHot.cpp, XppHotSend.cpp, XppHotReceive.cpp): the
// function QD_HOT_WRITE queues a block for the device's write thread.
QD_STATUS HOTDeviceWrite(tDevice* pDevice, void* pData, ULONG* pReturnedSize);
BOOL bProcessHOTNotification(tDevice* pDevice, tColInfo* pColInfo);
BOOL bProcessHOTInput(tDevice* pDevice, tColInfo* pColInfo);
void vHOTCleanUp(tDevice* pDevice);
void HOTDeviceInit(tDevice* pDevice);
// Abandons the transfer in progress; TRUE also for a device without HOT.
BOOL HOTDeviceReset(tDevice* pDevice);
