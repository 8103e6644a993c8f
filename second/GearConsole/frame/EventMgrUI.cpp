/*
 * Keeps one object per attached mouse in step with the driver's device ids. AddDevice checks the
 * driver's record, then either joins the id to the object of the same mouse or builds, loads and
 * lists a new one; RemoveDevice undoes this one identity at a time. The list owns its plain
 * pointers and gives them up through Release. Attach has to run first, because event registration
 * and status messages need its window.
 */
#include "EventMgrUI.h"

#include <algorithm>
#include <exception>

#include "Afx.h"
#include "DeviceFacts.h"
#include "DeviceSerial.h"
#include "DrvApi.h"
#include "PointingDeviceUI.h"
#include "Settings.h"

namespace gearconsole {

namespace {

constexpr int kAcceptedModels[] = {0x1000086, 0x1000093, 0x100009D, kWirelessModel, kCordedModel};

// A listed mouse of this sort is stored as kWirelessModel whichever identity came first, so only
// the driver's own record tells the two apart.
bool IsTwoIdentityModel(int model) { return model == kWirelessModel || model == kCordedModel; }

IPointingDeviceUI* AsPointing(IDeviceUI* device) { return dynamic_cast<IPointingDeviceUI*>(device); }

}  // namespace

CEventMgrUI::~CEventMgrUI() = default;

HWND CEventMgrUI::WindowHandle() const { return window_ ? window_->GetSafeHwnd() : nullptr; }

bool CEventMgrUI::Attach(CWnd* window, DevicePaths* owner) {
  window_ = window;
  owner_ = owner;
  xmlFolder_ = datalib::GetPathSetting(L"XmlFilePath");
  strings_ = std::make_unique<datalib::cStringsXML>();
  return true;
}

bool CEventMgrUI::GetXmlFolder(text& out) {
  out = xmlFolder_;
  return true;
}

IDeviceUI* CEventMgrUI::GetDevice(QD_DUID id) {
  for (IDeviceUI* device : devices_) {
    IPointingDeviceUI* pointing = AsPointing(device);
    if (pointing && (pointing->GetWirelessDuid() == id || pointing->GetCordedDuid() == id)) return device;
    if (device->GetDeviceId() == id) return device;
  }
  return nullptr;
}

IDeviceUI* CEventMgrUI::GetDeviceByType(int type, int index) {
  // The index counts only devices of the wanted type: in mouse, other, mouse, index 1 gives the
  // third entry.
  for (IDeviceUI* device : devices_)
    if (device->GetDeviceType() == type && index-- == 0) return device;
  return nullptr;
}

bool CEventMgrUI::ReadSerialNumber(QD_DUID id, text& serial) {
  std::wstring read;
  // On failure the caller's text stays as it was; AttachIdentity then sees it still empty and
  // joins nothing.
  if (!ReadDeviceSerial(id, read)) return false;
  serial = read;
  return true;
}

IDeviceUI* CEventMgrUI::AddDevice(QD_DUID id) {
  QD_DEVICEINFO info = {};
  info.Size = QD_DEVICEINFO_SIZE_BASE;
  info.DUID = id;
  if (PQD_GetDeviceInfo(QD_INVALID_POS, &info) != QD_SUCCESS) return nullptr;
  const int model = static_cast<int>(info.Model);
  if (std::find(std::begin(kAcceptedModels), std::end(kAcceptedModels), model) == std::end(kAcceptedModels))
    return nullptr;
  // Must come before AttachIdentity, which would otherwise find the listed object by its own
  // serial and join the id to itself.
  if (GetDevice(id)) return nullptr;
  // A joined id also ends in null, so the result alone does not tell it from a refusal. Its events
  // are registered here because a registration names a single id.
  if (AttachIdentity(info)) {
    RegisterDeviceEvents(id);
    return nullptr;
  }
  IDeviceUI* device = nullptr;
  try {
    device = CreateDevice(info);
    if (!device) return nullptr;
    device->Load();  // the object stays listed whatever Load answers
    devices_.push_back(device);
    if (IsTwoIdentityModel(model)) RegisterDeviceEvents(id);
    return device;
  } catch (const std::exception&) {
    // Null here means CreateDevice threw, having released its object itself. Otherwise the pointer
    // is taken off the list, if it got that far, before the release.
    if (device) {
      auto listed = std::find(devices_.begin(), devices_.end(), device);
      if (listed != devices_.end()) devices_.erase(listed);
      device->Release();
    }
    return nullptr;
  }
}

IDeviceUI* CEventMgrUI::CreateDevice(const QD_DEVICEINFO& info) {
  if (info.DeviceType != QD_DEVICETYPE_MOUSE) return nullptr;
  auto* pointing = new CPointingDeviceUI(this);
  IDeviceUI* device = pointing;
  try {
    device->SetDeviceType(static_cast<int>(info.DeviceType));
    device->SetDeviceId(info.DUID);
    device->SetModel(static_cast<int>(info.Model));
    device->SetBusType(static_cast<int>(info.BusType));
    const int model = static_cast<int>(info.Model);
    // The driver's model decides which identity the id fills; only then is the stored model
    // levelled to kWirelessModel, which DetachIdentity tests for.
    if (model == kCordedModel) pointing->SetCordedDuid(info.DUID);
    if (model == kWirelessModel) pointing->SetWirelessDuid(info.DUID);
    if (IsTwoIdentityModel(model)) device->SetModel(kWirelessModel);
    device->IsResponding();
    device->SetSerial(device->QuerySerialNumber());
  } catch (...) {
    device->Release();
    throw;
  }
  return device;
}

bool CEventMgrUI::AttachIdentity(const QD_DEVICEINFO& info) {
  const int model = static_cast<int>(info.Model);
  if (!IsTwoIdentityModel(model)) return false;
  text serial;
  ReadSerialNumber(info.DUID, serial);
  // Mice whose serial cannot be read all share this text: each stays an
  // object of its own.
  if (serial.empty() || serial == text(kNoSerial)) return false;
  IDeviceUI* match = FindBySerialNumber(serial);
  if (!match) return false;
  IPointingDeviceUI* pointing = AsPointing(match);
  // A wireless identity takes over as the active id, while a corded one is only noted beside it.
  // With corded id 5 listed, wireless id 9 becomes active and 5 stays as the fallback.
  if (model == kWirelessModel) {
    pointing->SetWirelessDuid(info.DUID);
    match->SetDeviceId(info.DUID);
    pointing->SwitchDuid(info.DUID);
    if (HWND window = WindowHandle()) PostMessageW(window, kDeviceStatusMessage, 0, static_cast<LPARAM>(info.DUID));
  } else {
    pointing->SetCordedDuid(info.DUID);
  }
  return true;
}

IDeviceUI* CEventMgrUI::FindBySerialNumber(const text& serial) {
  for (IDeviceUI* device : devices_) {
    if (!AsPointing(device) || !IsTwoIdentityModel(device->GetModel())) continue;
    if (device->QuerySerialNumber().CompareNoCase(serial.c_str()) == 0) return device;
  }
  return nullptr;
}

// True means the object lives on under its other identity; false leaves the release to
// RemoveDevice. With wireless 9 and corded 5, removing 9 makes 5 active, and removing 5 afterwards
// answers false.
bool CEventMgrUI::DetachIdentity(IDeviceUI* device, QD_DUID id) {
  IPointingDeviceUI* pointing = AsPointing(device);
  if (!pointing || device->GetModel() != kWirelessModel) return false;
  if (id == pointing->GetWirelessDuid() && pointing->GetCordedDuid() != kAbsentDuid) {
    pointing->SetWirelessDuid(kAbsentDuid);
    device->SetDeviceId(pointing->GetCordedDuid());
    pointing->SwitchDuid(pointing->GetCordedDuid());
    return true;
  }
  if (id == pointing->GetCordedDuid() && pointing->GetWirelessDuid() != kAbsentDuid) {
    pointing->SetCordedDuid(kAbsentDuid);
    device->SetDeviceId(pointing->GetWirelessDuid());
    return true;
  }
  return false;
}

bool CEventMgrUI::RemoveDevice(QD_DUID id) {
  IDeviceUI* device = GetDevice(id);
  if (!device) return false;
  if (DetachIdentity(device, id)) return true;
  auto listed = std::find(devices_.begin(), devices_.end(), device);
  if (listed == devices_.end()) return false;
  devices_.erase(listed);
  device->Release();
  return true;
}

void CEventMgrUI::RegisterDeviceEvents(QD_DUID id) {
  HWND window = WindowHandle();
  if (!window) return;
  QD_EVENT_REGISTRATION registration = {};
  registration.Size = QD_EVENT_REGISTRATION_SIZE;
  registration.DUID = id;
  registration.EventType = QD_EVENT_MOUSE_STATUS;
  registration.Param = 0;
  registration.UserData = id;
  registration.Flags = QD_EVENT_FLAG_POST_MESSAGE;
  registration.hWnd = window;
  registration.Message = kDeviceStatusMessage;
  // Lasts until the program closes its driver connection.
  PQD_RegisterEvent(&registration);
}

// Pointers handed out by GetDevice or AddDevice end here. The list is emptied, so a second call
// finds nothing to release.
void CEventMgrUI::Shutdown() {
  for (IDeviceUI* device : devices_)
    if (device) device->Release();
  devices_.clear();
  strings_.reset();
}

}  // namespace gearconsole
