#include "DeviceControls.h"

#include <cwctype>

#include "Configuration.h"
#include "Controller.h"
#include "Device.h"
#include "DeviceManager.h"
#include "Dialogs.h"
#include "QJException.h"
#include "View.h"

namespace qjcu {

namespace {

// String-table ids of the panels' texts.
enum : UINT {
  kStringActive = 191,
  kStringInactive = 192,
  kStringFirmwareUpdate = 210,
  kStringUnknown = 220,
  kStringLow = 221,
  kStringGood = 222,
  kStringCharging = 268,
  kStringOneDevice = 208,
  kStringKeyboards = 211,
  kStringMice = 212,
  kStringNumberPads = 213,
  kStringNoDevice = 214,
  kStringReceiverFull = 215,
  kStringDevices = 384,
  kStringHint = 405,
  kStringRestartTitle = 206,
  kStringTitle = 353,
};

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

void SetText(CDialog* dialog, int id, const std::wstring& text) { dialog->SetDlgItemText(id, text.c_str()); }

void Enable(CDialog* dialog, int id, bool enable) {
  if (HWND control = dialog->GetDlgItem(id)) ::EnableWindow(control, enable);
}

void Show(CDialog* dialog, int id, bool show) {
  if (HWND control = dialog->GetDlgItem(id)) ::ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}

// A firmware-update target this handler set is dropped again when the
// handler failed, so that a later update can still be chosen.
void UndoDfuTarget(QJController* controller, Device* before) {
  if (controller && !before) controller->SetDfuDevice(nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(DeviceControl, CDialog)
ON_BN_CLICKED(kPanelUpdateFirmware, OnUpdateFirmware)
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

DeviceControl::DeviceControl(UINT templateId, QJController* controller)
    : CDialog(templateId, nullptr), controller_(controller) {}

DeviceControl::~DeviceControl() {
  // A modal restart dialog of this panel is still running: its run ends and
  // learns that the panel went.
  EndChildDialog(IDCANCEL);
  if (destroyedDuringChild_) *destroyedDuringChild_ = true;
  if (white_) ::DeleteObject(white_);
}

BOOL DeviceControl::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!white_) white_ = ::CreateSolidBrush(RGB(255, 255, 255));
  return TRUE;
}

void DeviceControl::OnDestroy() {
  EndChildDialog(IDCANCEL);
  CDialog::OnDestroy();
}

HBRUSH DeviceControl::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  if (kind == CTLCOLOR_STATIC) {
    dc->SetBkMode(TRANSPARENT);
    return white_;
  }
  if (kind == CTLCOLOR_DLG) return white_;
  return CDialog::OnCtlColor(dc, window, kind);
}

void DeviceControl::EndChildDialog(int result) {
  if (childDialog_) childDialog_->EndDialog(result);
}

void DeviceControl::CloseChildDialog() { EndChildDialog(IDCANCEL); }

void DeviceControl::OnUpdateFirmware() {
  if (!controller_ || controller_->DfuDevice()) return;
  try {
    controller_->SetDfuDevice(device_);
    controller_->GoToPage(kPageDfuConfirm);
    IQJView* view = controller_->View();
    if (view && !view->IsShown()) view->Show(true);
  } catch (const QJException& e) {
    Log(L"DeviceControl::OnUpdateFirmware() : Failed to start the update : status = 0x%x", e.Status());
    UndoDfuTarget(controller_, nullptr);
  }
}

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(ReceiverControl, DeviceControl)
ON_BN_CLICKED(kPair, OnPair)
ON_BN_CLICKED(kRecover, OnRecoverDevice)
END_MESSAGE_MAP()

bool ReceiverControl::IsChildOfThis(Device* device) {
  if (!device || !device_ || !controller_ || !controller_->Devices()) return false;
  return controller_->Devices()->FindDevice(device->Info().Parent) == device_;
}

void ReceiverControl::SetDevice(Device* receiver) {
  device_ = receiver;
  if (!receiver) return;
  SetText(this, kPanelName, receiver->GetDisplayName());
  SetText(this, kPanelFirmware, receiver->GetFirmwareVersionText());
  UpdatePairedDevices();
  receiver->Refresh();
  UpdateFirmwareButtons(receiver->Info().DFUStatus);
}

void ReceiverControl::UpdateFirmwareButtons(QJ_DFU_STATE state) {
  if (!device_) return;
  device_->Refresh();
  Enable(this, kPanelUpdateFirmware, state != kDfuUpToDate && state != kDfuInitiated);
  const bool offer = recoveryFlag_ && state != kDfuInitiated;
  Enable(this, kRecover, offer);
  Show(this, kRecover, offer);
}

void ReceiverControl::UpdatePairedDevices() {
  if (!device_) return;
  // Keyboards, mice, number pads, then every other kind.
  int counts[4] = {};
  for (Device* child : device_->GetChildren()) {
    switch (child->DevType()) {
      case kDevKeyboard: ++counts[0]; break;
      case kDevMouse: ++counts[1]; break;
      case kDevNumberPad: ++counts[2]; break;
      default: ++counts[3]; break;
    }
  }
  static constexpr UINT kOne[4] = {kStringKeyboard, kStringMouse, kStringNumberPad, kStringOneDevice};
  static constexpr UINT kMany[4] = {kStringKeyboards, kStringMice, kStringNumberPads, kStringDevices};
  std::wstring text;
  int total = 0;
  for (int group = 0; group < 4; ++group) {
    if (counts[group] == 0) continue;
    total += counts[group];
    if (!text.empty()) text += L", ";
    text += std::to_wstring(counts[group]) + L" " + Lower(LoadText(counts[group] == 1 ? kOne[group] : kMany[group]));
  }
  const int capacity = static_cast<int>(device_->Info().Flags & 0xFF);
  if (total == 0) {
    text = LoadText(kStringNoDevice);
  } else if (total == capacity) {
    text += L" (" + LoadText(kStringReceiverFull) + L")";
  }
  SetText(this, kPairedDevices, text);
  Enable(this, kPair, total < capacity);
}

void ReceiverControl::OnWirelessStatusChanged(Device* device, int status) {
  if (device && device == device_ && status == 3) EndChildDialog(IDOK);
}

void ReceiverControl::OnPairingStatusReport(Device* device, int status) {
  if (!device || device != device_ || (status != 1 && status != 2)) return;
  auto* dialog = new AdvancedErrorDialog(status, this);
  dialog->DoModal();
  delete dialog;
}

void ReceiverControl::OnDfuStatusChanged(Device* device, QJ_DFU_STATE state) {
  if (device && device == device_) UpdateFirmwareButtons(state);
}

void ReceiverControl::OnDeviceArrival(Device* device) {
  if (!IsChildOfThis(device)) return;
  EndChildDialog(IDOK);
  UpdatePairedDevices();
}

void ReceiverControl::OnDeviceRemoval(Device* device) {
  if (!device) return;
  if (device == device_) {
    EndChildDialog(IDOK);
  } else if (IsChildOfThis(device)) {
    UpdatePairedDevices();
  }
}

void ReceiverControl::OnRestartDeviceDisplayed() {
  if (!device_) return;
  const QJSTATUS status = QJ_OpenReceiver(device_->Handle(), static_cast<uint32_t>(GetConfiguration()->GetOpenLockTimeout()));
  if (!Succeeded(status)) Log(L"ReceiverControl::OnRestartDeviceDisplayed() : OpenLock Failed : status = 0x%x", status);
}

void ReceiverControl::OnPair() {
  Device* receiver = device_;
  if (!receiver || childDialog_) return;
  try {
    auto* dialog = new RestartDeviceDialog(this, receiver);
    childDialog_ = dialog;
    bool destroyed = false;
    destroyedDuringChild_ = &destroyed;
    const INT_PTR result = dialog->DoModal();
    // The panel may have gone with the view during the modal run: only the
    // locals are used then.
    if (!destroyed) {
      destroyedDuringChild_ = nullptr;
      childDialog_ = nullptr;
    }
    // The user cancelled, or the run ended without a device.
    if (result != IDOK) {
      const QJSTATUS status = QJ_OpenReceiver(receiver->Handle(), 0);
      if (!Succeeded(status)) Log(L"ReceiverControl::OnPair() : OpenLock Failed : status = 0x%x", status);
    }
    delete dialog;
    if (!destroyed) UpdatePairedDevices();
  } catch (const QJException& e) {
    Log(L"ReceiverControl::OnPair() : Pairing Failed : status = 0x%x", e.Status());
  }
}

void ReceiverControl::OnRecoverDevice() {
  if (!controller_ || !device_) return;
  Device* before = controller_->DfuDevice();
  try {
    controller_->StartDeviceRecovery(device_);
  } catch (const QJException& e) {
    Log(L"ReceiverControl::OnRecoverDevice() : StartDeviceRecovery Failed : status = 0x%x", e.Status());
    UndoDfuTarget(controller_, before);
  }
}

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(WirelessDeviceControl, DeviceControl)
ON_BN_CLICKED(kUnpair, OnUnpair)
END_MESSAGE_MAP()

BOOL WirelessDeviceControl::OnInitDialog() {
  DeviceControl::OnInitDialog();
  Show(this, kUnpair, false);
  const std::wstring hint = LoadText(kStringHint);
  if (!hint.empty()) SetText(this, kHint, hint);
  return TRUE;
}

void WirelessDeviceControl::ShowStatus(int status) {
  UINT id = 0;
  switch (status) {
    case 0: id = kStringActive; break;
    case 1: id = kStringInactive; break;
    case 2: id = kStringFirmwareUpdate; break;
    default: break;
  }
  SetText(this, kStatus, id ? LoadText(id) : std::wstring());
  Show(this, kHint, status == 1);
}

void WirelessDeviceControl::ShowBattery(int level) {
  UINT id = kStringUnknown;
  switch (level) {
    case 2: id = kStringLow; break;
    case 3: id = kStringGood; break;
    case 4: id = kStringCharging; break;
    default: break;
  }
  SetText(this, kBattery, LoadText(id));
}

void WirelessDeviceControl::ShowFirmware() {
  const std::wstring firmware = device_->GetFirmwareVersionText();
  SetText(this, kPanelFirmware, firmware.empty() ? LoadText(kStringUnknown) : firmware);
}

void WirelessDeviceControl::UpdateFirmwareButton(QJ_DFU_STATE state) {
  device_->Refresh();
  Enable(this, kPanelUpdateFirmware,
         state != kDfuUnknown && state != kDfuUpToDate && state != kDfuInitiated && device_->DevType() != kDevNone);
}

void WirelessDeviceControl::SetDevice(Device* device) {
  device_ = device;
  if (!device) return;
  SetText(this, kPanelName, device->GetDisplayName());
  ShowFirmware();
  const QJ_DEVICE_INFO info = device->Info();
  ShowBattery(info.Battery);
  ShowStatus(info.RadioStatus);
  device->Refresh();
  UpdateFirmwareButton(device->Info().DFUStatus);
}

void WirelessDeviceControl::OnWirelessStatusChanged(Device* device, int status) {
  if (!device || device != device_) return;
  ShowStatus(status);
  ShowFirmware();
  ShowBattery(device->Info().Battery);
}

void WirelessDeviceControl::OnBatteryStatusChanged(Device* device, int level) {
  if (device && device == device_) ShowBattery(level);
}

void WirelessDeviceControl::OnDfuStatusChanged(Device* device, QJ_DFU_STATE state) {
  if (!device || device != device_) return;
  UpdateFirmwareButton(state);
  ShowFirmware();
  ShowBattery(device->Info().Battery);
}

void WirelessDeviceControl::OnPowerUp(Device* device) {
  if (!device || device != device_) return;
  const QJ_DEVICE_INFO info = device->Info();
  ShowStatus(info.RadioStatus);
  ShowFirmware();
  ShowBattery(info.Battery);
}

void WirelessDeviceControl::OnUnpair() {
  if (!device_) return;
  const QJ_DEVICE_INFO info = device_->Info();
  wchar_t reason[512] = {};
  swprintf(reason, 512, L"Unpairing Wireless Device : Wireless Device Model ID = 0x%x , Wireless Device Serial No = %ls ",
           info.ModelID, device_->GetSerialNumber().c_str());
  const QJSTATUS status = QJ_DisconnectDevice(device_->Handle(), reason);
  if (Succeeded(status)) {
    device_->SetUnpaired();
  } else {
    Log(L"WirelessDeviceControl::OnUnpair() : Failed to unpair device : status = 0x%x", status);
  }
}

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(RestartDeviceDialog, CDialog)
ON_BN_CLICKED(kCancel, OnCancelButton)
END_MESSAGE_MAP()

RestartDeviceDialog::RestartDeviceDialog(DeviceControl* panel, Device* receiver)
    : CDialog(kTemplate, panel), panel_(panel), receiver_(receiver) {}

RestartDeviceDialog::~RestartDeviceDialog() {
  for (CWnd* control : {static_cast<CWnd*>(&picture_), static_cast<CWnd*>(&instruction_),
                        static_cast<CWnd*>(&logo_), static_cast<CWnd*>(&header_)})
    if (control->m_hWnd) control->UnsubclassWindow();
  if (white_) ::DeleteObject(white_);
  if (titleFont_) ::DeleteObject(titleFont_);
}

void RestartDeviceDialog::LoadTexts() {
  SetDlgItemText(kTitle, LoadText(kStringRestartTitle).c_str());
  // RTF 143 unless the receiver's family has its own text.
  if (instruction_.m_hWnd && picture_.m_hWnd)
    ShowRestartInstruction(instruction_, RectInParent(instruction_.m_hWnd), picture_,
                           receiver_ ? receiver_->Info().RadioType : -1);
}

BOOL RestartDeviceDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // The window icon, the logo (retail only) and the stretched header.
  icon_ = SetMakerLook(this, logo_, header_);
  BindControl(picture_, this, kPicture);
  BindControl(instruction_, this, kInstruction);
  picture_.LoadPng(168);
  LoadTexts();
  if (!white_) white_ = ::CreateSolidBrush(RGB(255, 255, 255));
  if (!titleFont_) titleFont_ = CreateTitleFont();
  SendDlgItemMessageW(m_hWnd, kTitle, WM_SETFONT, reinterpret_cast<WPARAM>(titleFont_), TRUE);
  if (GetConfiguration()->IsMirenkaiEnglish()) SetWindowText(LoadText(kStringTitle).c_str());
  if (panel_) panel_->OnRestartDeviceDisplayed();
  return TRUE;
}

void RestartDeviceDialog::OnCancelButton() { EndDialog(IDCANCEL); }

LRESULT RestartDeviceDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND && white_) {
    RECT clip{};
    ::GetClipBox(reinterpret_cast<HDC>(wParam), &clip);
    ::FillRect(reinterpret_cast<HDC>(wParam), &clip, white_);
    return TRUE;
  }
  if (message == WM_CTLCOLORSTATIC) {
    ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
    return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
  }
  return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace qjcu
