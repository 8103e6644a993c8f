// The capabilities of a device model: indexes into tDevice::CapsList (the
// names of the model's CAP text), the bits that matter to more than one
// part, and how DeviceGetCapability combines a value with the parent's.
// Shared by the main process and the device modules.
#pragma once

#include <windows.h>

constexpr ULONG QD_CAP_BAT   = 0;   // battery kind
constexpr ULONG QD_CAP_CH    = 1;   // CH: channel
constexpr ULONG QD_CAP_CHLD  = 2;   // CHLD, CHLD1 to CHLD3: the models of declared children
constexpr ULONG QD_CAP_CHLD3 = 5;
constexpr ULONG QD_CAP_BT    = 6;
constexpr ULONG QD_CAP_WEAVE = 7;
constexpr ULONG QD_CAP_HIDE  = 8;   // bit set below
constexpr ULONG QD_CAP_SND   = 9;
constexpr ULONG QD_CAP_TCHPD = 10;
constexpr ULONG QD_CAP_TGW   = 11;  // 3G wheel, high-resolution wheel
constexpr ULONG QD_CAP_INTVL = 13;  // least time between two requests (ms)
constexpr ULONG QD_CAP_CWTM  = 14;  // request write time-out (ms)
constexpr ULONG QD_CAP_MRTY  = 15;  // retries of an unanswered request
constexpr ULONG QD_CAP_CRTM  = 16;  // answer time-out (ms)
constexpr ULONG QD_CAP_HATM  = 17;  // framed-transfer acknowledgement time-out (ms)
constexpr ULONG QD_CAP_MBRY  = 18;  // retries of a busy device
constexpr ULONG QD_CAP_BDLY  = 19;  // pause after a busy answer (ms)
constexpr ULONG QD_CAP_DEVIDX = 22; // device index of the protocol
constexpr ULONG QD_CAP_PWRTM = 23;  // power-down time-out (ms)
constexpr ULONG QD_CAP_DFU   = 24;
constexpr ULONG QD_CAP_BUT   = 25;  // button count
constexpr ULONG QD_CAP_MROL  = 26;  // wheel and horizontal scroll
constexpr ULONG QD_CAP_SMS   = 27;  // buttons that drive smart scroll
constexpr ULONG QD_CAP_RES   = 28;  // bit set of supported resolutions
constexpr ULONG QD_CAP_ACE   = 29;  // resolution above which the report-rate compensation is scaled down
constexpr ULONG QD_CAP_RATE  = 30;  // report rate: low bits 0-3, default bits 8-11
constexpr ULONG QD_CAP_SLP   = 31;
constexpr ULONG QD_CAP_RCB   = 32;  // resolution-change button
constexpr ULONG QD_CAP_CHRD  = 33;  // chording
constexpr ULONG QD_CAP_RFEAT = 34;  // buttons that carry an air feature
constexpr ULONG QD_CAP_RVC   = 35;
constexpr ULONG QD_CAP_KNAV  = 36;
constexpr ULONG QD_CAP_SECL  = 37;
constexpr ULONG QD_CAP_FKEY  = 38;
constexpr ULONG QD_CAP_TTBL  = 39;
constexpr ULONG QD_CAP_2DSCRL = 40;
constexpr ULONG QD_CAP_LN    = 44;
constexpr ULONG QD_CAP_CL    = 45;
constexpr ULONG QD_CAP_CALC  = 49;
constexpr ULONG QD_CAP_CLK   = 50;
constexpr ULONG QD_CAP_CLR   = 51;
constexpr ULONG QD_CAP_LEDS  = 52;
constexpr ULONG QD_CAP_ICON  = 53;
constexpr ULONG QD_CAP_LEDT  = 54;
constexpr ULONG QD_CAP_LEDI  = 55;
constexpr ULONG QD_CAP_LEDC  = 56;
constexpr ULONG QD_CAP_ICONT = 57;
constexpr ULONG QD_CAP_TEMP  = 58;
constexpr ULONG QD_CAP_MENU  = 59;
constexpr ULONG QD_CAP_BKLT  = 60;
constexpr ULONG QD_CAP_PSDET = 61;

constexpr DWORD QD_HIDECAP_HIDDEN = 0x1;  // never shown to clients
constexpr DWORD QD_HIDECAP_PROBE  = 0x2;  // probed by the report-protocol module
// Bits of QD_CAP_BAT that select the enhanced battery reporting.
constexpr DWORD QD_BATCAP_ENHANCED_MASK = 0x7000000;

// The value DeviceGetCapability answers for a device without capabilities.
constexpr ULONG QD_CAP_NOT_LOADED = 0xFFFFFFFF;

// How DeviceGetCapability combines a device's value with its parent's.
enum QD_CAP_COMBINE : ULONG {
  QD_CAP_OWN    = 0,  // the device's own value, no parent asked
  QD_CAP_AND    = 1,
  QD_CAP_OR     = 2,
  QD_CAP_XOR    = 3,
  QD_CAP_BOTH   = 4,  // 1 when both are non-zero
  QD_CAP_EITHER = 5,  // 1 when either is non-zero
  QD_CAP_MAX    = 6,
  QD_CAP_MIN    = 7,
  QD_CAP_SUM    = 8,
  QD_CAP_PARENT = 9,  // the parent's value
};

