// What the mouse kind's units share: its block, the features that step aside
// while a client holds their buttons, and the driver parameters of its
// resolution.
#pragma once

#include "HidFrame.h"

struct tDevice;
struct tHWEvent;

extern tHidKind g_HidMouseKind;

// Why smart scroll is held off: a client's registration, a button mapping.
constexpr ULONG HID_REASON_REGISTRATION = 1;
constexpr ULONG HID_REASON_MAPPING = 2;

// The filter driver's resolution parameters of the mouse interface.
constexpr ULONG ID_PARAMETER_DPI_TABLE = 2200;
constexpr ULONG ID_PARAMETER_DPI_BUTTONS = 2201;
constexpr ULONG ID_PARAMETER_DPI_INDEX = 2202;
constexpr ULONG ID_PARAMETER_DPI_PRESCALER = 2203;
constexpr ULONG HID_SCALE_ONE = 4096;  // 4.12 fixed point

HIDMDEVINFO* HidMouseInfo(tDevice* pDevice);
// A capability of the device's own; 0 when its capabilities are not loaded.
ULONG HidMouseCap(const tDevice* pDevice, ULONG capability, ULONG combine = 0);
// The whole set of the mouse: movement, wheel, pan, buttons and remapping.
// The caller holds hHidDataMutex.
QD_STATUS HidMouseSendSet(tDevice* pDevice, HIDMDEVINFO* pInfo);

void HidMouseInitFeatures(HIDMDEVINFO* pInfo);
QD_STATUS HidSpecialButtonFeatures(tDevice* pDevice, tHWEvent* pHWEvent, ULONG ulButtons, ULONG ulChanged,
                                   ULONG ulReason);
void HidUpdateAirFeature(tDevice* pDevice, HIDMDEVINFO* pInfo, ULONG index, ULONG ulButtons, ULONG ulChanged);

// Parameters of the driver: a read of exactly ulExpected bytes unless
// pulReturned takes the length; a write of the id followed by the value.
QD_STATUS HidMouseGetParam(tDevice* pDevice, ULONG id, void* pBuffer, ULONG ulExpected, ULONG* pulReturned);
QD_STATUS HidMouseSetParam(tDevice* pDevice, ULONG id, const void* pValue, ULONG ulValueBytes);
QD_STATUS HidMouseSetPrescaler(tDevice* pDevice, ULONG x, ULONG y);

// The kind's own device functions; QD_INVALID_FUNCTION for any other.
QD_STATUS HidMouseIoControl(tDevice* pDevice, ULONG function, void* pData, ULONG* pReturnedSize);
extern const ULONG g_HidMouseFunctions[];
