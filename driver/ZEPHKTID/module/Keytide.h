// The keyboard module: its module state, the per-device block that the PS/2
// and the USB halves share, the library-wide globals and the services the
// units call of each other.
#pragma once

#include <windows.h>
#include <setupapi.h>

#include "DevMgrApi.h"
#include "QdTypes.h"

struct tDevice;
struct tHWEvent;
struct tMainShare;
struct tGlobalData;
struct tMainData;
struct tLinkKeyStore;

constexpr ULONG KEYTIDE_MAX_KEYS = 16;
constexpr ULONG KEYTIDE_STATUS_REPORT_SIZE = 20;
constexpr ULONG KEYTIDE_DEVICE_TREE_SIZE = 4;
constexpr DWORD KEYTIDE_IOCTL_TIMEOUT_MS = 1000;
constexpr DWORD KEYTIDE_THREAD_STOP_MS = 5000;
constexpr UINT KEYTIDE_WM_DEBUG_REENUMERATE = WM_APP + 10;

// Remove-lock owners of the module's own (the shared ones are in QdLockIds.h).
constexpr ULONG LOCK_KeytidePS2Refresh = 38;
constexpr ULONG LOCK_KeytideUsbRefresh = 39;
constexpr ULONG LOCK_KeytideWindowProc = 40;
constexpr ULONG LOCK_KeytidePS2Replaced = 41;
constexpr ULONG LOCK_KeytideCryptoKey = 88;
constexpr ULONG LOCK_KeytideChannelQuery = 89;
constexpr ULONG LOCK_KeytideSecuredQuery = 93;
constexpr ULONG LOCK_KeytideBatteryQuery = 94;
constexpr ULONG LOCK_HIDKbdReceiverNotificationThread = 84;
constexpr ULONG LOCK_HIDKbdReceiverDispatch = 85;

struct KeytideModuleState {
  HANDLE hPS2Driver;
  HANDLE hPS2KbdNotifEvent;
  ULONGLONG PS2RegistrationWord;
  HANDLE hPS2KbdNotifThread;
  HANDLE hPS2KbdStopNotifThreadEvent;
  HANDLE hPS2KbdInfoReceived;
  HANDLE hPS2DataReceived;
  HANDLE hPS2CmdMutex;
  ULONG ulE3E4Header;
  ULONG ulE3E4Size;
  ULONG ulE3E4State;
  ULONG ulE3E4Index;
  BYTE E3E4Data[16];
  tDevice* pPS2Device;
  BYTE PreviousKbdInfo[25];
  BOOL bFLockSetByModule;
  HWND hMainWindow;
  GUID HidClassGuid;
  volatile LONG bMissingPPData;
  HDEVNOTIFY hKeyboardDeviceChangeNotification;
  HDEVNOTIFY hReceiverDeviceChangeNotification;
  HDEVNOTIFY hHIDDeviceChangeNotification;
};

struct KeytideDeviceInfo {
  HANDLE hDevice;  // -1 closed; null after a keyboard's thread saw the device go
  CHAR sDevicePath[MAX_PATH];
  CHAR sInterfaceName[MAX_PATH];
  HDEVNOTIFY hHandleChangeNotif;
  ULONG ulId;
  ULONG ulSubId;
  ULONG ulPID;
  ULONG PressedKeys[KEYTIDE_MAX_KEYS];
  ULONG PressedKeyResults[KEYTIDE_MAX_KEYS];
  ULONG ulPressedMap;
  BYTE LastStatusReport[KEYTIDE_STATUS_REPORT_SIZE];
  tHWEvent* pKeyEvent;
  tHWEvent* pRollerEvent;
  tHWEvent* pStatusEvent;
  ULONGLONG hDeviceStatusChangeEvent;  // the module's own receiver-status registration; -1 none
  HANDLE hNotificationThread;          // null none, -1 stopped by a disconnect
  HANDLE hStopThreadEvent;
  BOOL bLinkUp;
  BOOL bLockRequested;
  BOOL bFLockSet;
  PHIDP_PREPARSED_DATA pPreparsedData;
  BYTE ReportId;
  ULONG ulReportLength;
  DEVINST DeviceTree[KEYTIDE_DEVICE_TREE_SIZE];
  tLinkKeyStore* pLinkKey;  // a keyboard's link key until one client took it (LinkKeyStore.h)
};

