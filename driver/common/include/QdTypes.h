// Basic vocabulary of the driver layer: status codes, list positions, device
// identifiers, module indexes, device types and event codes. Shared by every
// driver-layer deliverable and by the programs that call the QD_ interface.
#pragma once

#include <windows.h>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Status of every driver-layer call.
typedef ULONG QD_STATUS;

constexpr QD_STATUS QD_SUCCESS                      = 0x00000000;
constexpr QD_STATUS QD_MORE_PROCESSING_REQUIRED     = 0x00000001;
constexpr QD_STATUS QD_HARDWARE_ERROR               = 0x00000003;
constexpr QD_STATUS QD_CLIENT_UNLOADED              = 0x00000004;
constexpr QD_STATUS QD_FORWARD_TO_ANOTHER_UMD       = 0x0000001E;
constexpr QD_STATUS QD_INVALID_PARAMETER            = 0x80000001;
constexpr QD_STATUS QD_INVALID_SIZE                 = 0x80000002;
constexpr QD_STATUS QD_INVALID_POINTER              = 0x80000003;
constexpr QD_STATUS QD_LOW_RESOURCES                = 0x80000004;
constexpr QD_STATUS QD_MAIN_PROCESS_ERROR           = 0x80000005;
constexpr QD_STATUS QD_INVALID_DUID                 = 0x80000006;
constexpr QD_STATUS QD_INVALID_FUNCTION             = 0x80000007;
constexpr QD_STATUS QD_INVALID_EVENT                = 0x80000008;
constexpr QD_STATUS QD_DEVICE_REMOVAL               = 0x8000000A;
constexpr QD_STATUS QD_LIST_OVERFLOW                = 0x8000000B;
constexpr QD_STATUS QD_INTERNAL_ERROR               = 0x8000000C;
constexpr QD_STATUS QD_INVALID_CALLBACK             = 0x8000000D;
constexpr QD_STATUS QD_INVALID_HANDLE               = 0x8000000E;
constexpr QD_STATUS QD_EXCLUSIVE_CONFLICT           = 0x8000000F;
constexpr QD_STATUS QD_IOCONTROL_ERROR              = 0x80000010;
constexpr QD_STATUS QD_UNSUCCESSFULL                = 0x80000011;
constexpr QD_STATUS QD_TIMEOUT                      = 0x80000012;
constexpr QD_STATUS QD_NOT_IMPLEMENTED              = 0x80000013;
constexpr QD_STATUS QD_SEQUENCE_ERROR               = 0x80000014;
constexpr QD_STATUS QD_DEVICE_NOT_CAPABLE           = 0x80000015;
constexpr QD_STATUS QD_DEVICE_INVALID_STATUS        = 0x80000016;
constexpr QD_STATUS QD_DEVICE_NOT_CONNECTED         = 0x80000017;
constexpr QD_STATUS QD_SESSION_LOCKED               = 0x80000018;
constexpr QD_STATUS QD_EVENT_DUPLICATION            = 0x80000019;
constexpr QD_STATUS QD_DLL_OR_FUNCTION_NOT_FOUND    = 0x8000001A;
constexpr QD_STATUS QD_SYSTEM_ERROR                 = 0x8000001B;
constexpr QD_STATUS QD_REGISTRY_ERROR               = 0x8000001C;
constexpr QD_STATUS QD_DEVICE_RETURNED_INVALID_DATA = 0x8000001D;
constexpr QD_STATUS QD_MUTEX_ERROR                  = 0x8000001E;

// A model has no feature of the asked id (a success-class value that the
// feature functions of the client interface answer).
constexpr QD_STATUS QD_FEATURE_NOT_FOUND            = 0x00000005;
// A feature cache file is missing, cannot be read, or is refused as damaged.
constexpr QD_STATUS QD_FEATURE_CACHE_UNUSABLE       = 0x8000001F;

constexpr bool QD_FAILED(QD_STATUS s) { return (s & 0x80000000u) != 0; }

// ---------------------------------------------------------------------------
// Positions inside a storage block: bits 0-19 offset, bits 20-31 generation.
typedef ULONGLONG QD_POSITION;
constexpr QD_POSITION QD_INVALID_POS  = ~0ull;
constexpr ULONGLONG   POS_OFFSET_MASK = 0xFFFFF;
constexpr LONG        QD_MAX_STORAGE_BLOCK = 0x100000;

// Device identifier: the position of the device's record in the device list.
typedef ULONGLONG QD_DUID;
constexpr QD_DUID QD_INVALID_DUID_VALUE = ~0ull;
constexpr QD_DUID QD_GLOBAL_DUID        = static_cast<QD_DUID>(-2ll);

// Model identifier: device type in the high byte; DeviceType << 24 is the
// generic model of a type.
typedef ULONG QD_DEVICE_MODEL;

enum QD_BUS_TYPE : ULONG {
  QD_BUS_UNKNOWN = 0,
  QD_PS2         = 1,
  QD_USB         = 2,
  QD_BLUETOOTH   = 3,
};

// 0 unknown, 1 in use (on battery), 2 charging, 3 charge complete,
// 4 charge error, 5 powered down (event value only), 6 legacy state.
typedef ULONG QD_POWER_STATE;

