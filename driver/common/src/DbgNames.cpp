// Name tables of the driver layer's codes and the lookups behind the Dbg*Name
// functions. Each entry is written as its constant so that its text is the
// constant's own name.
#include "DbgNames.h"

#include <dbt.h>

#include <cstdio>
#include <cstring>

#include "QdFunctions.h"
#include "QdGuids.h"
#include "QdLockIds.h"

#define QD_NAMED(code) {(code), #code}

namespace {

// Each lookup keeps one text buffer for codes it cannot name. Trace lines use
// the text at once; another thread's unknown code of the same kind may
// overwrite it, and since every text is far shorter than the buffer it always
// stays terminated.
constexpr size_t kUnknownTextSize = 50;

const tCodeName s_FunctionNames[] = {
    QD_NAMED(QD_REGISTER_EVENT),
    QD_NAMED(QD_UNREGISTER_EVENT),
    QD_NAMED(QD_DEVICE_READ),
    QD_NAMED(QD_DEVICE_WRITE),
    QD_NAMED(QD_GET_BATTERY_STATUS),
    QD_NAMED(QD_GET_CHANNEL_STATUS),
    QD_NAMED(QD_GET_DRIVER_VERSION),
    QD_NAMED(QD_SEND_INPUT),
    QD_NAMED(QD_GET_CAPABILITY),
    QD_NAMED(QD_GET_POWER_STATUS),
    QD_NAMED(QD_GET_LAST_USED_DEVICE),
    QD_NAMED(QD_FAKE_DEVICE_ARRIVAL),
    QD_NAMED(QD_GET_DEVICE_DETAILS),
    QD_NAMED(QD_GET_MOUSE_DRIVER_TYPE),
    QD_NAMED(QD_SET_MOUSE_DRIVER_TYPE),
    QD_NAMED(QD_HOT_WRITE),
    QD_NAMED(QD_SET_POWER_STATUS),
    QD_NAMED(QD_GET_REGISTER),
    QD_NAMED(QD_SET_REGISTER),
    QD_NAMED(QD_GET_DEVICE_FEATURE),
    QD_NAMED(QD_SET_DEVICE_FEATURE),
    QD_NAMED(QD_GET_3GWHEEL_STATE),
    QD_NAMED(QD_SET_3GWHEEL_STATE),
    QD_NAMED(QD_GET_TIME_STAMP),
    QD_NAMED(QD_GET_RADIO_SIGNAL),
    QD_NAMED(QD_GET_DEVICE_DUMP),
    QD_NAMED(QD_GET_BACKLIGHT_SETTINGS),
    QD_NAMED(QD_SET_BACKLIGHT_TIMEOUT),
    QD_NAMED(QD_GET_BACKLIGHT_INTENSITY),
    QD_NAMED(QD_GET_FEATURE_CACHE_PATH),
    QD_NAMED(QD_GET_MOUSE_SPEED),
    QD_NAMED(QD_SET_MOUSE_SPEED),
    QD_NAMED(QD_GET_MOUSE_ACCELERATION),
    QD_NAMED(QD_SET_MOUSE_ACCELERATION),
    QD_NAMED(QD_GET_MOUSE_BUTTON_MAPPING),
    QD_NAMED(QD_SET_MOUSE_BUTTON_MAPPING),
    QD_NAMED(QD_GET_MOUSE_CHORDING_DELAY),
    QD_NAMED(QD_SET_MOUSE_CHORDING_DELAY),
    QD_NAMED(QD_GET_MOUSE_ORIENTATION),
    QD_NAMED(QD_SET_MOUSE_ORIENTATION),
    QD_NAMED(QD_GET_MOUSE_KEEN_SCROLL),
    QD_NAMED(QD_SET_MOUSE_KEEN_SCROLL),
    QD_NAMED(QD_GET_MOUSE_BUTTON_SWAPPING),
    QD_NAMED(QD_SET_MOUSE_BUTTON_SWAPPING),
    QD_NAMED(QD_GET_MOUSE_RESOLUTION),
    QD_NAMED(QD_SET_MOUSE_RESOLUTION),
    QD_NAMED(QD_GET_MOUSE_GAMING_FLAGS),
    QD_NAMED(QD_SET_MOUSE_GAMING_FLAGS),
    QD_NAMED(QD_GET_MOUSE_RESOLUTION_XY),
    QD_NAMED(QD_SET_MOUSE_RESOLUTION_XY),
    QD_NAMED(QD_GET_MOUSE_REPORT_RATE),
    QD_NAMED(QD_SET_MOUSE_REPORT_RATE),
    QD_NAMED(QD_GET_MOUSE_SENSOR_RESOLUTION),
    QD_NAMED(QD_SET_MOUSE_SENSOR_RESOLUTION),
    QD_NAMED(QD_SET_MOUSE_REPORT_RATE_ACC),
    QD_NAMED(QD_GET_MOUSE_RES_CHANGE_BTN),
    QD_NAMED(QD_SET_MOUSE_RES_CHANGE_BTN),
    QD_NAMED(QD_GET_MOUSE_RESOLUTION_LIST),
    QD_NAMED(QD_SET_MOUSE_RESOLUTION_LIST),
    QD_NAMED(QD_GET_MOUSE_RESOLUTION_INDEX),
    QD_NAMED(QD_SET_MOUSE_RESOLUTION_INDEX),
    QD_NAMED(QD_GET_MOUSE_RESOLUTION_BUTTONS),
    QD_NAMED(QD_SET_MOUSE_RESOLUTION_BUTTONS),
    QD_NAMED(QD_GET_MOUSE_SLEEP_SETTINGS),
    QD_NAMED(QD_SET_MOUSE_SLEEP_SETTINGS),
    QD_NAMED(QD_GET_MOUSE_WHEEL_ACCELERATION),
    QD_NAMED(QD_SET_MOUSE_WHEEL_ACCELERATION),
    QD_NAMED(QD_GET_MOUSE_WHEEL_FILTER),
    QD_NAMED(QD_SET_MOUSE_WHEEL_FILTER),
    QD_NAMED(QD_GET_MOUSE_WHEEL_SPEED),
    QD_NAMED(QD_SET_MOUSE_WHEEL_SPEED),
    QD_NAMED(QD_GET_MOUSE_HSCROLL_ACCELERATION),
    QD_NAMED(QD_SET_MOUSE_HSCROLL_ACCELERATION),
    QD_NAMED(QD_GET_MOUSE_HSCROLL_SPEED),
    QD_NAMED(QD_SET_MOUSE_HSCROLL_SPEED),
    QD_NAMED(QD_GET_MOUSE_AIR_FEATURE),
    QD_NAMED(QD_SET_MOUSE_AIR_FEATURE),
    QD_NAMED(QD_GET_MOUSE_ACCELERATION_CURVE),
    QD_NAMED(QD_SET_MOUSE_ACCELERATION_CURVE),
    QD_NAMED(QD_SET_CHORDING_PARMS),
    QD_NAMED(QD_GET_MOUSE_WHEEL_RESOLUTION),
    QD_NAMED(QD_SET_MOUSE_WHEEL_RESOLUTION),
    QD_NAMED(QD_GET_MOUSE_SENSOR_TOGGLE),
    QD_NAMED(QD_SET_MOUSE_SENSOR_TOGGLE),
    QD_NAMED(QD_SET_MOUSE_IN_USE_EVENT),
    QD_NAMED(QD_GET_KBD_CRYPTO_KEY),
    QD_NAMED(QD_GET_KBD_SECURED_STATE),
    QD_NAMED(QD_SET_KBD_FLOCK_STATE),
    QD_NAMED(QD_GET_KBD_FLOCK_STATE),
    QD_NAMED(QD_SET_KBD_SWHEELACC_STATE),
    QD_NAMED(QD_GET_KBD_SWHEELACC_STATE),
    QD_NAMED(QD_GET_KBD_TOUCHPAD_CONFIG),
    QD_NAMED(QD_SET_KBD_TOUCHPAD_CONFIG),
    QD_NAMED(QD_GET_KBD_PLATFORM_MODE),
    QD_NAMED(QD_GET_KBD_FNKEY_STATE),
    QD_NAMED(QD_SET_KBD_FNKEY_STATE),
    QD_NAMED(QD_SET_RCV_LOCK_STATE),
    QD_NAMED(QD_SET_RCV_MODE),
    QD_NAMED(QD_GET_RCV_MODE),
    QD_NAMED(QD_SET_RCV_FLOCK_STATE),
    QD_NAMED(QD_GET_RCV_FLOCK_STATE),
    QD_NAMED(QD_SET_RCV_SOFTWARE_PRESENT),
    QD_NAMED(QD_SET_DISPLAY_MODE),
    QD_NAMED(QD_SET_DISPLAY_LINES),
    QD_NAMED(QD_SET_DISPLAY_CONTROL),
    QD_NAMED(QD_SET_LOCAL_MESSAGES),
    QD_NAMED(QD_SET_DISPLAY_TIME),
    QD_NAMED(QD_SET_DISPLAY_TIME_FORMAT),
    QD_NAMED(QD_GET_LOCAL_MESSAGES),
    QD_NAMED(QD_GET_DISPLAY_MODE),
    QD_NAMED(QD_SET_DISPLAY_CALC_FORMAT),
    QD_NAMED(QD_SET_DISPLAY_TEMP_FORMAT),
    QD_NAMED(QD_GET_EXT_AUDIO_DEVICES_STATE),
    QD_NAMED(QD_GET_AUDIO_FEATURE),
    QD_NAMED(QD_SET_AUDIO_FEATURE),
    QD_NAMED(QD_LAST_FUNCTION),
    {0, nullptr},
};

// QD_EVENT_ENUMERATION_COMPLETE has no entry and prints as its number.
const tCodeName s_EventNames[] = {
    QD_NAMED(QD_EVENT_DEVICE_ARRIVAL),
    QD_NAMED(QD_EVENT_DEVICE_REMOVAL),
    QD_NAMED(QD_EVENT_READ_COMPLETE),
    QD_NAMED(QD_EVENT_UNKNOWN_DEVICE),
    QD_NAMED(QD_EVENT_HOT_STATUS),
    QD_NAMED(QD_EVENT_USER_SESSION),
    QD_NAMED(QD_EVENT_DEVICE_DUMP),
    QD_NAMED(QD_EVENT_CURSOR_SETT_CHANGED),
    QD_NAMED(QD_EVENT_MOUSE_BUTTON),
    QD_NAMED(QD_EVENT_MOUSE_MOVE),
    QD_NAMED(QD_EVENT_MOUSE_WHEEL),
    QD_NAMED(QD_EVENT_MOUSE_STATUS),
    QD_NAMED(QD_EVENT_MOUSE_EXTRA_BUTTONS),
    QD_NAMED(QD_EVENT_MOUSE_H_SCROLL),
    QD_NAMED(QD_EVENT_MOUSE_GESTURE),
    QD_NAMED(QD_EVENT_KEYBOARD_KEY),
    QD_NAMED(QD_EVENT_KEYBOARD_STATUS),
    QD_NAMED(QD_EVENT_KEYBOARD_WHEEL),
    QD_NAMED(QD_EVENT_RECEIVER_STATUS),
    QD_NAMED(QD_EVENT_DISPLAY_CLEAR),
    QD_NAMED(QD_EVENT_CALCULATOR_RESULT),
    QD_NAMED(QD_EVENT_DISPLAY_STATUS),
    QD_NAMED(QD_EVENT_MENU_ITEM),
    QD_NAMED(QD_EVENT_LAST_EVENT),
    QD_NAMED(QD_EVENT_NO_EVENT),
    {0, nullptr},
};

// UMD_HIDFILT_OTHER has no entry and prints as its number.
const tCodeName s_UmdNames[] = {
    QD_NAMED(UMD_DEVICE_MGR),
    QD_NAMED(UMD_GLIDEMARK),
    QD_NAMED(UMD_KEYTIDE),
    QD_NAMED(UMD_DEBUG),
    QD_NAMED(UMD_XRPP),
    QD_NAMED(UMD_USBFILT),
    QD_NAMED(UMD_HIDFILT_MOUSE),
    QD_NAMED(UMD_HIDFILT_CC),
    QD_NAMED(UMD_HIDFILT_NAV),
    QD_NAMED(UMD_MOUFILT),
    QD_NAMED(UMD_HIDFILT_POWER),
    QD_NAMED(UMD_HIDFILT_NONCC),
    QD_NAMED(UMD_MAX_INDEX),
    {0, nullptr},
};

const tCodeName s_LockNames[] = {
    QD_NAMED(LOCK_DoNotAcquireLock),
    QD_NAMED(LOCK_CreateDeviceMgr),
    QD_NAMED(LOCK_SetupFLockModeCallback),
    QD_NAMED(LOCK_DeviceParseList),
    QD_NAMED(LOCK_DeviceUnregisterEvent),
    QD_NAMED(LOCK_MainDeviceIoControlThread),
    QD_NAMED(LOCK_DeviceGetPowerStatus),
    QD_NAMED(LOCK_IsDeviceMatchingExclusiveFilter),
    QD_NAMED(LOCK_DeviceMgrDispatchEvent),
    QD_NAMED(LOCK_DeviceMgrInitialArrivalThread),
    QD_NAMED(LOCK_DeviceMgrExclusiveRemovalThread),
    QD_NAMED(LOCK_GlidemarkMouseExtraButtonsCallback),
    QD_NAMED(LOCK_GlidemarkReceiverStatusChangeCallback),
    QD_NAMED(LOCK_GlidemarkDeviceInit),
    QD_NAMED(LOCK_GlidemarkScanDeviceReceiver),
    QD_NAMED(LOCK_GlidemarkScanDeviceMouse),
    QD_NAMED(LOCK_GlidemarkDisplayCreate),
    QD_NAMED(LOCK_GlidemarkDispatchEvent),
    QD_NAMED(LOCK_HIDKbdProcessUSBDevice),
    QD_NAMED(LOCK_HIDKbdProcessUSBFilter),
    QD_NAMED(LOCK_HIDKbdScanReceiver),
    QD_NAMED(LOCK_PS2KbdProcessDevices),
    QD_NAMED(LOCK_PS2DispatchKeyboardEvent),
    QD_NAMED(LOCK_KeytideReceiverStatusChangeCallback),
    QD_NAMED(LOCK_HIDKBDKeyboardNotificationThread),
    QD_NAMED(LOCK_XPPDeviceCheckChannelCallback),
    QD_NAMED(LOCK_XPPDeviceInit),
    QD_NAMED(LOCK_XPPReconfiguratorThread),
    QD_NAMED(LOCK_XPPFifoThread),
    QD_NAMED(LOCK_XPPRemoveFromHandle),
    QD_NAMED(LOCK_XPPRcvInitEmbedded),
    QD_NAMED(LOCK_XPPProcessReadMain),
    QD_NAMED(LOCK_XPPProcessReadRecursive),
    QD_NAMED(LOCK_XPPPowerDownTimerCallback),
    QD_NAMED(LOCK_XPPSetDisconnectedState),
    QD_NAMED(LOCK_XPPRcvProcessConnect),
    QD_NAMED(LOCK_USBProcessEventMain),
    QD_NAMED(LOCK_USBProcessEventRecursive),
    QD_NAMED(LOCK_HidMouseExtraButtonsCallback),
    QD_NAMED(LOCK_HidChordingButtonEventCallback),
    QD_NAMED(LOCK_Unknown7),
    QD_NAMED(LOCK_Unknown11),
    QD_NAMED(LOCK_Unknown12),
    QD_NAMED(LOCK_Unknown13),
    QD_NAMED(LOCK_Unknown14),
    QD_NAMED(LOCK_Unknown15),
    QD_NAMED(LOCK_Unknown16),
    QD_NAMED(LOCK_Unknown17),
    QD_NAMED(LOCK_Unknown21),
    QD_NAMED(LOCK_Unknown24),
    QD_NAMED(LOCK_Unknown27),
    QD_NAMED(LOCK_Unknown30),
    QD_NAMED(LOCK_Unknown31),
    QD_NAMED(LOCK_Unknown32),
    QD_NAMED(LOCK_Unknown39),
    QD_NAMED(LOCK_Unknown49),
    QD_NAMED(LOCK_Unknown52),
    QD_NAMED(LOCK_Unknown53),
    QD_NAMED(LOCK_Unknown58),
    QD_NAMED(LOCK_Unknown60),
    QD_NAMED(LOCK_Unknown70),
    QD_NAMED(LOCK_Unknown74),
    QD_NAMED(LOCK_Unknown75),
    QD_NAMED(LOCK_Unknown76),
    QD_NAMED(LOCK_Unknown128),
    QD_NAMED(LOCK_Unknown142),
    QD_NAMED(LOCK_Unknown143),
    QD_NAMED(LOCK_Unknown144),
    {0, nullptr},
};

const tCodeName s_StatusNames[] = {
    QD_NAMED(QD_SUCCESS),
    QD_NAMED(QD_MORE_PROCESSING_REQUIRED),
    QD_NAMED(QD_HARDWARE_ERROR),
    QD_NAMED(QD_CLIENT_UNLOADED),
    QD_NAMED(QD_FORWARD_TO_ANOTHER_UMD),
    QD_NAMED(QD_INVALID_PARAMETER),
    QD_NAMED(QD_INVALID_SIZE),
    QD_NAMED(QD_INVALID_POINTER),
    QD_NAMED(QD_LOW_RESOURCES),
    QD_NAMED(QD_MAIN_PROCESS_ERROR),
    QD_NAMED(QD_INVALID_DUID),
    QD_NAMED(QD_INVALID_FUNCTION),
    QD_NAMED(QD_INVALID_EVENT),
    QD_NAMED(QD_DEVICE_REMOVAL),
    QD_NAMED(QD_LIST_OVERFLOW),
    QD_NAMED(QD_INTERNAL_ERROR),
    QD_NAMED(QD_INVALID_CALLBACK),
    QD_NAMED(QD_INVALID_HANDLE),
    QD_NAMED(QD_EXCLUSIVE_CONFLICT),
    QD_NAMED(QD_IOCONTROL_ERROR),
    QD_NAMED(QD_UNSUCCESSFULL),
    QD_NAMED(QD_TIMEOUT),
    QD_NAMED(QD_NOT_IMPLEMENTED),
    QD_NAMED(QD_SEQUENCE_ERROR),
    QD_NAMED(QD_DEVICE_NOT_CAPABLE),
    QD_NAMED(QD_DEVICE_INVALID_STATUS),
    QD_NAMED(QD_DEVICE_NOT_CONNECTED),
    QD_NAMED(QD_SESSION_LOCKED),
    QD_NAMED(QD_EVENT_DUPLICATION),
    QD_NAMED(QD_DLL_OR_FUNCTION_NOT_FOUND),
    QD_NAMED(QD_SYSTEM_ERROR),
    QD_NAMED(QD_REGISTRY_ERROR),
    QD_NAMED(QD_DEVICE_RETURNED_INVALID_DATA),
    QD_NAMED(QD_MUTEX_ERROR),
    {0, nullptr},
};

const tCodeName s_DbtNames[] = {
    QD_NAMED(DBT_DEVNODES_CHANGED),
    QD_NAMED(DBT_QUERYCHANGECONFIG),
    QD_NAMED(DBT_CONFIGCHANGED),
    QD_NAMED(DBT_CONFIGCHANGECANCELED),
    QD_NAMED(DBT_DEVICEARRIVAL),
    QD_NAMED(DBT_DEVICEQUERYREMOVE),
    QD_NAMED(DBT_DEVICEQUERYREMOVEFAILED),
    QD_NAMED(DBT_DEVICEREMOVEPENDING),
    QD_NAMED(DBT_DEVICEREMOVECOMPLETE),
    QD_NAMED(DBT_DEVICETYPESPECIFIC),
    QD_NAMED(DBT_CUSTOMEVENT),
    QD_NAMED(DBT_USERDEFINED),
    {0, nullptr},
};

}  // namespace

