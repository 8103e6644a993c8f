// The legacy mouse module: its module-global block, the per-device block,
// the library-wide globals and the services its units call of each other.
// Every request to the legacy driver goes through its one control device.
#pragma once

#include <windows.h>

#include "DevMgrApi.h"
#include "QdTypes.h"
#include "WndWorkItem.h"

struct tDevice;
struct tHWEvent;
struct tMainShare;
struct tGlobalData;
struct tMainData;

constexpr ULONG GLIDEMARK_SLOT_COUNT = 256;
constexpr UINT GLIDEMARK_WM_DEVICE_CHANGE = WM_USER + 23;  // 0x417, the driver's device-change message
constexpr UINT GLIDEMARK_WM_NOTIFICATION = 0x8000;         // + the notification slot
constexpr ULONG GLIDEMARK_PATH_CHARS = 260;
constexpr ULONG GLIDEMARK_MAX_REMOVALS = 64;

// Model numbers with a meaning of their own.
constexpr ULONG GLIDEMARK_MODEL_SLAVE = 192;
constexpr ULONG GLIDEMARK_PLUGGED_SLAVE = 174;
constexpr ULONG GLIDEMARK_MODEL_SLAVE_INTERFACE = 211;
constexpr ULONG GLIDEMARK_HIGHEST_SKIPPED_MODEL = 173;

constexpr DWORD GLIDEMARK_FLAVOR_ZWR = 0x80000000;
constexpr DWORD GLIDEMARK_FLAVOR_ZWH = 0x40000000;

// Remove-lock owners without a name of their own (the named ones are in QdLockIds.h).
constexpr ULONG LOCK_GlidemarkDisconnect = 25;
constexpr ULONG LOCK_GlidemarkRescanRemoval = 27;
constexpr ULONG LOCK_GlidemarkReceiverLockRemoval = 28;

// Laid out as a storage block: the size, then the position counter of the
// work-item FIFO inside it.
struct GlidemarkMain {
  ULONG ulSize;
  LONG lPositionCounter;
  HANDLE hDriver;  // -1 until opened and after closing
  HDEVNOTIFY hDeviceChangeNotify;
  HANDLE hStopMseNotifThreadEvent;
  HANDLE hGlidemarkNotificationEvent;
  HANDLE hNotificationThread;
  WndWorkItemListWithStorage WorkItems;
  HANDLE hSlotMutex;
  ULONGLONG NotifSlots[GLIDEMARK_SLOT_COUNT];  // hardware-event handles, -1 free
  HWND hMainWindow;
  UINT ulBTConnectMsg;  // never given a value: 0 matches no message
  HDEVNOTIFY hDriverNotify;  // the window's handle notification of hDriver
};

struct tGlidemarkDeviceInfo {
  ULONG ulDeviceModel;
  ULONG ulDeviceNumber;
  ULONG ulDeviceUniqueId;
  ULONG bKeepOnRescan;
  ULONGLONG ullButtonState;
  tHWEvent* pStatusChange;
  ULONGLONG hDeviceStatusChangeEvent;
  ULONGLONG hExtraButtonsEvent;
  DWORD dwRemoveFlags;
  ULONG ulResolutionFactor;
  ULONG ulReportRateFactor;
};

extern GlidemarkMain* g_pZWMain;
extern DevMgrApi* g_pDevMgrApi;
extern tMainShare* g_pMainShare;
extern tGlobalData* g_pGbl;
extern tMainData* g_pMain;
extern HANDLE g_hHeap;
extern const ULONG g_GlidemarkFunctionList[];
extern const ULONG g_GlidemarkReducedFunctionList[];
extern const ULONG g_GlidemarkEventList[];
extern const ULONG g_GlidemarkReducedEventList[];

inline tGlidemarkDeviceInfo* GlidemarkInfo(tDevice* pDevice);

// Library entry (ZephZw.cpp).
BOOL DllGlidemarkProcessAttach();
BOOL DllGlidemarkProcessDetach();