// Event-registration handle of the client interface; -1 is none.
typedef ULONGLONG QD_HANDLE;
constexpr QD_HANDLE QD_INVALID_HANDLE_VALUE = ~0ull;

// First 8 bytes of every storage block that holds lists and FIFOs.
struct shareHeader {
  LONG lSize;
  LONG lCounter;
};
static_assert(sizeof(shareHeader) == 8);

// A remove lock: holders and pending removal requests.
struct tRemoveLock {
  LONG lLock;
  LONG lRemoval;
};
static_assert(sizeof(tRemoveLock) == 8);

// ---------------------------------------------------------------------------
// Device-module indexes; also the bit numbers of module masks.
enum QD_UMD_TYPE : ULONG {
  UMD_DEVICE_MGR    = 0,
  UMD_GLIDEMARK     = 1,
  UMD_KEYTIDE       = 2,
  UMD_DEBUG         = 3,
  UMD_XRPP          = 4,
  UMD_USBFILT       = 5,
  UMD_HIDFILT_MOUSE = 6,
  UMD_HIDFILT_CC    = 7,
  UMD_HIDFILT_NAV   = 8,
  UMD_MOUFILT       = 9,
  UMD_HIDFILT_POWER = 10,
  UMD_HIDFILT_NONCC = 11,
  UMD_HIDFILT_OTHER = 12,
  UMD_MAX_INDEX     = 13,
};
constexpr ULONG QD_UMD_COUNT   = 13;  // real modules 0..12
constexpr ULONG QD_DEVICE_LOCK = 13;  // the record's own remove-lock slot
constexpr ULONG QD_ALL_UMDS    = 14;  // every module slot 0..12
constexpr ULONG QD_REMOVE_LOCK_COUNT = 14;

// Device types: the high byte of function codes and models.
enum QD_DEVICETYPE : ULONG {
  QD_DEVICETYPE_GLOBAL   = 0,
  QD_DEVICETYPE_MOUSE    = 1,
  QD_DEVICETYPE_KEYBOARD = 2,
  QD_DEVICETYPE_RECEIVER = 3,
  QD_DEVICETYPE_DISPLAY  = 4,
  QD_DEVICETYPE_AUDIO    = 5,
};
constexpr ULONG QD_DEVICETYPE_COUNT = 6;

// ---------------------------------------------------------------------------
// Event codes.
typedef ULONG QD_EVENT;
constexpr QD_EVENT QD_EVENT_DEVICE_ARRIVAL        = 0;
constexpr QD_EVENT QD_EVENT_DEVICE_REMOVAL        = 1;
constexpr QD_EVENT QD_EVENT_READ_COMPLETE         = 2;
constexpr QD_EVENT QD_EVENT_UNKNOWN_DEVICE        = 3;
constexpr QD_EVENT QD_EVENT_HOT_STATUS            = 4;
constexpr QD_EVENT QD_EVENT_USER_SESSION          = 5;
constexpr QD_EVENT QD_EVENT_ENUMERATION_COMPLETE  = 6;
constexpr QD_EVENT QD_EVENT_DEVICE_DUMP           = 7;
constexpr QD_EVENT QD_EVENT_CURSOR_SETT_CHANGED   = 8;
constexpr QD_EVENT QD_EVENT_MOUSE_BUTTON          = 0x1000000;
constexpr QD_EVENT QD_EVENT_MOUSE_MOVE            = 0x1000001;
constexpr QD_EVENT QD_EVENT_MOUSE_WHEEL           = 0x1000002;
constexpr QD_EVENT QD_EVENT_MOUSE_STATUS          = 0x1000003;
constexpr QD_EVENT QD_EVENT_MOUSE_EXTRA_BUTTONS   = 0x1000004;
constexpr QD_EVENT QD_EVENT_MOUSE_H_SCROLL        = 0x1000005;
constexpr QD_EVENT QD_EVENT_MOUSE_GESTURE         = 0x1000006;
constexpr QD_EVENT QD_EVENT_MOUSE_CHORDING        = 0x1000007;  // served by the mouse filter module
constexpr QD_EVENT QD_EVENT_KEYBOARD_KEY          = 0x2000000;
constexpr QD_EVENT QD_EVENT_KEYBOARD_STATUS       = 0x2000001;
constexpr QD_EVENT QD_EVENT_KEYBOARD_WHEEL        = 0x2000002;
constexpr QD_EVENT QD_EVENT_RECEIVER_STATUS       = 0x3000000;
constexpr QD_EVENT QD_EVENT_DISPLAY_CLEAR         = 0x4000000;
constexpr QD_EVENT QD_EVENT_CALCULATOR_RESULT     = 0x4000001;
constexpr QD_EVENT QD_EVENT_DISPLAY_STATUS        = 0x4000002;
constexpr QD_EVENT QD_EVENT_MENU_ITEM             = 0x4000003;
constexpr QD_EVENT QD_EVENT_LAST_EVENT            = 0x6000000;
constexpr QD_EVENT QD_EVENT_NO_EVENT              = 0x6000001;
