// The client interface of ZEPHAPI.dll: the records and exported QD_
// functions through which programs reach the devices of the driver layer.
// Programs that bind the library by name use the same records and the
// function types below.
#pragma once

#include "QdFunctions.h"
#include "QdTypes.h"
#include "QdVersion.h"

// Feature identifier of the report protocol's feature list.
typedef ULONG QD_FEATURE_ID;

// ---------------------------------------------------------------------------
// Device information (QD_GetDeviceInfo). The caller sets Size, and DUID when
// it looks the device up by identifier.
constexpr ULONG QD_DEVICEINFO_SIZE_BASE = 104;  // up to and including sName
constexpr ULONG QD_DEVICEINFO_SIZE_FULL = 120;  // with sIdText

struct QD_DEVICEINFO {
  ULONG Size;
  QD_DUID DUID;
  QD_DUID ParentDevice;
  QD_DEVICE_MODEL Model;  // device type in the high byte
  QD_BUS_TYPE BusType;
  QD_DEVICETYPE DeviceType;
  CHAR sName[64];    // persistent name, terminated
  CHAR sIdText[16];  // identity text; only when Size >= QD_DEVICEINFO_SIZE_FULL
};
static_assert(offsetof(QD_DEVICEINFO, DUID) == 8);
static_assert(offsetof(QD_DEVICEINFO, ParentDevice) == 16);
static_assert(offsetof(QD_DEVICEINFO, Model) == 24);
static_assert(offsetof(QD_DEVICEINFO, BusType) == 28);
static_assert(offsetof(QD_DEVICEINFO, DeviceType) == 32);
static_assert(offsetof(QD_DEVICEINFO, sName) == 36);
static_assert(offsetof(QD_DEVICEINFO, sIdText) == 100);
static_assert(sizeof(QD_DEVICEINFO) == QD_DEVICEINFO_SIZE_FULL);

// ---------------------------------------------------------------------------
// Event delivery.

// What a registration receives with every event. ExtraData points at the
// event's extra bytes and is valid only during the delivery.
struct QD_EVENT_DATA {
  ULONG Size;  // 40
  QD_EVENT EventType;
  QD_DUID DUID;
  ULONGLONG Param;
  void* ExtraData;
  ULONG ExtraDataSize;
};
static_assert(offsetof(QD_EVENT_DATA, EventType) == 4);
static_assert(offsetof(QD_EVENT_DATA, DUID) == 8);
static_assert(offsetof(QD_EVENT_DATA, Param) == 16);
static_assert(offsetof(QD_EVENT_DATA, ExtraData) == 24);
static_assert(offsetof(QD_EVENT_DATA, ExtraDataSize) == 32);
static_assert(sizeof(QD_EVENT_DATA) == 40);

// Called on the client's notification thread; the result is not used.
typedef ULONG (*QD_EVENT_CALLBACK)(ULONGLONG UserData, QD_EVENT_DATA* pEventData);

// Delivery and behaviour flags of a registration.
constexpr ULONG QD_EVENT_FLAG_ENABLED      = 0x1;  // set by the registration itself
constexpr ULONG QD_EVENT_FLAG_EXCLUSIVE    = 0x2;
constexpr ULONG QD_EVENT_FLAG_NON_MASKABLE = 0x4;
constexpr ULONG QD_EVENT_FLAG_SYNCHRONOUS  = 0x8;  // the main process waits for the client
constexpr ULONG QD_EVENT_FLAG_PASS_THROUGH = 0x10;
constexpr ULONG QD_EVENT_FLAG_DEFAULT      = 0x20;
constexpr ULONG QD_EVENT_FLAG_POST_MESSAGE = 0x10000;
constexpr ULONG QD_EVENT_FLAG_CALLBACK     = 0x20000;
constexpr ULONG QD_EVENT_FLAG_SEND_MESSAGE = 0x40000;

constexpr ULONG QD_EVENT_REGISTRATION_SIZE    = 96;
constexpr ULONG QD_MAX_MULTIPLE_REGISTRATIONS = 2048;

struct QD_EVENT_REGISTRATION {
  ULONG Size;  // QD_EVENT_REGISTRATION_SIZE
  QD_DUID DUID;
  QD_EVENT EventType;
  ULONG Param;
  ULONGLONG UserData;  // wParam/lParam of the messages, first argument of the callback
  ULONG Flags;
  HWND hWnd;
  UINT Message;
  QD_EVENT_CALLBACK Callback;
  ULONGLONG Context;       // kept with the registration, never delivered
  QD_STATUS Status;        // out
  QD_HANDLE hEventHandle;  // out; QD_INVALID_HANDLE_VALUE on failure
  QD_POSITION ClientPos;   // set by QD_RegisterEvent
};
static_assert(offsetof(QD_EVENT_REGISTRATION, DUID) == 8);
static_assert(offsetof(QD_EVENT_REGISTRATION, EventType) == 16);
static_assert(offsetof(QD_EVENT_REGISTRATION, Param) == 20);
static_assert(offsetof(QD_EVENT_REGISTRATION, UserData) == 24);
static_assert(offsetof(QD_EVENT_REGISTRATION, Flags) == 32);
static_assert(offsetof(QD_EVENT_REGISTRATION, hWnd) == 40);
static_assert(offsetof(QD_EVENT_REGISTRATION, Message) == 48);
static_assert(offsetof(QD_EVENT_REGISTRATION, Callback) == 56);
static_assert(offsetof(QD_EVENT_REGISTRATION, Context) == 64);
static_assert(offsetof(QD_EVENT_REGISTRATION, Status) == 72);
static_assert(offsetof(QD_EVENT_REGISTRATION, hEventHandle) == 80);
static_assert(offsetof(QD_EVENT_REGISTRATION, ClientPos) == 88);
static_assert(sizeof(QD_EVENT_REGISTRATION) == QD_EVENT_REGISTRATION_SIZE);

