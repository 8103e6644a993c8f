// The report-protocol module's own records: the collection record of an open
// HID collection, the element of the spontaneous-report queue, the per-device
// block XPPDEVINFO (entry UMD_XRPP of the device's pUMDinfo, allocated
// zero-filled by the main process with XPP_DEVINFO_SIZE bytes) and the
// module record g_pXPPMain. The main process sizes the block and the
// enumeration sizes the collection record, so both are pinned.
#pragma once

#include <windows.h>
#include <cfgmgr32.h>

#include "QdDevice.h"
#include "QdTypes.h"
#include "ShareFifo.h"
#include "WndWorkItem.h"
#include "XppKinds.h"

struct tHWEvent;
struct tColInfo;

constexpr ULONG XPP_REPORT_SIZE     = 128;
constexpr ULONG XPP_MAX_COLLECTIONS = 6;
constexpr ULONG XPP_REGISTER_COUNT  = 256;
constexpr ULONG XPP_DEVINFO_SIZE    = 3936;  // what DeviceCreate is asked for
constexpr ULONG XPP_COLINFO_SIZE    = 496;   // what the enumeration allocates
// The spontaneous queue keeps one slot free. It holds what a wheel spun at
// 1,000 reports a second sends while the dispatch waits its longest for a
// slow client (one second): a queue thread held up that long loses nothing.
constexpr ULONG XPP_FIFO_ELEMENTS   = 1024;

// Collection slots.
constexpr ULONG XPP_COL_SHORT = 0;  // output reports of 7 bytes
constexpr ULONG XPP_COL_LONG  = 1;  // 20 bytes
constexpr ULONG XPP_COL_MEGA  = 2;  // declared length

// dwFlags.
constexpr DWORD XPP_FLAG_CHILD   = 0x1;  // reads and writes through its parent's collections
constexpr DWORD XPP_FLAG_VIRTUAL = 0x2;  // the parent owns the register mutex

// lState.
constexpr LONG XPP_STATE_CONNECTED    = 1;
constexpr LONG XPP_STATE_DISCONNECTED = 2;
constexpr LONG XPP_STATE_POWERED_DOWN = 3;

// ulDeviceMode.
constexpr ULONG XPP_MODE_HCI           = 1;
constexpr ULONG XPP_MODE_EMBEDDED      = 2;
constexpr ULONG XPP_MODE_FULL_EMBEDDED = 3;

// Report bytes.
constexpr BYTE XPP_INDEX_SELF   = 0xFF;  // the device itself, a receiver or a 2.0 device
constexpr BYTE XPP_SUBID_ERROR  = 0x8F;  // protocol 1.0 error answer
constexpr BYTE XPP20_SUBID_ERROR = 0xFF; // protocol 2.0 error answer
constexpr BYTE XPP_SUBID_LINK_KEY = 0x47; // a keyboard's link key: a secret

typedef BYTE XrppReport[XPP_REPORT_SIZE];

// The device kind's event processor, run on the queue thread with the
// device's remove lock held: the report, the element's 32-bit value (the
// report's length) and its 64-bit value (the collection record, null for a
// report the module made itself).
typedef ULONG (*PFN_XPP_PROCESS_EVENT)(tDevice* pDevice, BYTE* pReport, ULONG ulParam, tColInfo* pColInfo);

