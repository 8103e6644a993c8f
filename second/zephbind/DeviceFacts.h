// What the older line's programs read of a gaming mouse through the driver
// binding in the same way: its serial text and its firmware version.
#pragma once

#include <string>

#include "QdApi.h"

// DeviceSerialFromName of the device's model and name; false for the id -1
// or when the driver does not know the id.
bool ReadDeviceSerial(QD_DUID duid, std::wstring& serial);

// "%02X.%02X": the major number from byte 1 of instance 1 of register 0xF1,
// the minor from byte 2 of instance 2. The driver's status of the first
// failing request (QD_INVALID_DUID for the id -1); `version` then stays.
QD_STATUS ReadFirmwareVersion(QD_DUID duid, std::wstring& version);

// A mouse's live pointer settings in the driver; each the driver's status.
// A failed read leaves its outputs.
QD_STATUS ReadMouseSpeed(QD_DUID duid, int& x, int& y);
QD_STATUS WriteMouseSpeed(QD_DUID duid, int x, int y);
QD_STATUS ReadMouseAcceleration(QD_DUID duid, int& value);
QD_STATUS WriteMouseAcceleration(QD_DUID duid, int value);
// The speed as a float, and 1.0.
QD_STATUS WriteWheelSpeed(QD_DUID duid, unsigned speed);
