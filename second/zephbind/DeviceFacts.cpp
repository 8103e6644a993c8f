#include "DeviceFacts.h"

#include <cstring>
#include <cwchar>

#include "DeviceSerial.h"
#include "DrvBinding.h"
#include "QdFunctions.h"

namespace {

// QD_GET_REGISTER's record, 48 bytes.
struct tRegisterRequest {
  ULONGLONG Size;
  ULONG Kind;
  ULONG Register;
  ULONGLONG Length;
  void* Data;
  BYTE Reserved[16];
};
static_assert(sizeof(tRegisterRequest) == 48);

}  // namespace

bool ReadDeviceSerial(QD_DUID duid, std::wstring& serial) {
  if (duid == QD_INVALID_DUID_VALUE) return false;
  QD_DEVICEINFO info = {};
  info.Size = QD_DEVICEINFO_SIZE_BASE;
  // A device's identifier is its position in the driver's device list.
  if (PQD_GetDeviceInfo(duid, &info) != QD_SUCCESS) return false;
  const std::string text = DeviceSerialFromName(info.Model, info.sName);
  serial.assign(text.begin(), text.end());
  return true;
}

QD_STATUS ReadFirmwareVersion(QD_DUID duid, std::wstring& version) {
  if (duid == QD_INVALID_DUID_VALUE) return QD_INVALID_DUID;
  QD_DEVICEINFO info = {};
  info.Size = QD_DEVICEINFO_SIZE_BASE;
  if (const QD_STATUS status = PQD_GetDeviceInfo(duid, &info)) return status;
  BYTE answers[2][16] = {};
  for (int i = 0; i < 2; ++i) {
    answers[i][0] = static_cast<BYTE>(i + 1);
    tRegisterRequest request = {48, 0, 0xF1, 8, answers[i], {}};
    if (const QD_STATUS status = PQD_DeviceControl(duid, QD_GET_REGISTER, &request)) return status;
  }
  wchar_t text[16];
  swprintf(text, 16, L"%02X.%02X", answers[0][1], answers[1][2]);
  version = text;
  return QD_SUCCESS;
}

QD_STATUS ReadMouseSpeed(QD_DUID duid, int& x, int& y) {
  ULONG record[3] = {12, 0, 0};
  const QD_STATUS status = PQD_DeviceControl(duid, QD_GET_MOUSE_SPEED, record);
  if (status == QD_SUCCESS) {
    x = static_cast<int>(record[1]);
    y = static_cast<int>(record[2]);
  }
  return status;
}

QD_STATUS WriteMouseSpeed(QD_DUID duid, int x, int y) {
  ULONG record[3] = {12, static_cast<ULONG>(x), static_cast<ULONG>(y)};
  return PQD_DeviceControl(duid, QD_SET_MOUSE_SPEED, record);
}

QD_STATUS ReadMouseAcceleration(QD_DUID duid, int& value) {
  ULONG record[2] = {8, 0};
  const QD_STATUS status = PQD_DeviceControl(duid, QD_GET_MOUSE_ACCELERATION, record);
  if (status == QD_SUCCESS) value = static_cast<int>(record[1]);
  return status;
}

QD_STATUS WriteMouseAcceleration(QD_DUID duid, int value) {
  ULONG record[2] = {8, static_cast<ULONG>(value)};
  return PQD_DeviceControl(duid, QD_SET_MOUSE_ACCELERATION, record);
}

QD_STATUS WriteWheelSpeed(QD_DUID duid, unsigned speed) {
  struct {
    ULONG Size;
    float Speed;
    float Second;
  } record = {12, static_cast<float>(speed), 1.0f};
  return PQD_DeviceControl(duid, QD_SET_MOUSE_WHEEL_SPEED, &record);
}
