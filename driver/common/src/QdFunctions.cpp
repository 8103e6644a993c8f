// The descriptor table of the device functions: size and checks of each
// function's data block, one row per device type.
#include "QdFunctions.h"

#include <cstring>
#include <iterator>

namespace {

constexpr ULONG kNoBlock     = 0;
constexpr ULONG kIn          = QD_PARAM_READABLE;
constexpr ULONG kOut         = QD_PARAM_WRITABLE;
constexpr ULONG kInExact     = QD_PARAM_READABLE | QD_PARAM_EXACT_SIZE;
constexpr ULONG kOutExact    = QD_PARAM_WRITABLE | QD_PARAM_EXACT_SIZE;
constexpr ULONG kInVariable  = QD_PARAM_READABLE | QD_PARAM_VARIABLE_SIZE;
constexpr ULONG kOutVariable = QD_PARAM_WRITABLE | QD_PARAM_VARIABLE_SIZE;

// The flags are the ones callers have always been checked with, also where
// they do not follow the name (QD_GET_TIME_STAMP, QD_SET_CHORDING_PARMS, ...).
constexpr tFunctionDescriptor s_GlobalFunctions[] = {
    {QD_REGISTER_EVENT,                     96, kOutExact,     0},
    {QD_UNREGISTER_EVENT,                    8, kIn,           0},
    {QD_DEVICE_READ,                         4, kOutExact,     0},
    {QD_DEVICE_WRITE,                        8, kInVariable,   0},
    {QD_GET_BATTERY_STATUS,                 12, kOutExact,     0},
    {QD_GET_CHANNEL_STATUS,                  8, kOutExact,     0},
    {QD_GET_DRIVER_VERSION,                  8, kOutVariable,  0},
    {QD_SEND_INPUT,                         32, kInExact,      0},
    {QD_GET_CAPABILITY,                     24, kOutExact,     0},
    // 28 bytes from newer callers, 24 from older ones: the least is the size.
    {QD_GET_POWER_STATUS,                   24, kOutVariable,  0},
    {QD_GET_LAST_USED_DEVICE,                8, kOut,          0},
    {QD_FAKE_DEVICE_ARRIVAL,                 0, kNoBlock,      0},
    {QD_GET_DEVICE_DETAILS,                140, kOutExact,     0},
    {QD_GET_MOUSE_DRIVER_TYPE,              12, kOutExact,     0},
    {QD_SET_MOUSE_DRIVER_TYPE,              12, kInExact,      0},
    {QD_HOT_WRITE,                          48, kIn,           0},
    {QD_SET_POWER_STATUS,                   28, kInExact,      0},
    {QD_GET_REGISTER,                       48, kOutExact,     0},
    {QD_SET_REGISTER,                       48, kInExact,      0},
    {QD_GET_DEVICE_FEATURE,                 16, kOutExact,     0},
    {QD_SET_DEVICE_FEATURE,                 16, kInExact,      0},
    {QD_GET_3GWHEEL_STATE,                  20, kOutExact,     0},
    {QD_SET_3GWHEEL_STATE,                  20, kInExact,      0},
    {QD_GET_TIME_STAMP,                     24, kInExact,      0},
    {QD_GET_RADIO_SIGNAL,                   20, kOutExact,     0},
    {QD_GET_DEVICE_DUMP,                    32, kOutExact,     0},
    {QD_GET_BACKLIGHT_SETTINGS,             16, kOutExact,     0},
    {QD_SET_BACKLIGHT_TIMEOUT,              16, kInExact,      0},
    {QD_GET_BACKLIGHT_INTENSITY,            16, kOutExact,     0},
    {QD_GET_FEATURE_CACHE_PATH,            268, kOutExact,     0},
};

constexpr tFunctionDescriptor s_MouseFunctions[] = {
    {QD_GET_MOUSE_SPEED,                    12, kOutExact,     0},
    {QD_SET_MOUSE_SPEED,                    12, kInExact,      0},
    {QD_GET_MOUSE_ACCELERATION,              8, kOutExact,     0},
    {QD_SET_MOUSE_ACCELERATION,              8, kInExact,      0},
    {QD_GET_MOUSE_BUTTON_MAPPING,           12, kOutExact,     0},
    {QD_SET_MOUSE_BUTTON_MAPPING,           12, kInExact,      0},
    {QD_GET_MOUSE_CHORDING_DELAY,            8, kOutExact,     0},
    {QD_SET_MOUSE_CHORDING_DELAY,            8, kInExact,      0},
    {QD_GET_MOUSE_ORIENTATION,               8, kOutExact,     0},
    {QD_SET_MOUSE_ORIENTATION,               8, kInExact,      0},
    {QD_GET_MOUSE_KEEN_SCROLL,               8, kOutExact,     0},
    {QD_SET_MOUSE_KEEN_SCROLL,               8, kInExact,      0},
    {QD_GET_MOUSE_BUTTON_SWAPPING,          16, kOutExact,     0},
    {QD_SET_MOUSE_BUTTON_SWAPPING,          16, kInExact,      0},
    {QD_GET_MOUSE_RESOLUTION,               16, kOutExact,     0},
    {QD_SET_MOUSE_RESOLUTION,               16, kInExact,      0},
    {QD_GET_MOUSE_GAMING_FLAGS,             12, kOutExact,     0},
    {QD_SET_MOUSE_GAMING_FLAGS,             12, kInExact,      0},
    {QD_GET_MOUSE_RESOLUTION_XY,            20, kOutExact,     0},
    {QD_SET_MOUSE_RESOLUTION_XY,            20, kInExact,      0},
    {QD_GET_MOUSE_REPORT_RATE,               8, kOutExact,     0},
    {QD_SET_MOUSE_REPORT_RATE,               8, kInExact,      0},
    {QD_GET_MOUSE_SENSOR_RESOLUTION,         8, kOutExact,     0},
    {QD_SET_MOUSE_SENSOR_RESOLUTION,         8, kInExact,      0},
    {QD_SET_MOUSE_REPORT_RATE_ACC,           8, kInExact,      0},
    {QD_GET_MOUSE_RES_CHANGE_BTN,            8, kOutExact,     0},
    {QD_SET_MOUSE_RES_CHANGE_BTN,            8, kInExact,      0},
    {QD_GET_MOUSE_RESOLUTION_LIST,         140, kOutExact,     0},
    {QD_SET_MOUSE_RESOLUTION_LIST,         140, kInExact,      0},
    {QD_GET_MOUSE_RESOLUTION_INDEX,          8, kOutExact,     0},
    {QD_SET_MOUSE_RESOLUTION_INDEX,          8, kInExact,      0},
    {QD_GET_MOUSE_RESOLUTION_BUTTONS,       12, kOutVariable,  0},
    {QD_SET_MOUSE_RESOLUTION_BUTTONS,       12, kInVariable,   0},
    {QD_GET_MOUSE_SLEEP_SETTINGS,            8, kOutExact,     0},
    {QD_SET_MOUSE_SLEEP_SETTINGS,            8, kInExact,      0},
    {QD_GET_MOUSE_WHEEL_ACCELERATION,       24, kOutExact,     0},
    {QD_SET_MOUSE_WHEEL_ACCELERATION,       24, kInExact,      0},
    {QD_GET_MOUSE_WHEEL_FILTER,             20, kOutExact,     0},
    {QD_SET_MOUSE_WHEEL_FILTER,             20, kInExact,      0},
    {QD_GET_MOUSE_WHEEL_SPEED,              12, kOutExact,     0},
    {QD_SET_MOUSE_WHEEL_SPEED,              12, kInExact,      0},
    {QD_GET_MOUSE_HSCROLL_ACCELERATION,     24, kOutExact,     0},
    {QD_SET_MOUSE_HSCROLL_ACCELERATION,     24, kInExact,      0},
    {QD_GET_MOUSE_HSCROLL_SPEED,            12, kOutExact,     0},
    {QD_SET_MOUSE_HSCROLL_SPEED,            12, kInExact,      0},
    {QD_GET_MOUSE_AIR_FEATURE,              32, kOutExact,     0},
    {QD_SET_MOUSE_AIR_FEATURE,              32, kInExact,      0},
    {QD_GET_MOUSE_ACCELERATION_CURVE,      140, kOutExact,     0},
    {QD_SET_MOUSE_ACCELERATION_CURVE,      140, kInExact,      0},
    {QD_SET_CHORDING_PARMS,                 12, kOutExact,     0},
    {QD_GET_MOUSE_WHEEL_RESOLUTION,         12, kOutVariable,  0},
    {QD_SET_MOUSE_WHEEL_RESOLUTION,         12, kInVariable,   0},
    {QD_GET_MOUSE_SENSOR_TOGGLE,            20, kOutExact,     0},
    {QD_SET_MOUSE_SENSOR_TOGGLE,            20, kInExact,      0},
    {QD_SET_MOUSE_IN_USE_EVENT,             16, kOutExact,     0},
};

constexpr tFunctionDescriptor s_KeyboardFunctions[] = {
    {QD_GET_KBD_CRYPTO_KEY,                 72, kOutExact,     0},
    {QD_GET_KBD_SECURED_STATE,              12, kOutExact,     0},
    {QD_SET_KBD_FLOCK_STATE,                 8, kInExact,      0},
    {QD_GET_KBD_FLOCK_STATE,                 8, kOutExact,     0},
    {QD_SET_KBD_SWHEELACC_STATE,             8, kInExact,      0},
    {QD_GET_KBD_SWHEELACC_STATE,             8, kOutExact,     0},
    {QD_GET_KBD_TOUCHPAD_CONFIG,            20, kOutExact,     0},
    {QD_SET_KBD_TOUCHPAD_CONFIG,            20, kInExact,      0},
    {QD_GET_KBD_PLATFORM_MODE,               8, kOutExact,     0},
    {QD_GET_KBD_FNKEY_STATE,                12, kOutExact,     0},
    {QD_SET_KBD_FNKEY_STATE,                12, kInExact,      0},
};

constexpr tFunctionDescriptor s_ReceiverFunctions[] = {
    {QD_SET_RCV_LOCK_STATE,                  8, kInExact,      0},
    {QD_SET_RCV_MODE,                        8, kInExact,      0},
    {QD_GET_RCV_MODE,                        8, kOutExact,     0},
    {QD_SET_RCV_FLOCK_STATE,                 8, kOutExact,     0},
    {QD_GET_RCV_FLOCK_STATE,                 8, kInExact,      0},
    {QD_SET_RCV_SOFTWARE_PRESENT,            8, kInExact,      0},
};

constexpr tFunctionDescriptor s_DisplayFunctions[] = {
    {QD_SET_DISPLAY_MODE,                   12, kInExact,      0},
    {QD_SET_DISPLAY_LINES,                  32, kInExact,      0},
    {QD_SET_DISPLAY_CONTROL,                16, kInExact,      0},
    {QD_SET_LOCAL_MESSAGES,                 32, kInExact,      0},
    {QD_SET_DISPLAY_TIME,                   32, kInExact,      0},
    {QD_SET_DISPLAY_TIME_FORMAT,            36, kInExact,      0},
    {QD_GET_LOCAL_MESSAGES,                 32, kOutExact,     0},
    {QD_GET_DISPLAY_MODE,                   12, kOutExact,     0},
    {QD_SET_DISPLAY_CALC_FORMAT,            12, kInExact,      0},
    {QD_SET_DISPLAY_TEMP_FORMAT,            20, kInExact,      0},
};

constexpr tFunctionDescriptor s_AudioFunctions[] = {
    {QD_GET_EXT_AUDIO_DEVICES_STATE,        12, kOutExact,     0},
};

// Each entry must sit at the index its code names, or a lookup by index
// would hand out another function's checks.
template <size_t N>
constexpr bool IsIndexOrdered(const tFunctionDescriptor (&row)[N], ULONG deviceType) {
  for (size_t i = 0; i < N; ++i) {
    if (row[i].ulFunction != QD_FUNCTION_CODE(deviceType, static_cast<ULONG>(i)) ||
        row[i].ulReserved != 0) {
      return false;
    }
  }
  return true;
}

static_assert(IsIndexOrdered(s_GlobalFunctions, QD_DEVICETYPE_GLOBAL));
static_assert(std::size(s_GlobalFunctions) == QD_GLOBAL_FUNCTION_COUNT);
static_assert(IsIndexOrdered(s_MouseFunctions, QD_DEVICETYPE_MOUSE));
static_assert(std::size(s_MouseFunctions) == QD_MOUSE_FUNCTION_COUNT);
static_assert(IsIndexOrdered(s_KeyboardFunctions, QD_DEVICETYPE_KEYBOARD));
static_assert(std::size(s_KeyboardFunctions) == QD_KEYBOARD_FUNCTION_COUNT);
static_assert(IsIndexOrdered(s_ReceiverFunctions, QD_DEVICETYPE_RECEIVER));
static_assert(std::size(s_ReceiverFunctions) == QD_RECEIVER_FUNCTION_COUNT);
static_assert(IsIndexOrdered(s_DisplayFunctions, QD_DEVICETYPE_DISPLAY));
static_assert(std::size(s_DisplayFunctions) == QD_DISPLAY_FUNCTION_COUNT);
static_assert(IsIndexOrdered(s_AudioFunctions, QD_DEVICETYPE_AUDIO));
static_assert(std::size(s_AudioFunctions) == QD_AUDIO_FUNCTION_COUNT);

}  // namespace