// ---------------------------------------------------------------------------
// One record of a model's feature cache, copied whole; its payload follows.
struct QD_FEATURE_INFO {
  ULONG Size;  // of the whole record, payload included
  QD_FEATURE_ID FeatureId;
  ULONG Flags;
  ULONG Info;
};
static_assert(sizeof(QD_FEATURE_INFO) == 16);

// The driver layer's version text.
constexpr char QD_DRIVER_VERSION_STRING[] = QD_DRIVER_VERSION_TEXT;

// ---------------------------------------------------------------------------
// Exports. Every function returns a QD_STATUS unless said otherwise.
extern "C" {
QD_STATUS QD_Open();
QD_STATUS QD_Close();
QD_STATUS QD_GetDeviceCount(ULONG* pCount);
QD_STATUS QD_GetFirstDevicePosition(QD_POSITION* pPos);
QD_STATUS QD_GetNextDevicePosition(QD_POSITION* pPos);
QD_STATUS QD_GetDeviceInfo(QD_POSITION pos, QD_DEVICEINFO* pInfo);
QD_STATUS QD_GetDeviceDetails(QD_DUID duid, void* pDetails);
QD_STATUS QD_DeviceControl(QD_DUID duid, QD_DEVICE_FUNCTION function, void* pData);
// The handle, or QD_INVALID_HANDLE_VALUE; Status and hEventHandle tell the
// same once the record passed its checks.
QD_HANDLE QD_RegisterEvent(QD_EVENT_REGISTRATION* pReg);
QD_STATUS QD_RegisterMultipleEvents(ULONG count, QD_EVENT_REGISTRATION* pRegs);
QD_STATUS QD_UnregisterEvent(QD_HANDLE handle);
QD_STATUS QD_GetDeviceName(QD_DUID duid, char* pName, ULONG size);
QD_STATUS QD_GetDriverVersionString(char* pVersion, ULONG size);
QD_STATUS QD_GetFeatureList(QD_DEVICE_MODEL model, QD_FEATURE_ID* pList, ULONG* pCount);
QD_STATUS QD_GetFeatureInfo(QD_DEVICE_MODEL model, QD_FEATURE_ID feature, QD_FEATURE_INFO* pInfo, ULONG* pSize);
// The entry of the driver main process, called by its host program.
QD_STATUS QD_Main(HINSTANCE hInstance);
}

// Types for binding the exports by name.
typedef QD_STATUS (*PFN_QD_Open)();
typedef QD_STATUS (*PFN_QD_Close)();
typedef QD_STATUS (*PFN_QD_GetDeviceCount)(ULONG*);
typedef QD_STATUS (*PFN_QD_GetFirstDevicePosition)(QD_POSITION*);
typedef QD_STATUS (*PFN_QD_GetNextDevicePosition)(QD_POSITION*);
typedef QD_STATUS (*PFN_QD_GetDeviceInfo)(QD_POSITION, QD_DEVICEINFO*);
typedef QD_STATUS (*PFN_QD_GetDeviceDetails)(QD_DUID, void*);
typedef QD_STATUS (*PFN_QD_DeviceControl)(QD_DUID, QD_DEVICE_FUNCTION, void*);
typedef QD_HANDLE (*PFN_QD_RegisterEvent)(QD_EVENT_REGISTRATION*);
typedef QD_STATUS (*PFN_QD_RegisterMultipleEvents)(ULONG, QD_EVENT_REGISTRATION*);
typedef QD_STATUS (*PFN_QD_UnregisterEvent)(QD_HANDLE);
typedef QD_STATUS (*PFN_QD_GetDeviceName)(QD_DUID, char*, ULONG);
typedef QD_STATUS (*PFN_QD_GetDriverVersionString)(char*, ULONG);
typedef QD_STATUS (*PFN_QD_GetFeatureList)(QD_DEVICE_MODEL, QD_FEATURE_ID*, ULONG*);
typedef QD_STATUS (*PFN_QD_GetFeatureInfo)(QD_DEVICE_MODEL, QD_FEATURE_ID, QD_FEATURE_INFO*, ULONG*);
typedef QD_STATUS (*PFN_QD_Main)(HINSTANCE);
