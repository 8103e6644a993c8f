// How the frame and the pages see the attached devices: the device list
// (IEventMgrUI), one device (IDeviceUI) and a mouse (IPointingDeviceUI).
#pragma once

#include <vector>

#include "DataServices.h"
#include "DeviceDescription.h"
#include "ProfileEntryXml.h"
#include "QdApi.h"
#include "StdStr.h"
#include "StringsXml.h"

class CWnd;

namespace gearconsole {

class DevicePaths;

using text = CStdStr<wchar_t>;

// An identity of a two-identity mouse that is not present.
inline constexpr QD_DUID kAbsentDuid = static_cast<QD_DUID>(static_cast<LONGLONG>(static_cast<LONG>(QD_INVALID_DUID)));
static_assert(kAbsentDuid == 0xFFFFFFFF80000006ull);
// The two models under which one gaming mouse is reported.
inline constexpr int kWirelessModel = 0x10000AA;
inline constexpr int kCordedModel = 0x10000AB;
// Posted to the main window when a mouse's active identity changes, and the
// message of its status events.
inline constexpr UINT kDeviceStatusMessage = WM_APP + 0x142;

class IInterfaceUI {
 public:
  virtual void Release() = 0;

 protected:
  ~IInterfaceUI() = default;
};

class IDeviceUI : public virtual IInterfaceUI {
 public:
  virtual bool SetDeviceType(int type) = 0;
  virtual int GetDeviceType() = 0;
  virtual bool SetDeviceId(QD_DUID id) = 0;
  virtual QD_DUID GetDeviceId() = 0;
  virtual bool SetModel(int model) = 0;
  virtual int GetModel() = 0;
  virtual text GetModelText() = 0;
  virtual bool Load() = 0;
  virtual bool IsResponding() = 0;
  virtual int GetBusType() = 0;
  virtual bool SetBusType(int bus) = 0;
  virtual text QuerySerialNumber() = 0;
  virtual text GetFirmwareVersion() = 0;
  virtual bool SetSerial(text serial) = 0;
  virtual text GetDisplayName() = 0;
  virtual bool SetDisplayName(text name) = 0;
  virtual datalib::CDataServices* GetDataServices() = 0;
  virtual const DeviceDescription& GetDescription() = 0;
  virtual CProfileEntryXml* FindProfile(text name) = 0;
  virtual bool IsSingleProfile() = 0;
  virtual bool SupportsLED() = 0;
  virtual bool SetOnboardProfile(text name) = 0;
  virtual bool HasBattery() = 0;

  std::vector<CProfileEntryXml> profiles;
  CProfileEntryXml independent;
  // Profiles deleted since the last Apply.
  std::vector<text> deletedProfiles;
  // Zero-based button the button page shows first.
  int selectedButton = 0;

 protected:
  ~IDeviceUI() = default;
};

class IPointingDeviceUI : public virtual IDeviceUI {
 public:
  virtual bool SetMouseSpeed(int x, int y) = 0;
  virtual int GetMouseSpeed(int& x, int& y) = 0;
  virtual int GetAcceleration() = 0;
  virtual bool SetAcceleration(int value) = 0;
  virtual bool SetWheelSpeed(unsigned speed) = 0;
  virtual bool SetUseOSDrivers(bool use) = 0;
  virtual void GetSwapButtons(int& first, int& second) = 0;
  virtual bool SetWirelessDuid(QD_DUID id) = 0;
  virtual QD_DUID GetWirelessDuid() = 0;
  virtual bool SetCordedDuid(QD_DUID id) = 0;
  virtual QD_DUID GetCordedDuid() = 0;
  virtual int GetLinkStatus(QD_DUID id) = 0;
  virtual int GetWriteStatus() = 0;
  virtual bool SwitchDuid(QD_DUID id) = 0;

  // The driver settings Load found, for Cancel; each only when its read
  // succeeded (the flags after them say which did).
  int initialSpeedX = 0;
  int initialSpeedY = 0;
  int initialAcceleration = -1;
  bool initialUseOSDrivers = false;
  // The onboard memory belongs to another owner or could not be checked.
  bool needsAssociation = false;
  bool initialSpeedRead = false;
  bool initialAccelerationRead = false;
  bool initialDriverTypeRead = false;

 protected:
  ~IPointingDeviceUI() = default;
};

class IEventMgrUI : public IInterfaceUI {
 public:
  virtual IDeviceUI* GetDevice(QD_DUID id) = 0;
  virtual IDeviceUI* GetDeviceByType(int type, int index) = 0;
  virtual int GetDeviceCount() = 0;
  virtual bool Attach(CWnd* window, DevicePaths* owner) = 0;
  virtual bool RemoveDevice(QD_DUID id) = 0;
  virtual IDeviceUI* AddDevice(QD_DUID id) = 0;
  virtual DevicePaths* GetOwner() = 0;
  virtual datalib::cStringsXML* GetStrings() = 0;

 protected:
  ~IEventMgrUI() = default;
};

}  // namespace gearconsole
