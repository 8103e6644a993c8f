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

struct tHWEvent;
struct tColInfo;

constexpr ULONG XPP_REPORT_SIZE     = 128;
constexpr ULONG XPP_MAX_COLLECTIONS = 6;
constexpr ULONG XPP_REGISTER_COUNT  = 256;
constexpr ULONG XPP_DEVINFO_SIZE    = 3936;  // what DeviceCreate is asked for
constexpr ULONG XPP_COLINFO_SIZE    = 496;   // what the enumeration allocates
constexpr ULONG XPP_FIFO_ELEMENTS   = 64;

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

// Horizontal-scroll modifier of a mouse.
struct tScrollModifier {
  ULONG SpeedFactor;  // 8.8 factors: bits 0-15 positive counts, bits 16-31 the others
  ULONG bAccelerate;
  ULONG LowSpeed;
  ULONG HighSpeed;
  ULONG MaxFactor;
  LONG Remainder;
  ULONG LastTime;
};
static_assert(sizeof(tScrollModifier) == 28);

// The device-kind part of the block: one storage shared by the kinds.
struct tXppMouse {
  tHWEvent* pButtonEvent;
  tHWEvent* pExtraButtons;
  tHWEvent* pGesture;
  UCHAR ucSlot63;  // sensor resolution
  UCHAR ucSlot65;  // sensor toggle
  UCHAR ucSlot64;
  UCHAR ucSlot55;
  USHORT LastControlIds[4];
  tScrollModifier HScroll;
  DWORD dwExtraButtons;
};
// A keyboard's link key, kept in the main process's own heap and never in
// the shared device record: the length counts the terminating zero.
struct tXppLinkKey {
  ULONG ulKeyLength;
  BYTE sKey[65];
};
constexpr ULONG XPP_KBD_KEY_SLOTS = 8;
struct tXppKeyboard {
  tHWEvent* pKeyEvent;
  USHORT LastControlIds[4];
  UCHAR ucTouchpadRegister;
  DWORD dwKeysDown[XPP_KBD_KEY_SLOTS];  // consumer keys held; 0 a free slot
  DWORD dwPowerKeyDown;
  tXppLinkKey* pLinkKey;  // null until the keyboard sent its key
};
struct tXppDisplay {
  UCHAR ucSlot40;  // EEPROM status
  UCHAR ucTextBase;     // first text-line register
  UCHAR ucMonthBase;    // first month-name register
  UCHAR ucMessageBase;  // first message register
  tHWEvent* pCalculatorResult;
  tHWEvent* pClearScreen;
  tHWEvent* pMenuItem;
  HANDLE hClearKeyEvent;
  ULONG ulCurrentPage;
};
struct tXppReceiver {
  DWORD dwProtocol;
  ULONG ulRcvMode;
  LONG lExpectedDevicesCount;
  HANDLE hScanCompleteEvent;  // manual reset
  ULONG ulGhostCount;
  UCHAR ucGhostIndex[16];
  HANDLE hMutexGhostChildRemoval;
  ULONG ulRadioCount;
  ULONG ulRadioIndex;
  HANDLE hReceiverMutex;
  UCHAR ucRadioLockBase;  // first per-radio register
};
struct tXppAudio {
  DWORD dwLastExternalDevices;
};
union tXppKind {
  tXppMouse mse;
  tXppKeyboard kbd;
  tXppDisplay dsp;
  tXppReceiver rcv;
  tXppAudio aud;
  BYTE Storage[88];
};
static_assert(sizeof(tXppMouse) <= 88 && sizeof(tXppKeyboard) <= 88 && sizeof(tXppDisplay) <= 88 &&
              sizeof(tXppReceiver) <= 88);
static_assert(sizeof(tXppKind) == 88);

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