#undef QD_NAMED

const char* LookupCodeName(ULONG code, char* buffer, size_t bufferSize, const tCodeName* table) {
  for (const tCodeName* entry = table; entry != nullptr && entry->name != nullptr; ++entry) {
    if (entry->code == code) {
      return entry->name;
    }
  }
  if (buffer == nullptr || bufferSize == 0) {
    return "";
  }
  // Small values read best in decimal, large ones (status codes, function
  // codes) in the hex form they are written in.
  snprintf(buffer, bufferSize, code <= 100000 ? "%lu" : "0x%08lX", code);
  return buffer;
}

const char* LookupGuidName(const GUID& guid, char* buffer, size_t bufferSize, const tGuidName* table) {
  for (const tGuidName* entry = table; entry != nullptr && entry->name != nullptr; ++entry) {
    if (memcmp(&entry->guid, &guid, sizeof(GUID)) == 0) {
      return entry->name;
    }
  }
  if (buffer == nullptr || bufferSize == 0) {
    return "";
  }
  snprintf(buffer, bufferSize, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1,
           guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
           guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return buffer;
}

const char* DbgFunctionName(ULONG code) {
  static char text[kUnknownTextSize];
  return LookupCodeName(code, text, sizeof(text), s_FunctionNames);
}

const char* DbgEventName(ULONG code) {
  static char text[kUnknownTextSize];
  return LookupCodeName(code, text, sizeof(text), s_EventNames);
}

const char* DbgUmdName(ULONG index) {
  static char text[kUnknownTextSize];
  return LookupCodeName(index, text, sizeof(text), s_UmdNames);
}

const char* DbgLockName(ULONG id) {
  static char text[kUnknownTextSize];
  return LookupCodeName(id, text, sizeof(text), s_LockNames);
}

const char* DbgStatusName(QD_STATUS status) {
  static char text[kUnknownTextSize];
  return LookupCodeName(status, text, sizeof(text), s_StatusNames);
}

const char* DbgDbtName(ULONG code) {
  static char text[kUnknownTextSize];
  return LookupCodeName(code, text, sizeof(text), s_DbtNames);
}

const char* DbgGuidName(const GUID& guid) {
  static char text[kUnknownTextSize];
  return LookupGuidName(guid, text, sizeof(text), g_DriverGuidTable);
}