// The driver's connection (MouseIo.cpp). Requests are one synchronous
// DeviceIoControl each on the control device, opened on demand; opens
// run one at a time and a close waits for the requests under way.
constexpr DWORD GlidemarkIoctl(ULONG n) { return 0xF0000 | ((0x800 + n) << 2); }
BOOL MouseIoOpenDriver();
void MouseIoCloseDriver();
BOOL MouseIoDeviceControl(ULONG n, void* pRecord, DWORD dwLength);
// A request whose record begins with lStatus: QD_IOCONTROL_ERROR when it
// could not be sent, else the driver's status converted.
QD_STATUS MouseIoCall(ULONG n, void* pRecord, DWORD dwLength);
QD_STATUS MouseIoGetParam(ULONG ulDevice, ULONG ulParam, ULONG* pValue);
QD_STATUS MouseIoSetParam(ULONG ulDevice, ULONG ulParam, ULONG ulValue);
QD_STATUS MouseIoSetDriverParam(ULONG ulParam, ULONG ulValue);
QD_STATUS GlidemarkStatusCodeToDllApiStatus(LONG lStatus);
BOOL MouseIoIsOpen();

// The driver's enumeration (MouseEnum.cpp).
struct GlidemarkConnection {
  QD_BUS_TYPE BusType;
  USHORT usVendorId;
  USHORT usProductId;
  DEVINST DevNode;
};
BOOL MouseEnumGetDeviceCount(ULONGLONG* pCount);
BOOL MouseEnumGetDeviceModel(ULONG ulDevice, ULONG* pModel);
BOOL MouseEnumGetPluggedModel(ULONG ulDevice, ULONG* pModel);
BOOL GetMouseUniqueId(ULONG ulDevice, ULONG* pId);
BOOL MouseEnumGetDeviceConnection(ULONG ulDevice, GlidemarkConnection* pConnection);
// pPath holds at least GLIDEMARK_PATH_CHARS + 1 bytes.
BOOL MouseEnumGetDevicePath(ULONG ulDevice, char* pPath);
BOOL MouseEnumProbeSpeed(ULONG ulDevice);

// Discovery (Glidemark.cpp).
LRESULT CALLBACK GlidemarkWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
void GlidemarkQueueEnumeration();
void GlidemarkOnDeviceChange();
void GlidemarkScanDeviceNumber(ULONG ulDevice);
tDevice* GlidemarkFindMouse(ULONG ulDevice, ULONG ulModel, ULONG ulUniqueId);
tDevice* GlidemarkFindReceiver(ULONG ulDevice, ULONG ulModel);
void GlidemarkDeviceInit(tDevice* pDevice);
void GlidemarkDisplayCreate(tDevice* pMouse, ULONG ulDisplayModel);
BOOL GlidemarkDisconnect(BOOL bDisconnect);
struct QD_EVENT_DATA;
ULONG GlidemarkReceiverStatusChangeCallback(ULONGLONG ulDeviceNumber, QD_EVENT_DATA* pData);

// Notifications (GlidemarkEvents.cpp).
DWORD WINAPI GlidemarkNotificationThread(LPVOID);
void GlidemarkHandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
QD_STATUS GlidemarkRegisterHWEvent(tDevice* pDevice, tHWEvent* pHWEvent);
QD_STATUS GlidemarkUnregisterHWEvent(tDevice* pDevice, tHWEvent* pHWEvent);
// The battery byte the driver gave: bit 7 set changes the low byte only.
void GlidemarkUpdateBattery(tDevice* pDevice, ULONG ulValue);

// Device functions (MouseFunctions.cpp); the global ones come without a device.
QD_STATUS GlidemarkDeviceFunction(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize);

#include "QdDevice.h"
inline tGlidemarkDeviceInfo* GlidemarkInfo(tDevice* pDevice) {
  return pDevice ? static_cast<tGlidemarkDeviceInfo*>(pDevice->pUMDinfo[UMD_GLIDEMARK]) : nullptr;
}
