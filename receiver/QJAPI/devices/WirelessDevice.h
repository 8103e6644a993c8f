// A device paired with a receiver, at a device index of 1 to 6: reached only
// through its receiver's channel, in protocol 1.0 (registers) or 2.0
// (features).
#pragma once

#include <atomic>

#include "Device.h"

namespace qj {

class CReceiver;

// Feature ids of protocol 2.0 that a paired device is asked for.
constexpr USHORT kFeatureFirmware = 0x0003, kFeatureBattery = 0x1000, kFeatureUpdate = 0x00C0,
                 kFeatureWirelessStatus = 0x1D4B;

class CWirelessDevice : public CDevice {
 public:
  CWirelessDevice(CReceiver* receiver, QJ_DEVICE_TYPE type);
  ~CWirelessDevice() override;

  QJSTATUS GetRegister(BYTE address, ULONG length, BYTE* data, LONG* rawStatus) override;
  QJSTATUS SetRegister(BYTE address, ULONG length, const BYTE* data, LONG* rawStatus) override;
  bool Matches(LONG_PTR key, ULONG_PTR value) override;
  FwVersion GetFirmwareVersion() override;
  QJSTATUS Unpair() override;

  // 1, or 0 for an unknown protocol kind (the object is dropped then).
  BOOL Initialise(BYTE index, const BYTE* connection);
  QJSTATUS SetRegisterWithAnswer(BYTE address, ULONG length, const BYTE* data, ULONG answerLength, BYTE* answer,
                                 LONG* rawStatus);
  // The buffer holds the parameters and gets the answer (length bytes).
  QJSTATUS CallFeature(BYTE feature, BYTE function, ULONG length, BYTE* data, LONG* rawStatus);
  // -1 unknown, 0 protocol 1.0, 1 protocol 2.0.
  int ProtocolVersion();
  QJSTATUS FindFeature(USHORT featureId, BYTE* cache);
  // Given bytes of register 0x0D (mileage) or 0x07, or none: read them.
  QJ_BATTERY_LEVEL ReadBatteryLevel(const BYTE* bytes, bool mileage);
  // TRUE when the connection bytes describe this same device.
  bool LinkEvent(const BYTE* connection);
  void FetchDeviceName();
  void FetchPairingInfo(const BYTE* connection);
  // 0, or 2 when the device cannot be switched.
  QJSTATUS SwitchToDFUMode(CWirelessDevice* target);

  BYTE Index() const { return index_; }
  BYTE* StatusFeature() { return &features_[3]; }
  void SetBattery(QJ_BATTERY_LEVEL code);
  HANDLE LinkUpEvent() const { return linkUp_; }
  HANDLE LinkLostEvent() const { return linkLost_; }

 private:
  static uint32_t ModelOf(const BYTE* connection);
  CReceiver* receiver_;
  // 0 unknown, 1 active, 2 lost: set on the dispatch thread, read by every
  // caller of a command.
  std::atomic<int> link_{0};
  std::atomic<USHORT> unanswered_{0};
  BYTE index_ = 0;
  // Firmware information, battery, update control, wireless status.
  BYTE features_[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  HANDLE linkUp_, linkLost_;
  std::atomic<int> protocol_{-1};
};

}  // namespace qj