extern KeytideModuleState* g_pKeytide;
extern DevMgrApi* g_pDevMgrApi;
extern tMainShare* g_pMainShare;
extern tGlobalData* g_pGbl;
extern tMainData* g_pMain;
extern HANDLE g_hHeap;

inline KeytideDeviceInfo* KeytideInfo(tDevice* pDevice);

// Library entry: the trace and the module state (ZephKtid.cpp).
BOOL KeytideProcessAttach();
BOOL KeytideProcessDetach();

// Frame services (ZephKtid.cpp).
QD_STATUS KeytideStartNotificationThread(tDevice* pDevice);
QD_STATUS KeytideStopNotificationThread(tDevice* pDevice);
// 1 when the driver completed the request within 1000 ms; the buffer is
// both input and output.
BOOL KeytideDeviceIoControl(HANDLE hDevice, DWORD dwIoctl, void* pBuffer, DWORD dwSize);
tDevice* KeytideFindPS2Device(ULONG ulId, ULONG ulSubId);
tDevice* KeytideFindChidDevice(QD_POSITION start, const tDevice* pParent);
void KeytideDeviceInit(tDevice* pDevice);
// The module's devices, collected under the device-list mutex; false when
// the mutex could not be taken. Calls pVisit(device, context) for each of
// them in list order; a false answer ends the walk.
BOOL KeytideWalkDevices(BOOL (*pVisit)(tDevice* pDevice, void* pContext), void* pContext);
extern const ULONG g_KeytideFunctionList[];
extern const ULONG g_KeytideEventList[];

// The receiver driver's request record: one buffer in and out.
struct HIDKbdRequest {
  USHORT usLength;
  USHORT usCommand;
  USHORT usDeviceIndex;
  BYTE Data[18];
};
static_assert(sizeof(HIDKbdRequest) == 24);
// The keyboard drivers' requests by function number (device type 0x22,
// buffered, any access); each driver gives them its own meaning.
constexpr DWORD KEYTIDE_IOCTL_901 = 0x222404;
constexpr DWORD KEYTIDE_IOCTL_902 = 0x222408;
constexpr DWORD KEYTIDE_IOCTL_903 = 0x22240C;
constexpr DWORD KEYTIDE_IOCTL_905 = 0x222414;
constexpr DWORD KEYTIDE_IOCTL_906 = 0x222418;
constexpr DWORD KEYTIDE_IOCTL_907 = 0x22241C;
// Sends one request record; 1 when the driver completed it.
BOOL HIDKbdRequestRecord(HANDLE hDevice, DWORD dwIoctl, USHORT usLength, USHORT usCommand, USHORT usIndex,
                         HIDKbdRequest* pRecord);

// Discovery and change handling (Keytide.cpp, HIDKbd.cpp).
LRESULT CALLBACK KeytideWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
void KeytideOnDeviceChange();
struct QD_EVENT_DATA;
ULONG KeytideReceiverStatusChangeCallback(ULONGLONG duid, QD_EVENT_DATA* pEventData);
BOOL HIDKbdProcessUSBDevice(HDEVINFO, PSP_DEVINFO_DATA pDevInfoData, PSP_DEVICE_INTERFACE_DETAIL_DATA_A pDetail,
                            PVOID);
BOOL HIDKbdProcessUSBFilter(HDEVINFO, PSP_DEVINFO_DATA pDevInfoData, PSP_DEVICE_INTERFACE_DETAIL_DATA_A pDetail,
                            PVOID);
BOOL HIDKbdProcessHID(HDEVINFO, PSP_DEVINFO_DATA pDevInfoData, PSP_DEVICE_INTERFACE_DETAIL_DATA_A pDetail, PVOID);
BOOL HIDKbdScanReceiver(tDevice* pReceiver);
tDevice* HIDKbdFindDevice(DEVINST node, ULONG ulLockId);
tDevice* HIDKbdFindSiblingOfType(DEVINST parent, QD_DEVICETYPE type, ULONG ulLockId);
tDevice* HIDKbdFindParent(DEVINST node);
tDevice* HIDKbdFindHandle(HANDLE hHandle);
tDevice* HIDKbdFindDeviceName(const char* sName);

