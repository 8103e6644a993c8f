// Device function codes, their descriptors and the descriptor table that
// QD_DeviceControl validates a caller's data block against before the request
// leaves the calling process.
#pragma once

#include "QdTypes.h"

// Device type in the high byte, index inside the type's table in the low 24
// bits. Type 0 (global) functions run on any device, the others only on a
// device of their own type.
typedef ULONG QD_DEVICE_FUNCTION;

constexpr QD_DEVICE_FUNCTION QD_FUNCTION_CODE(ULONG deviceType, ULONG index) {
  return deviceType << 24 | (index & 0xFFFFFF);
}
constexpr ULONG QD_FUNCTION_TYPE(QD_DEVICE_FUNCTION function) { return function >> 24; }
constexpr ULONG QD_FUNCTION_INDEX(QD_DEVICE_FUNCTION function) { return function & 0xFFFFFF; }

// ---------------------------------------------------------------------------
// Type 0, global (30 functions).
constexpr QD_DEVICE_FUNCTION QD_REGISTER_EVENT                    = 0x00000000;
constexpr QD_DEVICE_FUNCTION QD_UNREGISTER_EVENT                  = 0x00000001;
constexpr QD_DEVICE_FUNCTION QD_DEVICE_READ                       = 0x00000002;
constexpr QD_DEVICE_FUNCTION QD_DEVICE_WRITE                      = 0x00000003;
constexpr QD_DEVICE_FUNCTION QD_GET_BATTERY_STATUS                = 0x00000004;
constexpr QD_DEVICE_FUNCTION QD_GET_CHANNEL_STATUS                = 0x00000005;
constexpr QD_DEVICE_FUNCTION QD_GET_DRIVER_VERSION                = 0x00000006;
constexpr QD_DEVICE_FUNCTION QD_SEND_INPUT                        = 0x00000007;
constexpr QD_DEVICE_FUNCTION QD_GET_CAPABILITY                    = 0x00000008;
constexpr QD_DEVICE_FUNCTION QD_GET_POWER_STATUS                  = 0x00000009;
constexpr QD_DEVICE_FUNCTION QD_GET_LAST_USED_DEVICE              = 0x0000000A;
constexpr QD_DEVICE_FUNCTION QD_FAKE_DEVICE_ARRIVAL               = 0x0000000B;
constexpr QD_DEVICE_FUNCTION QD_GET_DEVICE_DETAILS                = 0x0000000C;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_DRIVER_TYPE             = 0x0000000D;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_DRIVER_TYPE             = 0x0000000E;
constexpr QD_DEVICE_FUNCTION QD_HOT_WRITE                         = 0x0000000F;
constexpr QD_DEVICE_FUNCTION QD_SET_POWER_STATUS                  = 0x00000010;
constexpr QD_DEVICE_FUNCTION QD_GET_REGISTER                      = 0x00000011;
constexpr QD_DEVICE_FUNCTION QD_SET_REGISTER                      = 0x00000012;
constexpr QD_DEVICE_FUNCTION QD_GET_DEVICE_FEATURE                = 0x00000013;
constexpr QD_DEVICE_FUNCTION QD_SET_DEVICE_FEATURE                = 0x00000014;
constexpr QD_DEVICE_FUNCTION QD_GET_3GWHEEL_STATE                 = 0x00000015;
constexpr QD_DEVICE_FUNCTION QD_SET_3GWHEEL_STATE                 = 0x00000016;
constexpr QD_DEVICE_FUNCTION QD_GET_TIME_STAMP                    = 0x00000017;
constexpr QD_DEVICE_FUNCTION QD_GET_RADIO_SIGNAL                  = 0x00000018;
constexpr QD_DEVICE_FUNCTION QD_GET_DEVICE_DUMP                   = 0x00000019;
constexpr QD_DEVICE_FUNCTION QD_GET_BACKLIGHT_SETTINGS            = 0x0000001A;
constexpr QD_DEVICE_FUNCTION QD_SET_BACKLIGHT_TIMEOUT             = 0x0000001B;
constexpr QD_DEVICE_FUNCTION QD_GET_BACKLIGHT_INTENSITY           = 0x0000001C;
constexpr QD_DEVICE_FUNCTION QD_GET_FEATURE_CACHE_PATH            = 0x0000001D;

