// Names of the driver layer's codes and the device function descriptors,
// checked against lists kept here independently of the product tables.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "DbgNames.h"
#include "QdFunctions.h"
#include "QdGuids.h"
#include "QdLockIds.h"

namespace {

struct NamedCode {
  ULONG code;
  const char* name;
};

struct FunctionRow {
  ULONG code;
  const char* name;
  ULONG size;
  ULONG flags;
};

const FunctionRow kFunctions[] = {
    {0x00000000, "QD_REGISTER_EVENT", 96, 0x6},
    {0x00000001, "QD_UNREGISTER_EVENT", 8, 0x1},
    {0x00000002, "QD_DEVICE_READ", 4, 0x6},
    {0x00000003, "QD_DEVICE_WRITE", 8, 0x11},
    {0x00000004, "QD_GET_BATTERY_STATUS", 12, 0x6},
    {0x00000005, "QD_GET_CHANNEL_STATUS", 8, 0x6},
    {0x00000006, "QD_GET_DRIVER_VERSION", 8, 0x12},
    {0x00000007, "QD_SEND_INPUT", 32, 0x5},
    {0x00000008, "QD_GET_CAPABILITY", 24, 0x6},
    {0x00000009, "QD_GET_POWER_STATUS", 24, 0x12},  // 28 from newer callers
    {0x0000000A, "QD_GET_LAST_USED_DEVICE", 8, 0x2},
    {0x0000000B, "QD_FAKE_DEVICE_ARRIVAL", 0, 0x0},
    {0x0000000C, "QD_GET_DEVICE_DETAILS", 140, 0x6},
    {0x0000000D, "QD_GET_MOUSE_DRIVER_TYPE", 12, 0x6},
    {0x0000000E, "QD_SET_MOUSE_DRIVER_TYPE", 12, 0x5},
    {0x0000000F, "QD_HOT_WRITE", 48, 0x1},
    {0x00000010, "QD_SET_POWER_STATUS", 28, 0x5},
    {0x00000011, "QD_GET_REGISTER", 48, 0x6},
    {0x00000012, "QD_SET_REGISTER", 48, 0x5},
    {0x00000013, "QD_GET_DEVICE_FEATURE", 16, 0x6},
    {0x00000014, "QD_SET_DEVICE_FEATURE", 16, 0x5},
    {0x00000015, "QD_GET_3GWHEEL_STATE", 20, 0x6},
    {0x00000016, "QD_SET_3GWHEEL_STATE", 20, 0x5},
    {0x00000017, "QD_GET_TIME_STAMP", 24, 0x5},
    {0x00000018, "QD_GET_RADIO_SIGNAL", 20, 0x6},
    {0x00000019, "QD_GET_DEVICE_DUMP", 32, 0x6},
    {0x0000001A, "QD_GET_BACKLIGHT_SETTINGS", 16, 0x6},
    {0x0000001B, "QD_SET_BACKLIGHT_TIMEOUT", 16, 0x5},
    {0x0000001C, "QD_GET_BACKLIGHT_INTENSITY", 16, 0x6},
    {0x0000001D, "QD_GET_FEATURE_CACHE_PATH", 268, 0x6},
    {0x01000000, "QD_GET_MOUSE_SPEED", 12, 0x6},
    {0x01000001, "QD_SET_MOUSE_SPEED", 12, 0x5},
    {0x01000002, "QD_GET_MOUSE_ACCELERATION", 8, 0x6},
    {0x01000003, "QD_SET_MOUSE_ACCELERATION", 8, 0x5},
    {0x01000004, "QD_GET_MOUSE_BUTTON_MAPPING", 12, 0x6},
    {0x01000005, "QD_SET_MOUSE_BUTTON_MAPPING", 12, 0x5},
    {0x01000006, "QD_GET_MOUSE_CHORDING_DELAY", 8, 0x6},
    {0x01000007, "QD_SET_MOUSE_CHORDING_DELAY", 8, 0x5},
    {0x01000008, "QD_GET_MOUSE_ORIENTATION", 8, 0x6},
    {0x01000009, "QD_SET_MOUSE_ORIENTATION", 8, 0x5},
    {0x0100000A, "QD_GET_MOUSE_KEEN_SCROLL", 8, 0x6},
    {0x0100000B, "QD_SET_MOUSE_KEEN_SCROLL", 8, 0x5},
    {0x0100000C, "QD_GET_MOUSE_BUTTON_SWAPPING", 16, 0x6},
    {0x0100000D, "QD_SET_MOUSE_BUTTON_SWAPPING", 16, 0x5},
    {0x0100000E, "QD_GET_MOUSE_RESOLUTION", 16, 0x6},
    {0x0100000F, "QD_SET_MOUSE_RESOLUTION", 16, 0x5},
    {0x01000010, "QD_GET_MOUSE_GAMING_FLAGS", 12, 0x6},
    {0x01000011, "QD_SET_MOUSE_GAMING_FLAGS", 12, 0x5},
    {0x01000012, "QD_GET_MOUSE_RESOLUTION_XY", 20, 0x6},
    {0x01000013, "QD_SET_MOUSE_RESOLUTION_XY", 20, 0x5},
    {0x01000014, "QD_GET_MOUSE_REPORT_RATE", 8, 0x6},
    {0x01000015, "QD_SET_MOUSE_REPORT_RATE", 8, 0x5},
    {0x01000016, "QD_GET_MOUSE_SENSOR_RESOLUTION", 8, 0x6},
    {0x01000017, "QD_SET_MOUSE_SENSOR_RESOLUTION", 8, 0x5},
    {0x01000018, "QD_SET_MOUSE_REPORT_RATE_ACC", 8, 0x5},
    {0x01000019, "QD_GET_MOUSE_RES_CHANGE_BTN", 8, 0x6},
    {0x0100001A, "QD_SET_MOUSE_RES_CHANGE_BTN", 8, 0x5},
    {0x0100001B, "QD_GET_MOUSE_RESOLUTION_LIST", 140, 0x6},
    {0x0100001C, "QD_SET_MOUSE_RESOLUTION_LIST", 140, 0x5},
    {0x0100001D, "QD_GET_MOUSE_RESOLUTION_INDEX", 8, 0x6},
    {0x0100001E, "QD_SET_MOUSE_RESOLUTION_INDEX", 8, 0x5},
    {0x0100001F, "QD_GET_MOUSE_RESOLUTION_BUTTONS", 12, 0x12},
    {0x01000020, "QD_SET_MOUSE_RESOLUTION_BUTTONS", 12, 0x11},
    {0x01000021, "QD_GET_MOUSE_SLEEP_SETTINGS", 8, 0x6},
    {0x01000022, "QD_SET_MOUSE_SLEEP_SETTINGS", 8, 0x5},
    {0x01000023, "QD_GET_MOUSE_WHEEL_ACCELERATION", 24, 0x6},
    {0x01000024, "QD_SET_MOUSE_WHEEL_ACCELERATION", 24, 0x5},
    {0x01000025, "QD_GET_MOUSE_WHEEL_FILTER", 20, 0x6},
    {0x01000026, "QD_SET_MOUSE_WHEEL_FILTER", 20, 0x5},
    {0x01000027, "QD_GET_MOUSE_WHEEL_SPEED", 12, 0x6},
    {0x01000028, "QD_SET_MOUSE_WHEEL_SPEED", 12, 0x5},
    {0x01000029, "QD_GET_MOUSE_HSCROLL_ACCELERATION", 24, 0x6},
    {0x0100002A, "QD_SET_MOUSE_HSCROLL_ACCELERATION", 24, 0x5},
    {0x0100002B, "QD_GET_MOUSE_HSCROLL_SPEED", 12, 0x6},
    {0x0100002C, "QD_SET_MOUSE_HSCROLL_SPEED", 12, 0x5},
    {0x0100002D, "QD_GET_MOUSE_AIR_FEATURE", 32, 0x6},
    {0x0100002E, "QD_SET_MOUSE_AIR_FEATURE", 32, 0x5},
    {0x0100002F, "QD_GET_MOUSE_ACCELERATION_CURVE", 140, 0x6},
    {0x01000030, "QD_SET_MOUSE_ACCELERATION_CURVE", 140, 0x5},
    {0x01000031, "QD_SET_CHORDING_PARMS", 12, 0x6},
    {0x01000032, "QD_GET_MOUSE_WHEEL_RESOLUTION", 12, 0x12},
    {0x01000033, "QD_SET_MOUSE_WHEEL_RESOLUTION", 12, 0x11},
    {0x01000034, "QD_GET_MOUSE_SENSOR_TOGGLE", 20, 0x6},
    {0x01000035, "QD_SET_MOUSE_SENSOR_TOGGLE", 20, 0x5},
    {0x01000036, "QD_SET_MOUSE_IN_USE_EVENT", 16, 0x6},
    {0x02000000, "QD_GET_KBD_CRYPTO_KEY", 72, 0x6},
    {0x02000001, "QD_GET_KBD_SECURED_STATE", 12, 0x6},
    {0x02000002, "QD_SET_KBD_FLOCK_STATE", 8, 0x5},
    {0x02000003, "QD_GET_KBD_FLOCK_STATE", 8, 0x6},
    {0x02000004, "QD_SET_KBD_SWHEELACC_STATE", 8, 0x5},
    {0x02000005, "QD_GET_KBD_SWHEELACC_STATE", 8, 0x6},
    {0x02000006, "QD_GET_KBD_TOUCHPAD_CONFIG", 20, 0x6},
    {0x02000007, "QD_SET_KBD_TOUCHPAD_CONFIG", 20, 0x5},
    {0x02000008, "QD_GET_KBD_PLATFORM_MODE", 8, 0x6},
    {0x02000009, "QD_GET_KBD_FNKEY_STATE", 12, 0x6},
    {0x0200000A, "QD_SET_KBD_FNKEY_STATE", 12, 0x5},
    {0x03000000, "QD_SET_RCV_LOCK_STATE", 8, 0x5},
    {0x03000001, "QD_SET_RCV_MODE", 8, 0x5},
    {0x03000002, "QD_GET_RCV_MODE", 8, 0x6},
    {0x03000003, "QD_SET_RCV_FLOCK_STATE", 8, 0x6},
    {0x03000004, "QD_GET_RCV_FLOCK_STATE", 8, 0x5},
    {0x03000005, "QD_SET_RCV_SOFTWARE_PRESENT", 8, 0x5},
    {0x04000000, "QD_SET_DISPLAY_MODE", 12, 0x5},
    {0x04000001, "QD_SET_DISPLAY_LINES", 32, 0x5},
    {0x04000002, "QD_SET_DISPLAY_CONTROL", 16, 0x5},
    {0x04000003, "QD_SET_LOCAL_MESSAGES", 32, 0x5},
    {0x04000004, "QD_SET_DISPLAY_TIME", 32, 0x5},
    {0x04000005, "QD_SET_DISPLAY_TIME_FORMAT", 36, 0x5},
    {0x04000006, "QD_GET_LOCAL_MESSAGES", 32, 0x6},
    {0x04000007, "QD_GET_DISPLAY_MODE", 12, 0x6},
    {0x04000008, "QD_SET_DISPLAY_CALC_FORMAT", 12, 0x5},
    {0x04000009, "QD_SET_DISPLAY_TEMP_FORMAT", 20, 0x5},
    {0x05000000, "QD_GET_EXT_AUDIO_DEVICES_STATE", 12, 0x6},
};

// Named for trace lines but without a descriptor.
const NamedCode kExtraFunctionNames[] = {
    {0x05000001, "QD_GET_AUDIO_FEATURE"},
    {0x05000002, "QD_SET_AUDIO_FEATURE"},
    {0x06000000, "QD_LAST_FUNCTION"},
};

const NamedCode kEvents[] = {
    {0, "QD_EVENT_DEVICE_ARRIVAL"},
    {1, "QD_EVENT_DEVICE_REMOVAL"},
    {2, "QD_EVENT_READ_COMPLETE"},
    {3, "QD_EVENT_UNKNOWN_DEVICE"},
    {4, "QD_EVENT_HOT_STATUS"},
    {5, "QD_EVENT_USER_SESSION"},
    {7, "QD_EVENT_DEVICE_DUMP"},
    {8, "QD_EVENT_CURSOR_SETT_CHANGED"},
    {0x1000000, "QD_EVENT_MOUSE_BUTTON"},
    {0x1000001, "QD_EVENT_MOUSE_MOVE"},
    {0x1000002, "QD_EVENT_MOUSE_WHEEL"},
    {0x1000003, "QD_EVENT_MOUSE_STATUS"},
    {0x1000004, "QD_EVENT_MOUSE_EXTRA_BUTTONS"},
    {0x1000005, "QD_EVENT_MOUSE_H_SCROLL"},
    {0x1000006, "QD_EVENT_MOUSE_GESTURE"},
    {0x2000000, "QD_EVENT_KEYBOARD_KEY"},
    {0x2000001, "QD_EVENT_KEYBOARD_STATUS"},
    {0x2000002, "QD_EVENT_KEYBOARD_WHEEL"},
    {0x3000000, "QD_EVENT_RECEIVER_STATUS"},
    {0x4000000, "QD_EVENT_DISPLAY_CLEAR"},
    {0x4000001, "QD_EVENT_CALCULATOR_RESULT"},
    {0x4000002, "QD_EVENT_DISPLAY_STATUS"},
    {0x4000003, "QD_EVENT_MENU_ITEM"},
    {0x6000000, "QD_EVENT_LAST_EVENT"},
    {0x6000001, "QD_EVENT_NO_EVENT"},
};

const NamedCode kModules[] = {
    {0, "UMD_DEVICE_MGR"},
    {1, "UMD_GLIDEMARK"},
    {2, "UMD_KEYTIDE"},
    {3, "UMD_DEBUG"},
    {4, "UMD_XRPP"},
    {5, "UMD_USBFILT"},
    {6, "UMD_HIDFILT_MOUSE"},
    {7, "UMD_HIDFILT_CC"},
    {8, "UMD_HIDFILT_NAV"},
    {9, "UMD_MOUFILT"},
    {10, "UMD_HIDFILT_POWER"},
    {11, "UMD_HIDFILT_NONCC"},
    {13, "UMD_MAX_INDEX"},
};

const NamedCode kStatuses[] = {
    {0, "QD_SUCCESS"},
    {1, "QD_MORE_PROCESSING_REQUIRED"},
    {3, "QD_HARDWARE_ERROR"},
    {4, "QD_CLIENT_UNLOADED"},
    {0x1E, "QD_FORWARD_TO_ANOTHER_UMD"},
    {0x80000001, "QD_INVALID_PARAMETER"},
    {0x80000002, "QD_INVALID_SIZE"},
    {0x80000003, "QD_INVALID_POINTER"},
    {0x80000004, "QD_LOW_RESOURCES"},
    {0x80000005, "QD_MAIN_PROCESS_ERROR"},
    {0x80000006, "QD_INVALID_DUID"},
    {0x80000007, "QD_INVALID_FUNCTION"},
    {0x80000008, "QD_INVALID_EVENT"},
    {0x8000000A, "QD_DEVICE_REMOVAL"},
    {0x8000000B, "QD_LIST_OVERFLOW"},
    {0x8000000C, "QD_INTERNAL_ERROR"},
    {0x8000000D, "QD_INVALID_CALLBACK"},
    {0x8000000E, "QD_INVALID_HANDLE"},
    {0x8000000F, "QD_EXCLUSIVE_CONFLICT"},
    {0x80000010, "QD_IOCONTROL_ERROR"},
    {0x80000011, "QD_UNSUCCESSFULL"},
    {0x80000012, "QD_TIMEOUT"},
    {0x80000013, "QD_NOT_IMPLEMENTED"},
    {0x80000014, "QD_SEQUENCE_ERROR"},
    {0x80000015, "QD_DEVICE_NOT_CAPABLE"},
    {0x80000016, "QD_DEVICE_INVALID_STATUS"},
    {0x80000017, "QD_DEVICE_NOT_CONNECTED"},
    {0x80000018, "QD_SESSION_LOCKED"},
    {0x80000019, "QD_EVENT_DUPLICATION"},
    {0x8000001A, "QD_DLL_OR_FUNCTION_NOT_FOUND"},
    {0x8000001B, "QD_SYSTEM_ERROR"},
    {0x8000001C, "QD_REGISTRY_ERROR"},
    {0x8000001D, "QD_DEVICE_RETURNED_INVALID_DATA"},
    {0x8000001E, "QD_MUTEX_ERROR"},
};

const NamedCode kLockOwners[] = {
    {0, "LOCK_DoNotAcquireLock"},
    {1, "LOCK_CreateDeviceMgr"},
    {2, "LOCK_SetupFLockModeCallback"},
    {3, "LOCK_DeviceParseList"},
    {4, "LOCK_DeviceUnregisterEvent"},
    {5, "LOCK_MainDeviceIoControlThread"},
    {6, "LOCK_DeviceGetPowerStatus"},
    {7, "LOCK_IsDeviceMatchingExclusiveFilter"},
    {8, "LOCK_DeviceMgrDispatchEvent"},
    {9, "LOCK_DeviceMgrInitialArrivalThread"},
    {10, "LOCK_DeviceMgrExclusiveRemovalThread"},
    {18, "LOCK_GlidemarkMouseExtraButtonsCallback"},
    {19, "LOCK_GlidemarkReceiverStatusChangeCallback"},
    {20, "LOCK_GlidemarkDeviceInit"},
    {21, "LOCK_GlidemarkScanDeviceReceiver"},
    {22, "LOCK_GlidemarkScanDeviceMouse"},
    {23, "LOCK_GlidemarkDisplayCreate"},
    {24, "LOCK_GlidemarkDispatchEvent"},
    {30, "LOCK_HIDKbdProcessUSBDevice"},
    {31, "LOCK_HIDKbdProcessUSBFilter"},
    {32, "LOCK_HIDKbdScanReceiver"},
    {33, "LOCK_PS2KbdProcessDevices"},
    {34, "LOCK_PS2DispatchKeyboardEvent"},
    {35, "LOCK_KeytideReceiverStatusChangeCallback"},
    {36, "LOCK_HIDKBDKeyboardNotificationThread"},
    {42, "LOCK_XPPDeviceCheckChannelCallback"},
    {43, "LOCK_XPPDeviceInit"},
    {44, "LOCK_XPPReconfiguratorThread"},
    {45, "LOCK_XPPFifoThread"},
    {46, "LOCK_XPPRemoveFromHandle"},
    {47, "LOCK_XPPRcvInitEmbedded"},
    {48, "LOCK_XPPProcessReadMain"},
    {49, "LOCK_XPPProcessReadRecursive"},
    {51, "LOCK_XPPPowerDownTimerCallback"},
    {52, "LOCK_XPPSetDisconnectedState"},
    {55, "LOCK_XPPRcvProcessConnect"},
    {62, "LOCK_USBProcessEventMain"},
    {63, "LOCK_USBProcessEventRecursive"},
    {68, "LOCK_HidMouseExtraButtonsCallback"},
    {72, "LOCK_Unknown7"},
    {73, "LOCK_Unknown11"},
    {74, "LOCK_Unknown12"},
    {75, "LOCK_Unknown13"},
    {76, "LOCK_Unknown14"},
    {77, "LOCK_Unknown15"},
    {78, "LOCK_Unknown16"},
    {79, "LOCK_Unknown17"},
    {80, "LOCK_Unknown21"},
    {81, "LOCK_Unknown24"},
    {82, "LOCK_Unknown27"},
    {83, "LOCK_Unknown30"},
    {84, "LOCK_Unknown31"},
    {85, "LOCK_Unknown32"},
    {86, "LOCK_Unknown39"},
    {87, "LOCK_Unknown49"},
    {88, "LOCK_Unknown52"},
    {89, "LOCK_Unknown53"},
    {90, "LOCK_Unknown58"},
    {91, "LOCK_Unknown60"},
    {92, "LOCK_Unknown70"},
    {93, "LOCK_Unknown74"},
    {94, "LOCK_Unknown75"},
    {95, "LOCK_Unknown76"},
    {96, "LOCK_Unknown128"},
    {97, "LOCK_Unknown142"},
    {98, "LOCK_Unknown143"},
    {99, "LOCK_Unknown144"},
};
// Platform values of the device-change codes.
const NamedCode kDeviceChanges[] = {
    {0x0007, "DBT_DEVNODES_CHANGED"},
    {0x0017, "DBT_QUERYCHANGECONFIG"},
    {0x0018, "DBT_CONFIGCHANGED"},
    {0x0019, "DBT_CONFIGCHANGECANCELED"},
    {0x8000, "DBT_DEVICEARRIVAL"},
    {0x8001, "DBT_DEVICEQUERYREMOVE"},
    {0x8002, "DBT_DEVICEQUERYREMOVEFAILED"},
    {0x8003, "DBT_DEVICEREMOVEPENDING"},
    {0x8004, "DBT_DEVICEREMOVECOMPLETE"},
    {0x8005, "DBT_DEVICETYPESPECIFIC"},
    {0x8006, "DBT_CUSTOMEVENT"},
    {0xFFFF, "DBT_USERDEFINED"},
};

struct NamedGuid {
  const char* text;  // registry form
  const char* name;
};

// In table order.
const NamedGuid kDriverGuids[] = {
    {"{78BB0AFC-68EA-4FC2-8499-9AE9D54A3A0E}", "GUID_CLASS_TARVELLO_USB_KBD"},
    {"{4C55B846-B486-4563-9E67-3DBFD5AB7784}", "GUID_CLASS_TARVELLO_USB_KEYBOARD"},
    {"{D21A038A-7762-4451-A518-D571B1A7A24A}", "GUID_INTERFACE_RAWPDO_THIDFILT_MOUSE"},
    {"{A977F711-0C14-45CB-BD65-36DA522B189A}", "GUID_INTERFACE_RAWPDO_THIDFILT_KEYBOARD"},
    {"{B5E864B5-7ECA-4CCF-B2A0-46B2943FD5DF}", "GUID_INTERFACE_RAWPDO_THIDFILT_CC"},
    {"{45D4F13C-C265-4BD3-AC6C-2FE6F658DFCE}", "GUID_INTERFACE_RAWPDO_THIDFILT_POWER"},
    {"{16EF6E55-4DBC-48B1-B9E4-4EDB13292F0F}", "GUID_INTERFACE_RAWPDO_THIDFILT_WHEEL"},
    {"{F2133CE8-AC86-4BE0-9F62-7E2DDA8B14A1}", "GUID_INTERFACE_RAWPDO_THIDFILT_OTHER"},
    {"{EFBBD94F-3314-42EF-A495-4389F3715704}", "GUID_INTERFACE_RAWPDO_TMOUFILT"},
    {"{6DD417D2-0190-4B35-9130-393E2BE632D0}", "GUID_INTERFACE_RAWPDO_TUSBFILT"},
    {"{F117B9B3-6E65-11D2-A148-00001C2053DE}", "GUID_CLASS_TARVELLO_LEGACY_MOUSE"},
};

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" by hand, so the test does not
// lean on the formatting code it checks.
GUID ParseGuid(const char* text) {
  std::string hex;
  for (const char* p = text; *p; ++p) {
    if (*p != '{' && *p != '}' && *p != '-') hex += *p;
  }
  EXPECT_EQ(hex.size(), 32u) << text;
  auto field = [&](size_t at, size_t digits) {
    return std::stoul(hex.substr(at, digits), nullptr, 16);
  };
  GUID guid{};
  guid.Data1 = field(0, 8);
  guid.Data2 = static_cast<unsigned short>(field(8, 4));
  guid.Data3 = static_cast<unsigned short>(field(12, 4));
  for (size_t i = 0; i < 8; ++i) {
    guid.Data4[i] = static_cast<unsigned char>(field(16 + 2 * i, 2));
  }
  return guid;
}

bool SameGuid(const GUID& a, const GUID& b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }

template <size_t N>
void ExpectNames(const NamedCode (&table)[N], const char* (*lookup)(ULONG)) {
  for (const NamedCode& entry : table) {
    EXPECT_STREQ(lookup(entry.code), entry.name) << "code 0x" << std::hex << entry.code;
  }
}

const char* StatusName(ULONG status) { return DbgStatusName(status); }

}  // namespace