extern const tFunctionTable g_FunctionTable[QD_DEVICETYPE_COUNT] = {
    {s_GlobalFunctions, std::size(s_GlobalFunctions)},
    {s_MouseFunctions, std::size(s_MouseFunctions)},
    {s_KeyboardFunctions, std::size(s_KeyboardFunctions)},
    {s_ReceiverFunctions, std::size(s_ReceiverFunctions)},
    {s_DisplayFunctions, std::size(s_DisplayFunctions)},
    {s_AudioFunctions, std::size(s_AudioFunctions)},
};

QD_STATUS QdLookupFunction(ULONG deviceType, QD_DEVICE_FUNCTION function,
                           const tFunctionDescriptor** ppDescriptor) {
  *ppDescriptor = nullptr;
  const ULONG type = QD_FUNCTION_TYPE(function);
  if (type != QD_DEVICETYPE_GLOBAL && type != deviceType) {
    return QD_INVALID_FUNCTION;
  }
  // A device of an unknown type may still run global functions, never its own.
  if (type >= QD_DEVICETYPE_COUNT) {
    return QD_INVALID_FUNCTION;
  }
  const tFunctionTable& row = g_FunctionTable[type];
  const ULONG index = QD_FUNCTION_INDEX(function);
  if (index >= row.ulCount) {
    return QD_INVALID_FUNCTION;
  }
  *ppDescriptor = &row.pDescriptors[index];
  return QD_SUCCESS;
}

ULONG QdFunctionDataSize(const tFunctionDescriptor* pDescriptor, const void* pData) {
  if ((pDescriptor->ulFlags & QD_PARAM_VARIABLE_SIZE) == 0 || pData == nullptr) {
    return pDescriptor->ulSize;
  }
  ULONG size;
  memcpy(&size, pData, sizeof(size));  // callers' blocks need not be aligned
  return size;
}