// ---------------------------------------------------------------------------
// Type 1, mouse (55 functions).
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_SPEED                   = 0x01000000;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_SPEED                   = 0x01000001;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_ACCELERATION            = 0x01000002;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_ACCELERATION            = 0x01000003;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_BUTTON_MAPPING          = 0x01000004;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_BUTTON_MAPPING          = 0x01000005;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_CHORDING_DELAY          = 0x01000006;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_CHORDING_DELAY          = 0x01000007;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_ORIENTATION             = 0x01000008;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_ORIENTATION             = 0x01000009;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_KEEN_SCROLL             = 0x0100000A;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_KEEN_SCROLL             = 0x0100000B;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_BUTTON_SWAPPING         = 0x0100000C;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_BUTTON_SWAPPING         = 0x0100000D;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_RESOLUTION              = 0x0100000E;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_RESOLUTION              = 0x0100000F;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_GAMING_FLAGS            = 0x01000010;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_GAMING_FLAGS            = 0x01000011;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_RESOLUTION_XY           = 0x01000012;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_RESOLUTION_XY           = 0x01000013;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_REPORT_RATE             = 0x01000014;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_REPORT_RATE             = 0x01000015;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_SENSOR_RESOLUTION       = 0x01000016;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_SENSOR_RESOLUTION       = 0x01000017;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_REPORT_RATE_ACC         = 0x01000018;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_RES_CHANGE_BTN          = 0x01000019;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_RES_CHANGE_BTN          = 0x0100001A;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_RESOLUTION_LIST         = 0x0100001B;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_RESOLUTION_LIST         = 0x0100001C;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_RESOLUTION_INDEX        = 0x0100001D;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_RESOLUTION_INDEX        = 0x0100001E;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_RESOLUTION_BUTTONS      = 0x0100001F;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_RESOLUTION_BUTTONS      = 0x01000020;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_SLEEP_SETTINGS          = 0x01000021;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_SLEEP_SETTINGS          = 0x01000022;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_WHEEL_ACCELERATION      = 0x01000023;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_WHEEL_ACCELERATION      = 0x01000024;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_WHEEL_FILTER            = 0x01000025;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_WHEEL_FILTER            = 0x01000026;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_WHEEL_SPEED             = 0x01000027;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_WHEEL_SPEED             = 0x01000028;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_HSCROLL_ACCELERATION    = 0x01000029;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_HSCROLL_ACCELERATION    = 0x0100002A;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_HSCROLL_SPEED           = 0x0100002B;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_HSCROLL_SPEED           = 0x0100002C;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_AIR_FEATURE             = 0x0100002D;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_AIR_FEATURE             = 0x0100002E;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_ACCELERATION_CURVE      = 0x0100002F;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_ACCELERATION_CURVE      = 0x01000030;
constexpr QD_DEVICE_FUNCTION QD_SET_CHORDING_PARMS                = 0x01000031;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_WHEEL_RESOLUTION        = 0x01000032;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_WHEEL_RESOLUTION        = 0x01000033;
constexpr QD_DEVICE_FUNCTION QD_GET_MOUSE_SENSOR_TOGGLE           = 0x01000034;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_SENSOR_TOGGLE           = 0x01000035;
constexpr QD_DEVICE_FUNCTION QD_SET_MOUSE_IN_USE_EVENT            = 0x01000036;

