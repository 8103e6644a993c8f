// The notices of unsupported devices and new features to the settings
// window, the outside scrolling controller and a device's default scroll
// lines.
#include "EventMgr.h"

#include "FileName.h"
#include "Registry.h"

namespace velmaris {

namespace {

// Whether the machine's channel is "oem" (no case); read once per caller.
bool ReadOemChannel() {
  CRegistry key(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZarAru6", true);
  Text channel;
  // A missing key or value gives false, the same as another channel.
  return key.IsValid() && key.ReadStringValue(L"Channel", channel) == 0 && _wcsicmp(channel.c_str(), L"oem") == 0;
}

}  // namespace

bool CEventMgr::ShowUnsupportedDeviceNotice() {
  // A negative value means not read yet; afterwards 1 stands for the oem channel and 0 for the
  // rest, so the registry is read once.
  if (m_unsupportedChannel < 0) m_unsupportedChannel = ReadOemChannel() ? 1 : 0;
  if (m_unsupportedChannel == 1 || !m_unsupported) return false;
  // The device pointer of -1 is a mark, not an object, and must not be followed. It sets this
  // notice apart from the new-feature one, which uses the same topic with null.
  ShowDeviceTopic(11, reinterpret_cast<IDevice*>(static_cast<INT_PTR>(-1)));
  m_unsupported = false;
  return true;
}

bool CEventMgr::ShowNewFeatureNotice() {
  // Rebuilt on each call, on the oem channel too, since GetNewFeatureDevice serves this list by
  // index.
  m_newFeatureDevices.clear();
  for (IDevice* device : m_devices)
    if (device->CheckNewFeatures(true)) m_newFeatureDevices.push_back(device);
  if (m_newFeatureChannel < 0) m_newFeatureChannel = ReadOemChannel() ? 1 : 0;
  if (m_newFeatureChannel == 0 && !m_newFeatureDevices.empty()) ShowDeviceTopic(11, nullptr);
  return false;
}

bool CEventMgr::ReadScrollingController(bool refresh) {
  if (!refresh) return m_scrollingController;
  Text controller;
  CRegistry key(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\Scrolling", true);
  // A registered controller counts just when its file exists.
  const bool outside = key.IsValid() && key.ReadStringValue(L"Controller", controller) == 0 &&
                       CFileName::FileExists(controller.c_str());
  // The member is true when there is no outside controller. Devices are activated again on a
  // change alone.
  if (m_scrollingController != !outside) {
    m_scrollingController = !outside;
    for (IDevice* device : m_devices)
      if (device->GetDeviceClass() == kPointingDevice) device->ActivateDevice();
  }
  return m_scrollingController;
}

void CEventMgr::WriteDefaultLinesPerScroll() {
  if (!m_scrollingController) return;
  CRegistry key(HKEY_CURRENT_USER, L"Software\\Tarvello\\Velmaris\\AttachedDevices", false);
  if (!key.IsValid()) return;
  int lines = 0;
  for (IDevice* device : m_devices) {
    const Text model = device->GetModelIdText();
    Text known;
    if (model.empty() || key.ReadStringValue(model.c_str(), known) == 0) continue;
    // Marks the model as known for this user before its value is looked at, so its default is
    // applied once and a later choice of the user is kept.
    key.WriteStringValue(model.c_str(), L"");
    int value = 0;
    // With several new models the last one with a value other than zero decides.
    if (device->GetParamInt(L"DefaultLinePerScroll", value) && value) lines = value;
  }
  if (lines) SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, static_cast<UINT>(lines), nullptr, SPIF_SENDCHANGE);
}

}  // namespace velmaris
