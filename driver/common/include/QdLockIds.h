// Remove-lock owner identifiers: who takes a remove lock. They label the lock
// operations in trace lines and mean nothing else.
#pragma once

#include "QdTypes.h"

constexpr ULONG LOCK_DoNotAcquireLock                      = 0;
constexpr ULONG LOCK_CreateDeviceMgr                       = 1;
constexpr ULONG LOCK_SetupFLockModeCallback                = 2;
constexpr ULONG LOCK_DeviceParseList                       = 3;
constexpr ULONG LOCK_DeviceUnregisterEvent                 = 4;
constexpr ULONG LOCK_MainDeviceIoControlThread             = 5;
constexpr ULONG LOCK_DeviceGetPowerStatus                  = 6;
constexpr ULONG LOCK_IsDeviceMatchingExclusiveFilter       = 7;
constexpr ULONG LOCK_DeviceMgrDispatchEvent                = 8;
constexpr ULONG LOCK_DeviceMgrInitialArrivalThread         = 9;
constexpr ULONG LOCK_DeviceMgrExclusiveRemovalThread       = 10;
constexpr ULONG LOCK_GlidemarkMouseExtraButtonsCallback    = 18;
constexpr ULONG LOCK_GlidemarkReceiverStatusChangeCallback = 19;
constexpr ULONG LOCK_GlidemarkDeviceInit                   = 20;
constexpr ULONG LOCK_GlidemarkScanDeviceReceiver           = 21;
constexpr ULONG LOCK_GlidemarkScanDeviceMouse              = 22;
constexpr ULONG LOCK_GlidemarkDisplayCreate                = 23;
constexpr ULONG LOCK_GlidemarkDispatchEvent                = 24;
constexpr ULONG LOCK_HIDKbdProcessUSBDevice                = 30;
constexpr ULONG LOCK_HIDKbdProcessUSBFilter                = 31;
constexpr ULONG LOCK_HIDKbdScanReceiver                    = 32;
constexpr ULONG LOCK_PS2KbdProcessDevices                  = 33;
constexpr ULONG LOCK_PS2DispatchKeyboardEvent              = 34;
constexpr ULONG LOCK_KeytideReceiverStatusChangeCallback   = 35;
constexpr ULONG LOCK_HIDKBDKeyboardNotificationThread      = 36;
constexpr ULONG LOCK_XPPDeviceCheckChannelCallback         = 42;
constexpr ULONG LOCK_XPPDeviceInit                         = 43;
constexpr ULONG LOCK_XPPReconfiguratorThread               = 44;
constexpr ULONG LOCK_XPPFifoThread                         = 45;
constexpr ULONG LOCK_XPPRemoveFromHandle                   = 46;
constexpr ULONG LOCK_XPPRcvInitEmbedded                    = 47;
constexpr ULONG LOCK_XPPProcessReadMain                    = 48;
constexpr ULONG LOCK_XPPProcessReadRecursive               = 49;
constexpr ULONG LOCK_XPPPowerDownTimerCallback             = 51;
constexpr ULONG LOCK_XPPSetDisconnectedState               = 52;
constexpr ULONG LOCK_XPPRcvProcessConnect                  = 55;
constexpr ULONG LOCK_USBProcessEventMain                   = 62;
constexpr ULONG LOCK_USBProcessEventRecursive              = 63;
constexpr ULONG LOCK_HidMouseExtraButtonsCallback          = 68;
constexpr ULONG LOCK_HidChordingButtonEventCallback        = 69;
constexpr ULONG LOCK_Unknown7                              = 72;
constexpr ULONG LOCK_Unknown11                             = 73;
constexpr ULONG LOCK_Unknown12                             = 74;
constexpr ULONG LOCK_Unknown13                             = 75;
constexpr ULONG LOCK_Unknown14                             = 76;
constexpr ULONG LOCK_Unknown15                             = 77;
constexpr ULONG LOCK_Unknown16                             = 78;
constexpr ULONG LOCK_Unknown17                             = 79;
constexpr ULONG LOCK_Unknown21                             = 80;
constexpr ULONG LOCK_Unknown24                             = 81;
constexpr ULONG LOCK_Unknown27                             = 82;
constexpr ULONG LOCK_Unknown30                             = 83;
constexpr ULONG LOCK_Unknown31                             = 84;
constexpr ULONG LOCK_Unknown32                             = 85;
constexpr ULONG LOCK_Unknown39                             = 86;
constexpr ULONG LOCK_Unknown49                             = 87;
constexpr ULONG LOCK_Unknown52                             = 88;
constexpr ULONG LOCK_Unknown53                             = 89;
constexpr ULONG LOCK_Unknown58                             = 90;
constexpr ULONG LOCK_Unknown60                             = 91;
constexpr ULONG LOCK_Unknown70                             = 92;
constexpr ULONG LOCK_Unknown74                             = 93;
constexpr ULONG LOCK_Unknown75                             = 94;
constexpr ULONG LOCK_Unknown76                             = 95;
constexpr ULONG LOCK_Unknown128                            = 96;
constexpr ULONG LOCK_Unknown142                            = 97;
constexpr ULONG LOCK_Unknown143                            = 98;
constexpr ULONG LOCK_Unknown144                            = 99;

// In use but not in the trace name table, so trace lines print it in decimal.
constexpr ULONG LOCK_RequestRemovalAllUmds                 = 110;

// The filter-module manager's owners.
constexpr ULONG LOCK_UmdCreateDevice                       = 79;
constexpr ULONG LOCK_UmdParseEventList                     = 105;
constexpr ULONG LOCK_UmdProcessDeviceChanges               = 106;
constexpr ULONG LOCK_UmdFoundDevice                        = 108;
constexpr ULONG LOCK_UmdProcessEvent                       = 109;