// One open HID collection of the report protocol.
struct tColInfo {
  CHAR sPath[MAX_PATH];       // device-interface path
  HANDLE hHandle;             // null when not open
  DEVINST diDeviceNode;
  HDEVNOTIFY hHandleNotification;
  OVERLAPPED ReadOverlapped;  // the outstanding read, with its own event
  XrppReport ReadReport;
  DWORD dwReadSize;
  DWORD dwLastError;          // 0 idle after success, 997 pending, else the read's error
  UCHAR ucReportId;
  ULONG ulOutputLength;
  ULONG ulInputLength;        // reads ask for this many bytes, at most 128
  tDevice* pDevice;           // the owner
  void* pPPData;              // HID preparsed data
  ULONG ulUsagePage;
  ULONG ulUsage;
};
static_assert(offsetof(tColInfo, hHandle) == 264);
static_assert(offsetof(tColInfo, diDeviceNode) == 272);
static_assert(offsetof(tColInfo, hHandleNotification) == 280);
static_assert(offsetof(tColInfo, ReadOverlapped) == 288);
static_assert(offsetof(tColInfo, ReadReport) == 320);
static_assert(offsetof(tColInfo, dwReadSize) == 448);
static_assert(offsetof(tColInfo, dwLastError) == 452);
static_assert(offsetof(tColInfo, ucReportId) == 456);
static_assert(offsetof(tColInfo, ulOutputLength) == 460);
static_assert(offsetof(tColInfo, ulInputLength) == 464);
static_assert(offsetof(tColInfo, pDevice) == 472);
static_assert(offsetof(tColInfo, pPPData) == 480);
static_assert(offsetof(tColInfo, ulUsagePage) == 488);
static_assert(offsetof(tColInfo, ulUsage) == 492);
static_assert(sizeof(tColInfo) == XPP_COLINFO_SIZE);

// An element of the spontaneous-report queue, copied by value.
struct tSpontaneousEntry {
  QD_DUID DUID;          // the device the report is queued for
  XrppReport Report;
  ULONG ulParam;         // the report's length
  ULONGLONG pColInfo;    // the collection record it was read on, 0 when none
};
static_assert(offsetof(tSpontaneousEntry, Report) == 8);
static_assert(offsetof(tSpontaneousEntry, ulParam) == 136);
static_assert(offsetof(tSpontaneousEntry, pColInfo) == 144);
static_assert(sizeof(tSpontaneousEntry) == 152);



struct XPPDEVINFO {
  ULONG ulProductID;
  ULONG ulVendorID;
  ULONG ulVersion;
  CHAR sFeatureCachePath[MAX_PATH];
  LONG XppVersion;  // 1 registers, 2 features
  DWORD dwFlags;
  UCHAR* pucDeviceIndex;
  UCHAR ucIndexStorage;
  ULONG ulDeviceMode;
  LONG lTraficInfo;
  LONG lPendingReconfigure;
  LONG lState;
  HANDLE hDisconnectEvent;  // manual reset, set while disconnected
  LONG lCmdMinInteval;
  LONG lWriteIndex;
  PFN_XPP_PROCESS_EVENT ProcessEvent;
  HANDLE hRegisterMutex;
  HANDLE hCommandMutex;
  BOOL bContentionDetectionEnable;
  ULONGLONG CommandTime;
  ULONGLONG ResponseTime;
  HANDLE hWriteEvent;
  HANDLE hReadThread;
  HANDLE hReadThreadStopEvent;
  HANDLE hResponseEvent;
  HANDLE hStopDeviceEvent;  // manual reset
  QD_DUID Requester;        // -1 when no request waits on this device's handles
  BYTE* pCommand;           // the request waiting, else the idle pattern
  ULONG ulCommandCompareSize;
  XrppReport Response;
  DWORD dwResponseSize;
  ULONG Report;   // shadow of register 0x00
  ULONG Feature;  // shadow of register 0x01
  tHWEvent* pReadComplete;
  tHWEvent* pHorizontalScrollEvent;
  tHWEvent* pVerticalScrollEvent;
  tHWEvent* pStatusEvent;
  tHWEvent* pHOTProgressEvent;
  tHWEvent* pExternalAudioEvent;
  BYTE RegisterSlots[16];  // XPP_NAMED_REGISTERS order; 0 when the model lacks one
  LONG lCmdWriteTimeOut;
  LONG lCmdRSPTimeOut;
  LONG lHotAckTimeOut;
  LONG lCmdMaxRetries;
  LONG lBusyMaxRetries;
  LONG lBusyDelay;
  LONG lPowerOffTimeout;
  tXppKind kind;
  void* pReg[XPP_REGISTER_COUNT];
  ULONG ulFeatureCount;
  ULONG FeatureIdByIndex[256];
  LONG ucFnInversionState;
  LONG ucHiResScrollingState;
  ULONG LastMileageReport;
  ULONG ucRadioIndex;
  tColInfo* pCol[XPP_MAX_COLLECTIONS];
  void* pHOT;
  DEVINST diDeviceTree[4];
  UCHAR ucEnsureResolution;
  BOOL bPowerDownTimerStarted;
};
static_assert(offsetof(XPPDEVINFO, sFeatureCachePath) == 12);
static_assert(offsetof(XPPDEVINFO, XppVersion) == 272);
static_assert(offsetof(XPPDEVINFO, pucDeviceIndex) == 280);
static_assert(offsetof(XPPDEVINFO, ulDeviceMode) == 292);
static_assert(offsetof(XPPDEVINFO, lState) == 304);
static_assert(offsetof(XPPDEVINFO, hDisconnectEvent) == 312);
static_assert(offsetof(XPPDEVINFO, ProcessEvent) == 328);
static_assert(offsetof(XPPDEVINFO, CommandTime) == 360);
static_assert(offsetof(XPPDEVINFO, hStopDeviceEvent) == 408);
static_assert(offsetof(XPPDEVINFO, Requester) == 416);
static_assert(offsetof(XPPDEVINFO, Response) == 436);
static_assert(offsetof(XPPDEVINFO, dwResponseSize) == 564);
static_assert(offsetof(XPPDEVINFO, pReadComplete) == 576);
static_assert(offsetof(XPPDEVINFO, RegisterSlots) == 624);
static_assert(offsetof(XPPDEVINFO, lCmdWriteTimeOut) == 640);
static_assert(offsetof(XPPDEVINFO, lPowerOffTimeout) == 664);
static_assert(offsetof(XPPDEVINFO, kind) == 672);
static_assert(offsetof(XPPDEVINFO, pReg) == 760);
static_assert(offsetof(XPPDEVINFO, ulFeatureCount) == 2808);
static_assert(offsetof(XPPDEVINFO, pCol) == 3856);
static_assert(offsetof(XPPDEVINFO, pHOT) == 3904);
static_assert(offsetof(XPPDEVINFO, diDeviceTree) == 3912);
static_assert(offsetof(XPPDEVINFO, bPowerDownTimerStarted) == 3932);
static_assert(sizeof(XPPDEVINFO) == XPP_DEVINFO_SIZE);