// ---------------------------------------------------------------------------
// Type 2, keyboard (11 functions).
constexpr QD_DEVICE_FUNCTION QD_GET_KBD_CRYPTO_KEY                = 0x02000000;
constexpr QD_DEVICE_FUNCTION QD_GET_KBD_SECURED_STATE             = 0x02000001;
constexpr QD_DEVICE_FUNCTION QD_SET_KBD_FLOCK_STATE               = 0x02000002;
constexpr QD_DEVICE_FUNCTION QD_GET_KBD_FLOCK_STATE               = 0x02000003;
constexpr QD_DEVICE_FUNCTION QD_SET_KBD_SWHEELACC_STATE           = 0x02000004;
constexpr QD_DEVICE_FUNCTION QD_GET_KBD_SWHEELACC_STATE           = 0x02000005;
constexpr QD_DEVICE_FUNCTION QD_GET_KBD_TOUCHPAD_CONFIG           = 0x02000006;
constexpr QD_DEVICE_FUNCTION QD_SET_KBD_TOUCHPAD_CONFIG           = 0x02000007;
constexpr QD_DEVICE_FUNCTION QD_GET_KBD_PLATFORM_MODE             = 0x02000008;
constexpr QD_DEVICE_FUNCTION QD_GET_KBD_FNKEY_STATE               = 0x02000009;
constexpr QD_DEVICE_FUNCTION QD_SET_KBD_FNKEY_STATE               = 0x0200000A;

// ---------------------------------------------------------------------------
// Type 3, receiver (6 functions).
constexpr QD_DEVICE_FUNCTION QD_SET_RCV_LOCK_STATE                = 0x03000000;
constexpr QD_DEVICE_FUNCTION QD_SET_RCV_MODE                      = 0x03000001;
constexpr QD_DEVICE_FUNCTION QD_GET_RCV_MODE                      = 0x03000002;
constexpr QD_DEVICE_FUNCTION QD_SET_RCV_FLOCK_STATE               = 0x03000003;
constexpr QD_DEVICE_FUNCTION QD_GET_RCV_FLOCK_STATE               = 0x03000004;
constexpr QD_DEVICE_FUNCTION QD_SET_RCV_SOFTWARE_PRESENT          = 0x03000005;

// ---------------------------------------------------------------------------
// Type 4, display (10 functions).
constexpr QD_DEVICE_FUNCTION QD_SET_DISPLAY_MODE                  = 0x04000000;
constexpr QD_DEVICE_FUNCTION QD_SET_DISPLAY_LINES                 = 0x04000001;
constexpr QD_DEVICE_FUNCTION QD_SET_DISPLAY_CONTROL               = 0x04000002;
constexpr QD_DEVICE_FUNCTION QD_SET_LOCAL_MESSAGES                = 0x04000003;
constexpr QD_DEVICE_FUNCTION QD_SET_DISPLAY_TIME                  = 0x04000004;
constexpr QD_DEVICE_FUNCTION QD_SET_DISPLAY_TIME_FORMAT           = 0x04000005;
constexpr QD_DEVICE_FUNCTION QD_GET_LOCAL_MESSAGES                = 0x04000006;
constexpr QD_DEVICE_FUNCTION QD_GET_DISPLAY_MODE                  = 0x04000007;
constexpr QD_DEVICE_FUNCTION QD_SET_DISPLAY_CALC_FORMAT           = 0x04000008;
constexpr QD_DEVICE_FUNCTION QD_SET_DISPLAY_TEMP_FORMAT           = 0x04000009;

// ---------------------------------------------------------------------------
// Type 5, audio (1 functions).
constexpr QD_DEVICE_FUNCTION QD_GET_EXT_AUDIO_DEVICES_STATE       = 0x05000000;

// Named for trace lines only: no descriptor, so QD_DeviceControl refuses them.
constexpr QD_DEVICE_FUNCTION QD_GET_AUDIO_FEATURE                 = 0x05000001;
constexpr QD_DEVICE_FUNCTION QD_SET_AUDIO_FEATURE                 = 0x05000002;

// End mark of the function lists that modules hand to DeviceStart; no function.
constexpr QD_DEVICE_FUNCTION QD_LAST_FUNCTION = 0x06000000;

