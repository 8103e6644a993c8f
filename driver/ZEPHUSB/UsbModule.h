// The USB filter module: its per-device block, the filter's request
// records, the library-wide state and the operations its units share.
#pragma once

#include <windows.h>

#include "DevMgrApi.h"
#include "QdTypes.h"
#include "UmdFrame.h"
#include "UmdMgr.h"

struct tDevice;
struct tHWEvent;
struct tLinkKeyStore;
struct tMainShare;
struct tMainData;

struct USBDEVINFO {
  UmdDevInfo umd;
  tHWEvent* pStatusHWEvent;  // the registered status event, or null
  // The last reported state; 0 until first set.
  UCHAR ucBatteryLevel;
  UCHAR ucChannel;
  UCHAR ucRcvLockState;
  UCHAR ucDeviceUnlock;
  UCHAR ucSecureRequest;
  UCHAR ucFLock;
  UCHAR ucUndefinedKeypress;
  // Settings recorded for the resume.
  ULONG bKeenscrollSet;
  ULONG ulKeenscroll;
  ULONG bFLockSet;
  ULONG ulFLock;
  ULONG bKeyDelivered;
  ULONG bResolutionSet;
  ULONG ulResolution;
  QD_HANDLE hFLockKeyEvent;  // the corded keyboard's F-Lock key registration; QD_INVALID_HANDLE_VALUE none
  ULONG ulRetryCount;
  tLinkKeyStore* pLinkKey;  // a keyboard's link key, until fetched
  // Serialises a receiver's scan and its reader: both create the child and
  // write the stored state of the receiver and its children (a child uses
  // its receiver's). Zero is the free state.
  SRWLOCK ReceiverLock;
};

// Filter-driver requests of this module beside the manager's.
constexpr DWORD IOCTL_RAWPDO_EXECUTE = 0x220400;

#pragma pack(push, 1)
struct USB_VENDOR_REQUEST {
  ULONG ulCommandType;  // ID_COMMAND_VENDOR
  UCHAR bmRequestType;
  UCHAR bRequest;
  USHORT wValue;
  USHORT wIndex;
  USHORT wLength;
};
#pragma pack(pop)
static_assert(sizeof(USB_VENDOR_REQUEST) == 12);
constexpr ULONG ID_COMMAND_VENDOR = 0;

struct USB_NOTIFICATION {
  ULONG ulId;
  BYTE Data[52];
};
static_assert(sizeof(USB_NOTIFICATION) == 56);

// Notification ids.
constexpr ULONG ID_EVENT_MONITOR_BIT = 0x2000;
constexpr ULONG ID_EVENT_MONITOR_BIT_2 = 0x2001;
constexpr ULONG ID_EVENT_UNDEFINED_KEYPRESS = 0x2003;
constexpr ULONG ID_EVENT_READ_ERROR = 0x2005;

// Status ids of the status events (state in bits 16 to 31).
constexpr ULONG USB_STATUS_BATTERY = 0x0001;
constexpr ULONG USB_STATUS_CHANNEL = 0x0002;
constexpr ULONG USB_STATUS_UNDEFINED_KEY = 0x0004;
constexpr ULONG USB_STATUS_FLOCK = 0x0201;
constexpr ULONG USB_STATUS_SECURE_REQUEST = 0x0202;
constexpr ULONG USB_STATUS_SECURED = 0x0203;
constexpr ULONG USB_STATUS_LINK_KEY = 0x0204;
constexpr ULONG USB_STATUS_RECEIVER_LOCK = 0x0301;
constexpr ULONG USB_STATUS_DEVICE_UNLOCK = 0x0302;

// Remove-lock owners of this module.
constexpr ULONG LOCK_USBProcessEventMain = 62;
constexpr ULONG LOCK_USBProcessEventRecursive = 63;
constexpr ULONG LOCK_USBFLockKeyCallback = 64;
constexpr ULONG LOCK_USBResumeRetry = 65;
constexpr ULONG LOCK_USBRemoveFromDUID = 66;
constexpr ULONG LOCK_USBChildDevice = 67;

extern DevMgrApi* g_pDevMgrApi;
extern tMainShare* g_pMainShare;
extern tMainData* g_pMain;
extern UmdModuleFrame g_UsbFrame;

USBDEVINFO* UsbInfo(tDevice* pDevice);
const ULONG* UsbFunctionList();
const ULONG* UsbEventList();

// Requests (ZephUsb.cpp).
QD_STATUS UsbSendRawPdoExecuteIoctl(tDevice* pDevice, const USB_VENDOR_REQUEST* pRequest, void* pOut, ULONG ulOutSize);
QD_STATUS UsbSendRawPdoRegisterIoctl(tDevice* pDevice, const USB_NOTIFICATION* pRecord);
QD_STATUS UsbGetPendingStatusReport(tDevice* pDevice, ULONG id);

// Status reports (Usb.cpp).
void UsbUmdCallbackProcessEvent(tDevice* pDevice, const BYTE* pPacket, ULONG ulLength);
void UsbReceiverScan(tDevice* pReceiver);
ULONG UsbFLockKeyCallback(ULONGLONG ullContext, struct QD_EVENT_DATA* pEventData);
ULONG UsbStatusParam(ULONG id, ULONG state);

// Device functions and the resume (UsbFunctions.cpp).
QD_STATUS UsbDispatchFunction(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturned);
QD_STATUS UsbSetStatusReporting(tDevice* pDevice, ULONG on);
void UsbResume(UmdModuleFrame* pFrame);
// Test hook: the pause before a resume retry (1000 ms), from the
// environment variable ZEPH_USB_RETRY_PAUSE_MS when it is set.
DWORD UsbRetryPause();