// ---------------------------------------------------------------------------
// Named codes.

TEST(DbgNames, EveryFunctionCodeHasItsName) {
  for (const FunctionRow& row : kFunctions) {
    EXPECT_STREQ(DbgFunctionName(row.code), row.name) << "code 0x" << std::hex << row.code;
  }
  ExpectNames(kExtraFunctionNames, DbgFunctionName);
}

TEST(DbgNames, EveryEventModuleStatusLockAndDeviceChangeHasItsName) {
  ExpectNames(kEvents, DbgEventName);
  ExpectNames(kModules, DbgUmdName);
  ExpectNames(kStatuses, StatusName);
  ExpectNames(kLockOwners, DbgLockName);
  ExpectNames(kDeviceChanges, DbgDbtName);
  EXPECT_EQ(std::size(kLockOwners), 67u);
}

TEST(DbgNames, EveryDriverGuidHasItsName) {
  for (const NamedGuid& entry : kDriverGuids) {
    EXPECT_STREQ(DbgGuidName(ParseGuid(entry.text)), entry.name) << entry.text;
  }
}

// ---------------------------------------------------------------------------
// Codes without a name print as digits.

TEST(DbgNames, UnnamedCodesPrintAsNumbers) {
  struct Case {
    const char* (*lookup)(ULONG);
    ULONG code;
    const char* text;
  } const cases[] = {
      {DbgFunctionName, 100000, "100000"},       // last value printed in decimal
      {DbgFunctionName, 100001, "0x000186A1"},   // first value printed in hex
      {DbgFunctionName, 0x01000037, "0x01000037"},
      {DbgFunctionName, 0x0000001E, "30"},
      {StatusName, 0x80000009, "0x80000009"},
      {StatusName, 2, "2"},
      {DbgUmdName, UMD_HIDFILT_OTHER, "12"},
      {DbgUmdName, 14, "14"},
      {DbgLockName, LOCK_RequestRemovalAllUmds, "110"},
      {DbgLockName, 11, "11"},
      {DbgEventName, QD_EVENT_ENUMERATION_COMPLETE, "6"},
      {DbgEventName, 0xFFFFFFFF, "0xFFFFFFFF"},
      {DbgDbtName, 0x8007, "32775"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.lookup(c.code), c.text) << "code 0x" << std::hex << c.code;
  }
}