// Number of functions of each device type; an index at or above it is no
// function of that type.
constexpr ULONG QD_GLOBAL_FUNCTION_COUNT   = QD_FUNCTION_INDEX(QD_GET_FEATURE_CACHE_PATH) + 1;
constexpr ULONG QD_MOUSE_FUNCTION_COUNT    = QD_FUNCTION_INDEX(QD_SET_MOUSE_IN_USE_EVENT) + 1;
constexpr ULONG QD_KEYBOARD_FUNCTION_COUNT = QD_FUNCTION_INDEX(QD_SET_KBD_FNKEY_STATE) + 1;
constexpr ULONG QD_RECEIVER_FUNCTION_COUNT = QD_FUNCTION_INDEX(QD_SET_RCV_SOFTWARE_PRESENT) + 1;
constexpr ULONG QD_DISPLAY_FUNCTION_COUNT  = QD_FUNCTION_INDEX(QD_SET_DISPLAY_TEMP_FORMAT) + 1;
constexpr ULONG QD_AUDIO_FUNCTION_COUNT    = QD_FUNCTION_INDEX(QD_GET_EXT_AUDIO_DEVICES_STATE) + 1;
constexpr ULONG QD_FUNCTION_COUNT = QD_GLOBAL_FUNCTION_COUNT + QD_MOUSE_FUNCTION_COUNT +
                                    QD_KEYBOARD_FUNCTION_COUNT + QD_RECEIVER_FUNCTION_COUNT +
                                    QD_DISPLAY_FUNCTION_COUNT + QD_AUDIO_FUNCTION_COUNT;
static_assert(QD_FUNCTION_COUNT == 113);

// ---------------------------------------------------------------------------
// Checks made on a caller's data block (AssertParamIsValid). Every block that
// QD_PARAM_EXACT_SIZE or QD_PARAM_VARIABLE_SIZE governs begins with its own
// size as a ULONG.
constexpr ULONG QD_PARAM_READABLE      = 0x01;  // caller provides data
constexpr ULONG QD_PARAM_WRITABLE      = 0x02;  // caller receives data
constexpr ULONG QD_PARAM_EXACT_SIZE    = 0x04;  // first ULONG must equal the size
constexpr ULONG QD_PARAM_CALLBACK      = 0x08;  // pointer is code; never in a descriptor
constexpr ULONG QD_PARAM_VARIABLE_SIZE = 0x10;  // the block's size is its first ULONG

// One function's data block: fixed size (or nominal size when variable) and
// the checks made on it before the request leaves the caller.
struct tFunctionDescriptor {
  ULONG ulFunction;  // the function code: type << 24 | index of this entry
  ULONG ulSize;      // bytes of the data block
  ULONG ulFlags;     // QD_PARAM_ checks
  ULONG ulReserved;  // 0
};
static_assert(sizeof(tFunctionDescriptor) == 16);
static_assert(offsetof(tFunctionDescriptor, ulSize) == 4);
static_assert(offsetof(tFunctionDescriptor, ulFlags) == 8);

// One row per device type, in type order; descriptors in index order.
struct tFunctionTable {
  const tFunctionDescriptor* pDescriptors;
  ULONG ulCount;
};

extern const tFunctionTable g_FunctionTable[QD_DEVICETYPE_COUNT];

// Finds the descriptor of `function` for a device of `deviceType`. A function
// of another non-global type, or an index outside its type's table, is
// QD_INVALID_FUNCTION (and *ppDescriptor is nullptr); otherwise QD_SUCCESS.
QD_STATUS QdLookupFunction(ULONG deviceType, QD_DEVICE_FUNCTION function,
                           const tFunctionDescriptor** ppDescriptor);

// Bytes of the caller's block that travel with the request: the descriptor's
// size, or for a variable-size block its own first ULONG. Without a block the
// nominal size is returned, so that the block check that follows reports the
// missing pointer instead of this read faulting.
ULONG QdFunctionDataSize(const tFunctionDescriptor* pDescriptor, const void* pData);