// Queries over the receiver (HIDKbd.cpp); the IO records are 32-bit words.
QD_STATUS HIDKbdGetSecuredState(tDevice* pKeyboard, tDevice* pReceiver, void* pIo);
QD_STATUS HIDKbdGetBatteryStatus(tDevice* pKeyboard, tDevice* pReceiver, void* pIo);
QD_STATUS HIDKbdGetChannel(tDevice* pKeyboard, tDevice* pReceiver, void* pIo);
QD_STATUS HIDKbdSetChannel(tDevice* pKeyboard, tDevice* pReceiver, void* pIo);
// Reads the link key into the keyboard's store; pCopy (LINK_KEY_MAX + 1
// bytes) gets the same bytes for the status event, *pLength their count.
QD_STATUS HIDKbdGetCryptoKey(tDevice* pReceiver, tDevice* pKeyboard, BYTE* pCopy, ULONG* pLength);

// Notifications (HIDKbdNotify.cpp).
DWORD WINAPI HIDKBDKeyboardNotificationThread(LPVOID duid);
DWORD WINAPI HIDKbdReceiverNotificationThread(LPVOID duid);
void HIDKbdDispatchTccfltrEvent(tDevice* pKeyboard, const BYTE* pRecord);
void HIDKbdDispatchTHidUsbEvent(tDevice* pReceiver, const BYTE* pRecord);

// Device functions (KeytideFunctions.cpp).
QD_STATUS KeytideSetFLockState(tDevice* pDevice, void* pIo, ULONG* pReturnedSize);
QD_STATUS KeytideGetKbdFLockState(tDevice* pDevice, void* pIo, ULONG* pReturnedSize);
QD_STATUS KeytideSetReceiverLockState(tDevice* pDevice, void* pIo, ULONG* pReturnedSize);
QD_STATUS KeytideGetSecuredState(tDevice* pDevice, void* pIo, ULONG* pReturnedSize);
QD_STATUS KeytideGetChannel(tDevice* pDevice, void* pIo, ULONG* pReturnedSize);
QD_STATUS KeytideGetBatteryStatus(tDevice* pDevice, void* pIo, ULONG* pReturnedSize);
QD_STATUS KeytideGetTimeStamp(tDevice* pDevice, void* pIo, ULONG* pReturnedSize);
// Sends a translation value (KeyCodes.h) on to the system; 0 sends nothing.
void KeytideForwardToSystem(ULONG ulKeyWord, BOOL bDown);
void KeytideForwardWheelToSystem(LONG lMovement);
// A roller movement: to the keyboard's roller clients, or on to the system.
void KeytideOnRoller(tDevice* pKeyboard, LONG lMovement);
// Work item: reads a keyboard's link key and tells its status clients.
DWORD WINAPI KeytideGetCryptoKeyThread(PVOID duid);

// The PS/2 half (PS2Kbd.cpp).
DWORD WINAPI PS2KbdStartThread(LPVOID);
BOOL PS2KbdStop();
// Sends 7C 00 <command>; with an answer event, waits up to 500 ms for it.
// 1 when every byte went out (and the answer came).
BOOL PS2KbdSendCommand(BYTE command, HANDLE hAnswer);
QD_STATUS PS2KbdGetCryptoKey(tDevice* pKeyboard, BYTE* pCopy, ULONG* pLength);
QD_STATUS PS2KbdSetChannel(tDevice* pKeyboard, ULONG ulChannel);
// The driver's keyboard time stamp; FALSE when it could not be read.
BOOL PS2KbdGetTimeStamp(ULONGLONG* pStamp);
// Work item: the PS/2 refresh after a configuration change.
DWORD WINAPI KeytideOnPS2DeviceChange(PVOID);

#include "QdDevice.h"
inline KeytideDeviceInfo* KeytideInfo(tDevice* pDevice) {
  return pDevice ? static_cast<KeytideDeviceInfo*>(pDevice->pUMDinfo[UMD_KEYTIDE]) : nullptr;
}