TEST(DbgNames, UnknownGuidPrintsInUpperCaseRegistryForm) {
  const GUID unknown = {0x0123abcd, 0x4ef5, 0xa6b7, {0xc8, 0xd9, 0xea, 0xfb, 0x0c, 0x1d, 0x2e, 0x3f}};
  EXPECT_STREQ(DbgGuidName(unknown), "{0123ABCD-4EF5-A6B7-C8D9-EAFB0C1D2E3F}");
  EXPECT_STREQ(DbgGuidName(GUID{}), "{00000000-0000-0000-0000-000000000000}");
}

TEST(DbgNames, LookupWritesUnknownCodesIntoTheCallersBuffer) {
  const tCodeName table[] = {{7, "first"}, {7, "second"}, {0, nullptr}};
  char buffer[50];
  EXPECT_STREQ(LookupCodeName(7, buffer, sizeof(buffer), table), "first");

  const char* text = LookupCodeName(0, buffer, sizeof(buffer), table);
  EXPECT_EQ(text, buffer);  // the end entry's code 0 is no match
  EXPECT_STREQ(text, "0");

  char small[5];
  EXPECT_STREQ(LookupCodeName(0x80000001, small, sizeof(small), table), "0x80");
}

TEST(DbgNames, GuidLookupComparesAllSixteenBytes) {
  GUID almost = GUID_INTERFACE_RAWPDO_TMOUFILT;
  almost.Data4[7] ^= 1;
  char buffer[50];
  EXPECT_STREQ(LookupGuidName(almost, buffer, sizeof(buffer), g_DriverGuidTable),
               "{EFBBD94F-3314-42EF-A495-4389F3715705}");
  EXPECT_STREQ(LookupGuidName(GUID_INTERFACE_RAWPDO_TMOUFILT, buffer, sizeof(buffer),
                              g_DriverGuidTable),
               "GUID_INTERFACE_RAWPDO_TMOUFILT");
}