inline XPPDEVINFO* XppInfo(const tDevice* pDevice) {
  return static_cast<XPPDEVINFO*>(pDevice->pUMDinfo[UMD_XRPP]);
}

// Whether this module has started the device. A record that another module
// joined (a legacy slave) can be started, and shown, by that module first.
inline bool XppStarted(const tDevice* pDevice) { return (pDevice->UMDstarted & (1u << UMD_XRPP)) != 0; }

// The module record.
struct tXppMain {
  // Starts like a storage block (size, then a position counter in the
  // padding): the work-item list's and the queue's positions refer to it.
  ULONG ulSize;
  LONG lPositionCounter;
  HWND hWnd;                // "ZEPHXPP_MainWindow"
  ULONG lBTConnectMsg;      // 0 while no Bluetooth registration was made
  GUID HidClassGuid;
  HDEVNOTIFY hDeviceChangeNotification;
  WndWorkItemListWithStorage WorkItems;
  QD_DUID HciReceiver;      // -1 when none
  HANDLE hFifoThread;
  HANDLE hStopFifoThreadEvent;  // auto reset
  HANDLE hFifoMutex;
  HANDLE hFifoEvent;            // auto reset, set when the queue goes from empty to one
  LONGLONG PerformanceFrequency;  // 0 when it cannot be read
  tFifo Fifo;
  BYTE FifoStorage[XPP_FIFO_ELEMENTS * sizeof(tSpontaneousEntry)];
};
static_assert(offsetof(tXppMain, lPositionCounter) == offsetof(shareHeader, lCounter));
static_assert(offsetof(tXppMain, WorkItems) == 48);
static_assert(sizeof(tXppMain) < (1u << 20));

extern tXppMain* g_pXPPMain;
