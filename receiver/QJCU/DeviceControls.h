// The advanced view's two device panels, child dialogs beside its tree: the
// receiver panel (template 183) and the device panel (184), reached by the
// view through IDeviceControl; and the modal restart dialog (185) through
// which the receiver panel pairs a further device.
#pragma once

#include "Afx.h"

#include "QJAPI.h"
#include "RichText.h"
#include "TreeCtrlMouseButtonTrack.h"

namespace qjcu {

class Device;
class QJController;
class RestartDeviceDialog;

// What the view asks of the panel it shows. The event operations do nothing
// unless a panel has something to do with them.
class IDeviceControl {
 public:
  virtual ~IDeviceControl() = default;
  // Null before the first SetDevice.
  virtual Device* GetDevice() = 0;
  virtual void SetDevice(Device* device) = 0;
  virtual void OnWirelessStatusChanged(Device* /*device*/, int /*status*/) {}
  virtual void OnPairingStatusReport(Device* /*device*/, int /*status*/) {}
  virtual void OnBatteryStatusChanged(Device* /*device*/, int /*level*/) {}
  virtual void OnDfuStatusChanged(Device* /*device*/, QJ_DFU_STATE /*state*/) {}
  virtual void OnDfuProgress(Device* /*device*/, int /*value*/) {}
  virtual void OnDfuMilestone(Device* /*device*/, int /*value*/) {}
  virtual void OnDeviceArrival(Device* /*device*/) {}
  virtual void OnDeviceRemoval(Device* /*device*/) {}
  virtual void OnPowerUp(Device* /*device*/) {}
  virtual void OnRestartDeviceDisplayed() {}
  // Ends the open child dialog, if any, with IDCANCEL.
  virtual void CloseChildDialog() = 0;
};

// Control ids the panels share.
enum : int {
  kPanelName = 1039,
  kPanelFirmware = 1040,
  kPanelUpdateFirmware = 1041,
  kPanelSecondButton = 1042,  // Recover a Device on 183, Un-pair on 184
};

// A white child dialog showing one Device. The view creates it hidden with
// CDialog::Create(kTemplate, view) and keeps it for its whole life.
class DeviceControl : public CDialog, public IDeviceControl {
 public:
  DeviceControl(UINT templateId, QJController* controller);
  ~DeviceControl() override;

  Device* GetDevice() override { return device_; }
  void CloseChildDialog() override;
  BOOL OnInitDialog() override;
  // The restart dialog while one is open.
  RestartDeviceDialog* ChildDialog() const { return childDialog_; }

 protected:
  // Update Firmware (1041): targets this panel's Device and shows page 188.
  afx_msg void OnUpdateFirmware();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* window, UINT kind);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 protected:
  // Ends the child dialog with this result, if one is open.
  void EndChildDialog(int result);

  HBRUSH white_ = nullptr;
  QJController* controller_;
  Device* device_ = nullptr;
  RestartDeviceDialog* childDialog_ = nullptr;
  // Set while OnPair's modal run is under way: tells it the panel went.
  bool* destroyedDuringChild_ = nullptr;
};

// The receiver panel: name, firmware, the paired devices by kind, Pair a New
// Device, Update Firmware and the recover button that a Ctrl-click in the
// tree reveals (the panel gives the tree that button and keeps its flag).
class ReceiverControl : public DeviceControl, public IRecoverButtonHost {
 public:
  enum : int {
    kTemplate = 183,
    kPairedDevices = 1034,
    kPair = 1038,
    kRecover = kPanelSecondButton,
  };
  explicit ReceiverControl(QJController* controller) : DeviceControl(kTemplate, controller) {}

  void SetDevice(Device* receiver) override;
  void OnWirelessStatusChanged(Device* device, int status) override;
  void OnPairingStatusReport(Device* device, int status) override;
  void OnDfuStatusChanged(Device* device, QJ_DFU_STATE state) override;
  void OnDeviceArrival(Device* device) override;
  void OnDeviceRemoval(Device* device) override;
  void OnRestartDeviceDisplayed() override;

  // The paired-devices text and the Pair button from the receiver's children.
  virtual void UpdatePairedDevices();
  // Refreshes the record; Update Firmware and Recover a Device by the state.
  void UpdateFirmwareButtons(QJ_DFU_STATE state);

  bool RecoveryFlag() const { return recoveryFlag_; }
  // IRecoverButtonHost: the tree's clicks.
  HWND RecoverButton() override { return m_hWnd ? GetDlgItem(kRecover) : nullptr; }
  void SetRecoverRevealed(bool revealed) override { recoveryFlag_ = revealed; }

 protected:
  afx_msg void OnPair();
  afx_msg void OnRecoverDevice();
  DECLARE_MESSAGE_MAP()

 private:
  // The Device's Parent handle names this panel's receiver.
  bool IsChildOfThis(Device* device);

  bool recoveryFlag_ = false;
};

// The device panel: name, status, battery, firmware and Update Firmware; the
// Un-pair button stays hidden.
class WirelessDeviceControl : public DeviceControl {
 public:
  enum : int {
    kTemplate = 184,
    kStatus = 1043,
    kBattery = 1044,
    kHint = 1057,
    kUnpair = kPanelSecondButton,
  };
  explicit WirelessDeviceControl(QJController* controller) : DeviceControl(kTemplate, controller) {}

  BOOL OnInitDialog() override;
  void SetDevice(Device* device) override;
  void OnWirelessStatusChanged(Device* device, int status) override;
  void OnBatteryStatusChanged(Device* device, int level) override;
  void OnDfuStatusChanged(Device* device, QJ_DFU_STATE state) override;
  void OnPowerUp(Device* device) override;

 protected:
  afx_msg void OnUnpair();
  DECLARE_MESSAGE_MAP()

 private:
  void ShowStatus(int status);
  void ShowBattery(int level);
  void ShowFirmware();
  // Refreshes the record; Update Firmware by the state and the kind.
  void UpdateFirmwareButton(QJ_DFU_STATE state);
};

// "Restart the device you want to connect to your computer": modal over the
// receiver panel while the receiver's pairing lock is open; Cancel and Esc
// end it with IDCANCEL, the panel ends it with IDOK when a device came.
class RestartDeviceDialog : public CDialog {
 public:
  enum : int {
    kTemplate = 185,
    kPicture = 0xFFFF,
    kInstruction = 1013,
    kTitle = 1012,
    kLogo = 1026,
    kHeader = 1017,
    kCancel = 1038,
  };
  RestartDeviceDialog(DeviceControl* panel, Device* receiver);
  ~RestartDeviceDialog() override;

  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  void LoadTexts();
  afx_msg void OnCancelButton();
  DECLARE_MESSAGE_MAP()

 private:
  DeviceControl* panel_;
  Device* receiver_;
  HBRUSH white_ = nullptr;
  HFONT titleFont_ = nullptr;
  HICON icon_ = nullptr;
  GdiPlusBitmapCtrl picture_;
  RtfEditCtrlNoZoom instruction_;
  GdiPlusBitmapCtrl logo_;
  GdiPlusBitmapCtrl header_;
};

}  // namespace qjcu