// ---------------------------------------------------------------------------
// The driver GUID table the filter modules take their interface classes from.

TEST(DriverGuids, TableHoldsTheClassesInOrder) {
  ASSERT_EQ(QD_DRIVER_GUID_COUNT, std::size(kDriverGuids));
  for (size_t i = 0; i < std::size(kDriverGuids); ++i) {
    EXPECT_TRUE(SameGuid(g_DriverGuidTable[i].guid, ParseGuid(kDriverGuids[i].text))) << i;
    EXPECT_STREQ(g_DriverGuidTable[i].name, kDriverGuids[i].name) << i;
  }
  EXPECT_EQ(g_DriverGuidTable[QD_DRIVER_GUID_COUNT].name, nullptr);

  const GUID* const named[] = {
      &GUID_CLASS_TARVELLO_USB_KBD,          &GUID_CLASS_TARVELLO_USB_KEYBOARD,
      &GUID_INTERFACE_RAWPDO_THIDFILT_MOUSE, &GUID_INTERFACE_RAWPDO_THIDFILT_KEYBOARD,
      &GUID_INTERFACE_RAWPDO_THIDFILT_CC,    &GUID_INTERFACE_RAWPDO_THIDFILT_POWER,
      &GUID_INTERFACE_RAWPDO_THIDFILT_WHEEL, &GUID_INTERFACE_RAWPDO_THIDFILT_OTHER,
      &GUID_INTERFACE_RAWPDO_TMOUFILT,       &GUID_INTERFACE_RAWPDO_TUSBFILT,
  };
  for (size_t i = 0; i < std::size(named); ++i) {
    EXPECT_TRUE(SameGuid(*named[i], ParseGuid(kDriverGuids[i].text))) << kDriverGuids[i].name;
  }
}

