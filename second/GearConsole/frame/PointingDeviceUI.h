// The settings program's object of one mouse: the device object with the
// mouse's live driver settings, its two identities and its onboard-memory
// translator.
#pragma once

#include "DeviceUI.h"

class CProfileTranslator;

namespace gearconsole {

class CPointingDeviceUI : public IPointingDeviceUI, public CDeviceUI {
 public:
  explicit CPointingDeviceUI(CEventMgrUI* owner);
  ~CPointingDeviceUI() override;

  void Release() override { delete this; }
  bool Probe(void*) override { return true; }

  // Binds the data services to the model and serial, makes the translator,
  // checks the memory's owner and records the driver settings found. False
  // when the translator cannot be made or the owner cannot be read.
  bool Load() override;
  // The second of two speed reads succeeded.
  bool IsResponding() override;

  bool SetMouseSpeed(int x, int y) override;
  int GetMouseSpeed(int& x, int& y) override;
  int GetAcceleration() override;
  bool SetAcceleration(int value) override;
  bool SetWheelSpeed(unsigned speed) override;
  // Sends the driver type only when the state changes; always true.
  bool SetUseOSDrivers(bool use) override;
  // From "SwapButtons" of the profile-independent settings: -1 each when
  // absent; a token of 0 or none leaves its output.
  void GetSwapButtons(int& first, int& second) override;
  bool SetWirelessDuid(QD_DUID id) override;
  QD_DUID GetWirelessDuid() override { return wirelessId_; }
  bool SetCordedDuid(QD_DUID id) override;
  QD_DUID GetCordedDuid() override { return cordedId_; }
  int GetLinkStatus(QD_DUID id) override;
  int GetWriteStatus() override;
  bool SwitchDuid(QD_DUID id) override;

  // Whether the operating system's drivers are in use: a successful read of
  // driver type 0.
  bool UsesOSDrivers(bool* read = nullptr);

  enum OwnerCheck { kNoOwner = 1, kOurs = 2, kOtherOwner = 3, kUnreadable = 5 };
  OwnerCheck CheckOnboardOwner();

 private:
  CProfileTranslator* translator_ = nullptr;
  QD_DUID wirelessId_ = kAbsentDuid;
  QD_DUID cordedId_ = kAbsentDuid;
};

}  // namespace gearconsole
