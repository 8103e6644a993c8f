// The part of a device object that does not depend on the kind of device.
#pragma once

#include "DeviceInterfaces.h"

namespace gearconsole {

class CEventMgrUI;

class CDeviceUI : public virtual IDeviceUI {
 public:
  explicit CDeviceUI(CEventMgrUI* owner);
  virtual ~CDeviceUI();
  CDeviceUI(const CDeviceUI&) = delete;
  CDeviceUI& operator=(const CDeviceUI&) = delete;

  // The kind's own hook: the pointing device answers true.
  virtual bool Probe(void* argument) = 0;

  bool SetDeviceType(int type) override;
  int GetDeviceType() override { return deviceType_; }
  bool SetDeviceId(QD_DUID id) override;
  QD_DUID GetDeviceId() override { return id_; }
  bool SetModel(int model) override;
  int GetModel() override { return model_; }
  text GetModelText() override { return modelText_; }
  // A copy of the profile-independent settings as the data services hold
  // them, not read again.
  bool Load() override;
  int GetBusType() override { return busType_; }
  bool SetBusType(int bus) override;
  // The serial rule of the device list, on the active id; empty when the
  // driver does not know the id.
  text QuerySerialNumber() override;
  // "%02X.%02X" from instances 1 and 2 of register 0xF1; empty on failure.
  text GetFirmwareVersion() override;
  bool SetSerial(text serial) override;
  // From the profile-independent "DisplayName", else the description's
  // (read once), else the model's folder name (its number in lower-case
  // hexadecimal).
  text GetDisplayName() override;
  bool SetDisplayName(text name) override;
  datalib::CDataServices* GetDataServices() override { return &dataServices_; }
  // The model's "DeviceDescription.xml", read once per device object: a
  // model without a readable one says so once, not at every page that
  // lists its buttons.
  const DeviceDescription& GetDescription() override;
  CProfileEntryXml* FindProfile(text name) override;
  bool IsSingleProfile() override;
  bool SupportsLED() override;
  // Slot 1 for the named profile, -1 for the others, every one modified;
  // always false.
  bool SetOnboardProfile(text name) override;
  // The driver's "BATTERY" capability.
  bool HasBattery() override;

  CEventMgrUI* Owner() const { return owner_; }

 protected:
  QD_STATUS Control(QD_DEVICE_FUNCTION function, void* data) const;

 private:
  bool ReadSetting(const wchar_t* key, text& cache, const wchar_t* fallback);

  int deviceType_ = 0;
  QD_DUID id_ = 0;
  int model_ = 0;
  text modelText_;
  CEventMgrUI* owner_;
  int busType_ = 0;
  text displayName_;
  bool descriptionRead_ = false;
  DeviceDescription description_;
  text serial_;
  datalib::CDataServices dataServices_;
  text supportsLedText_;
  text singleProfileText_;
};

}  // namespace gearconsole