// ---------------------------------------------------------------------------
// Function descriptors.

TEST(FunctionTable, EveryFunctionHasItsSizeAndChecks) {
  for (const FunctionRow& row : kFunctions) {
    const tFunctionDescriptor* descriptor = nullptr;
    ASSERT_EQ(QdLookupFunction(QD_FUNCTION_TYPE(row.code), row.code, &descriptor), QD_SUCCESS)
        << row.name;
    ASSERT_NE(descriptor, nullptr) << row.name;
    EXPECT_EQ(descriptor->ulFunction, row.code) << row.name;
    EXPECT_EQ(descriptor->ulSize, row.size) << row.name;
    EXPECT_EQ(descriptor->ulFlags, row.flags) << row.name;
    EXPECT_EQ(descriptor->ulReserved, 0u) << row.name;
  }
}

TEST(FunctionTable, RowsHoldTheirTypesFunctionsInIndexOrder) {
  const ULONG counts[QD_DEVICETYPE_COUNT] = {30, 55, 11, 6, 10, 1};
  size_t total = 0;
  for (ULONG type = 0; type < QD_DEVICETYPE_COUNT; ++type) {
    const tFunctionTable& row = g_FunctionTable[type];
    ASSERT_EQ(row.ulCount, counts[type]) << "type " << type;
    for (ULONG i = 0; i < row.ulCount; ++i) {
      EXPECT_EQ(row.pDescriptors[i].ulFunction, type << 24 | i) << "type " << type;
    }
    total += row.ulCount;
  }
  EXPECT_EQ(total, std::size(kFunctions));
}

