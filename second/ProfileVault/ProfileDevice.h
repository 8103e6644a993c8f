// The device access layer: the only part of ProfileVault that talks to the
// mouse, through the driver client library bound at run time. Every request
// is a register read or write, a long write, or a driver function.
#pragma once

#include <windows.h>

#include "DrvApi.h"
#include "ProfileVault.h"

// The serial of a raw device name (at most 64 bytes are read): the radio
// receiver's "SN:" form, the USB form (byte 12 zero) or the older form;
// "00000000" for a name that gives no serial of letters and digits.
void SerialFromRawName(const char* raw, char serial[11]);

// The family flags of a device model.
tDeviceFamily FamilyOfModel(ULONG model);

class CProfileDevice {
 public:
  explicit CProfileDevice(QD_DUID duid);

  void Retarget(QD_DUID duid);
  QD_DUID Duid() const { return m_duid; }
  QD_DUID DisplayDuid() const { return m_displayId; }

  int GetDeviceType(bool* isLensa09, bool* isMarbeck, bool* hasProfileButton);
  int GetSerial(char serial[11]);
  int Ping(QD_DUID duid = static_cast<QD_DUID>(-1));

  int ReadSector(int sector, int wordOffset, BYTE* buffer, int length);
  int WriteSector(int sector, int wordOffset, const BYTE* data, int length);
  int EraseSector(int sector);
  int CalculateCrcs(int entry, int first, int last);
  int ActivateProfile(int type, int a, int b);
  int GetActiveProfile(bool* ramActive);
  int GetBootProfile(bool* isSlot, int* slot);
  int GetDpiShort(BYTE* value);
  int GetDpiLong(BYTE* b0, BYTE* b1, BYTE* b2, BYTE* b3, BYTE* index);
  // `entries` holds `count` pairs {x, y}.
  int SetScaling(bool isLensa09, bool isMarbeck, int count, const int* entries, int index, int increaseButtons,
                 int decreaseButtons);
  // `colour` is {red, green, blue}, or null for none.
  int SetLeds(int pattern, int familyBit, const BYTE* colour);

 private:
  void FindDisplay();
  int DeviceInfo(QD_DEVICEINFO* info);
  QD_STATUS Register(QD_DEVICE_FUNCTION function, int address, BYTE* data, ULONGLONG length);
  // 90000 for a mouse that does not answer, else `failure`.
  static int Failed(QD_STATUS status, int failure);

  QD_DUID m_duid;
  QD_DUID m_displayId = static_cast<QD_DUID>(-1);
  BYTE m_transfer[9 + 519] = {};
};
