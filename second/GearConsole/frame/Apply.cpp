// Apply writes what the pages changed and tells the event manager; Cancel
// puts back the live pointer settings the pages changed at once.
#include <cstdio>
#include <cwchar>

#include "Dialogs.h"
#include "MainFrame.h"
#include "PageFunctions.h"
#include "Pages.h"

namespace gearconsole {

namespace {

bool IsOnboard(const datalib::CProfileXml& profile) {
  return profile.GetSlotIndex() >= 1 && profile.GetSlotIndex() <= 5;
}

}  // namespace

std::vector<int> CMainFrame::GetProfileSwitchButtons(const datalib::CProfileXml* profile) {
  std::vector<int> buttons;
  if (!profile) return buttons;
  for (const datalib::ButtonSlot& slot : profile->Slots()) {
    const datalib::TriggerRecord* trigger = slot.GetTriggerRecord();
    if (!trigger) continue;
    const datalib::TriggerBinding* last = nullptr;
    for (const datalib::TriggerBinding& binding : trigger->GetBindings())
      if (SameTextNoCase(binding.GetState(), L"ButtonDownUp")) last = &binding;
    if (last && SameTextNoCase(last->GetHandlerName(), L"ProfileSwitch")) buttons.push_back(slot.GetNumber());
  }
  return buttons;
}

bool CMainFrame::CheckProfileSwitchAssigned(IDeviceUI* device) {
  if (!device || !device->GetDataServices()) return true;
  for (const CProfileEntryXml& entry : device->profiles)
    if (entry.modified && IsOnboard(entry) && GetProfileSwitchButtons(&entry).empty()) return false;
  return true;
}

bool CMainFrame::CheckSameProfileSwitchButtons() {
  for (int i = 0; IDeviceUI* device = m_deviceList.GetDeviceByType(1, i); ++i) {
    if (!device->HasBattery()) continue;
    std::vector<int> reference;
    for (const CProfileEntryXml& entry : device->profiles)
      if (entry.modified && IsOnboard(entry)) {
        reference = GetProfileSwitchButtons(&entry);
        if (!reference.empty()) break;
      }
    if (reference.empty()) continue;
    for (const CProfileEntryXml& entry : device->profiles) {
      if (!IsOnboard(entry)) continue;
      const std::vector<int> buttons = GetProfileSwitchButtons(&entry);
      if (buttons.empty()) return false;
      for (int button : reference)
        if (std::find(buttons.begin(), buttons.end(), button) == buttons.end()) return false;
    }
  }
  return true;
}

bool CMainFrame::HasChangedProfile(IDeviceUI* device) {
  if (!device) return false;
  for (const CProfileEntryXml& entry : device->profiles)
    if (entry.modified) return true;
  return false;
}

COLORREF CMainFrame::GetProfileColor(const datalib::CProfileXml& profile) {
  CPageBaseFormView* landing = GetPageView(kLandingPage);
  if (!landing) return 255;
  datalib::CProfileXml copy(profile);
  return landing->GetProfileColor(copy);
}

bool CMainFrame::OnApply() {
  CWaitCursor wait;
  bool warn = true;
  GetOptionBool(L"EnableMessages", warn);
  if (warn) {
    const wchar_t* key = nullptr;
    for (int i = 0; IDeviceUI* device = m_deviceList.GetDeviceByType(1, i); ++i)
      if (device->HasBattery() && !CheckProfileSwitchAssigned(device)) {
        key = L"IDS_WARNING_NO_PROFILESWITCH_ASSIGNMENT";
        break;
      }
    if (!key && !CheckSameProfileSwitchButtons()) key = L"IDS_WARNING_NO_PROFILESWITCH_ASSIGNMENT_TO_SAMEBUTTON";
    if (key) {
      CWarningMsgDlg dialog(this, key);
      ModalScope modal(*this);
      SetActiveDialog(&dialog);
      dialog.DoModal();
      ClearActiveDialog();
      if (CPageBaseFormView* options = GetPageView(kProgramOptionsPage)) options->SetModified(true);
    }
    for (int i = 0; IDeviceUI* device = m_deviceList.GetDeviceByType(1, i); ++i) {
      auto* mouse = dynamic_cast<IPointingDeviceUI*>(device);
      if (!mouse || !device->HasBattery() || mouse->needsAssociation || mouse->GetLinkStatus(~0ull) != 1 ||
          !HasChangedProfile(device))
        continue;
      const QD_DUID corded = mouse->GetCordedDuid();
      if (corded == ~0ull || mouse->GetDeviceId() != mouse->GetWirelessDuid() || mouse->GetLinkStatus(corded) == 1)
        OnBurnWarning(0, 0);
    }
  }
  bool written = false;
  std::wstring failed;
  TarvLeftPane* pane = LeftPane();
  for (int i = 0; IDeviceUI* device = m_deviceList.GetDeviceByType(1, i); ++i) {
    datalib::CDataServices* services = device->GetDataServices();
    if (!services) continue;
    // Each record is written first; only then does a name it no longer
    // holds leave the map and the disk (unless another record holds it
    // now), so a failed write loses nothing.
    for (CProfileEntryXml& entry : device->profiles) {
      if (entry.modified) {
        if (!services->SaveProfile(&entry, 1)) {
          // Kept modified under its old stored name: the next Apply tries
          // again.
          std::printf("Error GearConsole: the profile %ls was not saved\n", entry.GetName().c_str());
          std::fflush(stdout);
          if (failed.empty()) failed = entry.GetName();
          continue;
        }
        entry.modified = false;
        entry.colourText = FormatColor(GetProfileColor(entry));
        written = true;
      }
      if (entry.GetName() == std::wstring(entry.storedName)) continue;
      bool held = false;
      for (const CProfileEntryXml& other : device->profiles) held = held || SameTextNoCase(other.GetName(), entry.storedName);
      if (!held && !entry.storedName.empty()) services->RemoveProfileFromMap(entry.storedName);
      entry.storedName = entry.GetName();
    }
    bool selectedRemoved = false;
    for (const text& name : device->deletedProfiles) {
      // A name that a record took since (by a rename) stays in the map.
      bool held = false;
      for (const CProfileEntryXml& entry : device->profiles) held = held || SameTextNoCase(entry.GetName(), name);
      if (held) continue;
      services->ResetProfileInMap(name);
      if (pane && pane->RemoveProfileEntry(name)) selectedRemoved = true;
    }
    device->deletedProfiles.clear();
    if (selectedRemoved && pane) pane->OnProfileSelChange();
    if (device->independent.modified) {
      std::wstring guid;
      device->independent.GetDeviceParam(L"guid", guid);
      if (guid == L"0") {
        const datalib::CProfileIndependent fresh = services->GetProfileIndependent();
        std::wstring current;
        fresh.GetDeviceParam(L"guid", current);
        device->independent.SetDeviceParam(L"guid", current);
      }
      if (services->SaveProfile(&device->independent, 2)) {
        device->independent.modified = false;
        written = true;
      } else {
        // Kept modified, as a profile is: the next Apply tries again.
        std::printf("Error GearConsole: the profile %ls was not saved\n", device->independent.GetName().c_str());
        std::fflush(stdout);
        if (failed.empty()) failed = device->independent.GetName();
      }
    }
    if (CPageBaseFormView* vault = GetPageView(kProfileVaultPage)) vault->LoadSettings();
  }
  if (written) BroadcastRefreshProfile();
  if (auto it = m_options.find(L"ShowTrayIcon"); it != m_options.end() && !it->second.empty())
    ::PostMessageW(HWND_BROADCAST, Messages().showTrayIcon, it->second == L"1" ? 1 : 0, 0);
  m_optionsFile.SetOptions(m_options);
  m_optionsAtStart = m_options;
  m_swapAtStart = m_swapNow;
  m_optionsFile.WriteOptionsXml();
  if (!failed.empty()) {
    TellProfileFault(L"IDS_ERROR_PROFILE_NOT_SAVED",
                     L"The profile \"%s\" could not be saved. Its changes are kept; Apply tries again.", failed);
    return false;
  }
  return true;
}

bool CMainFrame::RevertLiveSettings() {
  for (int i = 0; IDeviceUI* device = m_deviceList.GetDeviceByType(1, i); ++i) {
    auto* mouse = dynamic_cast<IPointingDeviceUI*>(device);
    if (!mouse) continue;
    // Only what Load could read is sent back.
    if (mouse->initialDriverTypeRead) mouse->SetUseOSDrivers(mouse->initialUseOSDrivers);
    if (mouse->initialSpeedRead) mouse->SetMouseSpeed(mouse->initialSpeedX, mouse->initialSpeedY);
    if (mouse->initialAccelerationRead) mouse->SetAcceleration(mouse->initialAcceleration);
  }
  SetSwapButtons(m_swapAtStart);
  return true;
}

}  // namespace gearconsole