TEST(FunctionTable, LookupRefusesFunctionsTheDeviceCannotRun) {
  struct Case {
    ULONG deviceType;
    ULONG function;
    QD_STATUS status;
  } const cases[] = {
      {QD_DEVICETYPE_MOUSE, 0x01000037, QD_INVALID_FUNCTION},     // mouse indexes end at 54
      {QD_DEVICETYPE_MOUSE, 0x01000036, QD_SUCCESS},
      {QD_DEVICETYPE_MOUSE, 0x0000001D, QD_SUCCESS},              // global runs anywhere
      {QD_DEVICETYPE_MOUSE, 0x0000001E, QD_INVALID_FUNCTION},
      {QD_DEVICETYPE_AUDIO, 0x05000001, QD_INVALID_FUNCTION},     // named, no descriptor
      {QD_DEVICETYPE_AUDIO, 0x05000000, QD_SUCCESS},
      {QD_DEVICETYPE_KEYBOARD, 0x01000000, QD_INVALID_FUNCTION},  // another type's function
      {QD_DEVICETYPE_GLOBAL, 0x01000000, QD_INVALID_FUNCTION},
      {QD_DEVICETYPE_RECEIVER, 0x03000005, QD_SUCCESS},
      {QD_DEVICETYPE_RECEIVER, 0x03000006, QD_INVALID_FUNCTION},
      {QD_DEVICETYPE_DISPLAY, 0x04000009, QD_SUCCESS},
      {QD_DEVICETYPE_DISPLAY, 0x0400000A, QD_INVALID_FUNCTION},
      {QD_DEVICETYPE_KEYBOARD, 0x0200000B, QD_INVALID_FUNCTION},
      {QD_DEVICETYPE_MOUSE, 0x00FFFFFF, QD_INVALID_FUNCTION},
      {QD_DEVICETYPE_MOUSE, 0x06000000, QD_INVALID_FUNCTION},     // end mark
      {6, 0x06000000, QD_INVALID_FUNCTION},                       // no such type's table
      {0xFF, 0xFF000000, QD_INVALID_FUNCTION},
      {6, 0x00000003, QD_SUCCESS},
  };
  for (const Case& c : cases) {
    const tFunctionDescriptor* descriptor = &g_FunctionTable[0].pDescriptors[0];
    EXPECT_EQ(QdLookupFunction(c.deviceType, c.function, &descriptor), c.status)
        << "type " << c.deviceType << " function 0x" << std::hex << c.function;
    if (c.status == QD_SUCCESS) {
      ASSERT_NE(descriptor, nullptr);
      EXPECT_EQ(descriptor->ulFunction, c.function);
    } else {
      EXPECT_EQ(descriptor, nullptr);
    }
  }
}

