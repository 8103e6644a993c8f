// The receiver API: the maker's wireless receivers and their paired devices,
// found through HID, reported to one client through an event callback.
#pragma once

#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t QJSTATUS;
typedef int64_t QJ_HANDLE;
typedef uint32_t QJ_EVENT;
typedef int32_t QJ_DFU_STATE;
typedef int32_t QJ_WIRELESS_STATUS;
typedef int32_t QJ_DEVICE_TYPE;
typedef int32_t QJ_BATTERY_LEVEL;
typedef uint32_t QJ_DFU_ACTION;

// QJSTATUS values (QJ_ErrorToString gives their texts).
enum {
  QJ_SUCCESS = 0,
  QJ_INVALID_PARAM = 1,
  QJ_INVALID_HANDLE = 2,
  QJ_NOT_SUPPORTED = 3,
  QJ_NO_FW_UPDATE = 4,
  QJ_NEGATIVE_ANSWER = 5,
  QJ_POSITIVE_ANSWER = 6,
  QJ_LOW_BATTERY = 7,
  QJ_DEVICE_ERROR = 8,
  QJ_TOO_MANY_DEVICES = 9,
  QJ_LINK_LOSS = 10,
  QJ_RESOURCE_ERROR = 11,
  QJ_GENERIC_DFU_ERROR = 12,
  QJ_CRITICAL_ERROR = 13,
  QJ_DFU_IN_PROGRESS = 14,
};

// QJ_EVENT values.
enum {
  QJ_EVENT_DEVICE_ARRIVAL = 0,
  QJ_EVENT_DEVICE_REMOVAL = 1,
  QJ_EVENT_ENUMERATION_COMPLETE = 2,
  QJ_EVENT_WIRELESS_STATUS = 3,
  QJ_EVENT_DFU_PROGRESS = 4,
  QJ_EVENT_DFU_BATTERY_CHECK = 5,
  QJ_EVENT_DFU_STATUS_CHANGED = 6,
  QJ_EVENT_BATTERY_STATUS = 7,
  QJ_EVENT_USER_ACTIVITY = 8,
  QJ_EVENT_DEVICE_POWER_UP = 9,
  QJ_EVENT_DFU_MILESTONE = 10,
  QJ_EVENT_PAIRING_STATUS = 11,
};

#define QJ_TEXT_UNITS 80

// One device's record. Integers little-endian, texts UTF-16 and terminated.
typedef struct QJ_DEVICE_INFO {
  QJ_DEVICE_TYPE DevType;
  QJ_HANDLE Parent;
  int32_t RadioType;
  uint32_t ModelID;
  wchar_t Name[QJ_TEXT_UNITS];
  QJ_WIRELESS_STATUS RadioStatus;
  uint32_t Flags;
  int32_t Slider;
  QJ_DFU_STATE DFUStatus;
  QJ_BATTERY_LEVEL Battery;
  wchar_t SN[QJ_TEXT_UNITS];
  wchar_t FW[QJ_TEXT_UNITS];
  wchar_t NextFW[QJ_TEXT_UNITS];
  wchar_t Bootloader[QJ_TEXT_UNITS];
} QJ_DEVICE_INFO;

// The client's callback: its context, the device, the event, the parameter.
typedef void (*QJ_EVENT_CALLBACK)(uint64_t context, QJ_HANDLE device, QJ_EVENT event, uint64_t parameter);

QJSTATUS QJ_Initialize(QJ_EVENT_CALLBACK callback, uint64_t context, const wchar_t* commandLine);
QJSTATUS QJ_GetQJAPIVersion(uint32_t* major, uint32_t* minor, uint32_t* build);
QJSTATUS QJ_GetDeviceInfo(QJ_HANDLE device, QJ_DEVICE_INFO* info);
QJSTATUS QJ_OpenReceiver(QJ_HANDLE receiver, uint32_t seconds);
QJSTATUS QJ_DisconnectDevice(QJ_HANDLE device, const wchar_t* reason);
QJSTATUS QJ_MoveDevice(QJ_HANDLE device, QJ_HANDLE receiver);
QJSTATUS QJ_ScanActivity(uint32_t intervalMs);
QJSTATUS QJ_DFUAction(QJ_HANDLE device, QJ_DFU_ACTION action, uint32_t argument);
QJSTATUS QJ_ForceDFU(QJ_HANDLE device, uint32_t silent, uint32_t forceOldest, const wchar_t* file, uint32_t forceCrash);
QJSTATUS QJ_CheckForUpdatesNow(void);
QJSTATUS QJ_ConfigureUpdates(void);
QJSTATUS QJ_GetEngineLog(wchar_t* buffer, uint32_t* lengthBytes, uint16_t* percentLeftOut);
QJSTATUS QJ_GetDefaultReceiver(void);
QJSTATUS QJ_GetDefaultWirelessDevice(void);
uint32_t QJ_DevInfoToString(const QJ_DEVICE_INFO* info, wchar_t* out);
const wchar_t* QJ_ErrorToString(QJSTATUS status);
const wchar_t* QJ_EventToString(QJ_EVENT event);
const wchar_t* QJ_DFUStateToString(QJ_DFU_STATE state);

#ifdef __cplusplus
}
#endif