TEST(FunctionTable, DataSizeOfFixedAndVariableBlocks) {
  const tFunctionDescriptor* write = nullptr;
  const tFunctionDescriptor* speed = nullptr;
  ASSERT_EQ(QdLookupFunction(QD_DEVICETYPE_MOUSE, QD_DEVICE_WRITE, &write), QD_SUCCESS);
  ASSERT_EQ(QdLookupFunction(QD_DEVICETYPE_MOUSE, QD_SET_MOUSE_SPEED, &speed), QD_SUCCESS);

  alignas(4) unsigned char block[64] = {};
  const ULONG forty = 40;
  memcpy(block, &forty, sizeof(forty));
  EXPECT_EQ(QdFunctionDataSize(write, block), 40u);

  // A size word at an odd address is read all the same.
  memcpy(block + 1, &forty, sizeof(forty));
  EXPECT_EQ(QdFunctionDataSize(write, block + 1), 40u);

  // A fixed block's size is the descriptor's; its size word is checked later.
  const ULONG sixteen = 16;
  memcpy(block, &sixteen, sizeof(sixteen));
  EXPECT_EQ(QdFunctionDataSize(speed, block), 12u);

  // Without a block the nominal size stands, for the pointer check to refuse.
  EXPECT_EQ(QdFunctionDataSize(write, nullptr), 8u);
}
