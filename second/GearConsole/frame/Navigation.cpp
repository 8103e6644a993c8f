// How the frame moves: paths built from the root through device, profile
// and page, followed, shown in the breadcrumb and recorded in the history.
#include <shellapi.h>

#include <cwchar>

#include "GearConsoleApp.h"
#include "MainFrame.h"
#include "PathUtil.h"
#include "Pages.h"

namespace gearconsole {

namespace {

std::wstring PageLevelPath(const std::wstring& root, const std::wstring& device, const std::wstring& page) {
  return L"<1007> " + root + L", <1000>, " + device + L", <3000>, " + page;
}

}  // namespace

bool CMainFrame::IsPointing(IDeviceUI* device) const { return dynamic_cast<IPointingDeviceUI*>(device) != nullptr; }

TarvLeftPane* CMainFrame::LeftPane() const {
  if (!m_splitter.GetSafeHwnd()) return nullptr;
  auto* pane = dynamic_cast<TarvLeftPane*>(const_cast<TarvSplitter&>(m_splitter).GetPane(0, 0));
  return pane && pane->GetSafeHwnd() ? pane : nullptr;
}

void CMainFrame::ShowFormattedPath(const std::wstring& path) {
  CPathMonger& breadcrumb = m_navigationBar.Breadcrumb();
  breadcrumb.SetPath(path);
  if (breadcrumb.GetSafeHwnd()) breadcrumb.Invalidate(TRUE);
}

void CMainFrame::FollowPath(std::vector<std::wstring> texts, bool record) {
  if (texts.empty()) return;
  const std::wstring root = GetRootText();
  std::wstring path;
  switch (texts.size()) {
    case 1:
      ShowPageByName(m_landingPageName);
      path = CPathMonger::FormatPath(root);
      break;
    case 2:
      ShowPageByName(GetPageName(kProgramOptionsPage));
      path = CPathMonger::FormatPath(root, GetPageName(kProgramOptionsPage));
      break;
    case 3:
      SelectDevicePage(texts[1], {}, texts[2]);
      path = CPathMonger::FormatPath(root, texts[1], texts[2]);
      break;
    default:
      if (!SelectDevicePage(texts[1], texts[2], texts[3])) {
        // The breadcrumb and the history keep the page still shown.
        TellUnreadableFiles();
        return;
      }
      path = CPathMonger::FormatPath(root, texts[1], m_currentProfileName, texts[3]);
      break;
  }
  if (texts.size() >= 2) {
    const std::wstring& last = texts.back();
    if (SameTextNoCase(last, GetPageName(kProfileVaultPage)))
      path = PageLevelPath(root, texts[1], GetPageName(kProfileVaultPage));
    else if (SameTextNoCase(last, GetPageName(kProductOptionsPage)))
      path = PageLevelPath(root, texts[1], GetPageName(kProductOptionsPage));
    else if (SameTextNoCase(last, GetPageName(kProgramOptionsPage)))
      path = L"<1007> " + root + L", <1000>, " + GetPageName(kProgramOptionsPage);
  }
  if (!path.empty()) ShowFormattedPath(path);
  if (record) m_history.Add(path);
  TellUnreadableFiles();
}

void CMainFrame::TellUnreadableFiles() {
  std::vector<std::wstring> files;
  files.swap(m_unreadableFiles);
  if (files.empty()) return;
  const QD_DUID owner = m_unreadableOwner;
  // One scope over all the boxes: a close asked for during one stays asked
  // for until the last has returned, and only this mouse's removal ends them.
  ModalScope modal(*this, owner);
  for (const std::wstring& file : files) {
    // A close asked for, or the mouse gone, while a box was open: the rest
    // is told no more.
    if (m_closeDeferred || !m_deviceList.GetDevice(owner)) break;
    TellProfileFault(L"IDS_ERROR_PROFILE_NOT_READ",
                     L"The profile file \"%s\" could not be read. It is left as it is; its profile is not shown.", file,
                     owner);
  }
}

void CMainFrame::NavigateTo(const std::wstring& device, const std::wstring& profile, const std::wstring& page,
                            bool record) {
  std::vector<std::wstring> texts;
  CPathMonger::ParsePath(CPathMonger::FormatPath(GetRootText(), device, profile, page), texts);
  FollowPath(texts, record);
}

void CMainFrame::NavigateToProfilePage(const std::wstring& profile, const std::wstring& page, bool record) {
  NavigateTo(m_currentDevice ? std::wstring(m_currentDevice->GetDisplayName()) : std::wstring(), profile, page, record);
}

void CMainFrame::NavigateToPage(const std::wstring& page, bool record) {
  NavigateToProfilePage(m_currentProfileName, page, record);
}

void CMainFrame::ShowRoot() { FollowPath({GetRootText()}, true); }

bool CMainFrame::SelectDevicePage(const std::wstring& deviceName, const std::wstring& profile,
                                  const std::wstring& pageName) {
  IDeviceUI* found = nullptr;
  for (int i = 0; IDeviceUI* device = m_deviceList.GetDeviceByType(1, i); ++i)
    if (SameTextNoCase(device->GetDisplayName(), deviceName)) {
      found = device;
      break;
    }
  if (!found) return true;
  const bool isNew = !m_currentDevice || m_currentDevice != found;
  // What the frame showed, put back when the device's profile cannot be
  // read: the page, breadcrumb and history stay with it.
  IDeviceUI* const previousDevice = m_currentDevice;
  const std::wstring previousName = m_currentDeviceName, previousProfile = m_currentProfileName,
                     previousPage = m_currentPageName;
  TarvLeftPane* const shownPane = LeftPane();
  const std::wstring previousTitle = shownPane ? shownPane->Title() : std::wstring();
  std::wstring page = pageName;
  if (m_currentDevice && m_currentDevice->HasBattery() && !found->HasBattery()) {
    if (TarvLeftPane* pane = LeftPane()) {
      pane->ShowDeviceControls(false);
      pane->UpdateWindow();
    }
    if (page == GetPageName(kBatteryPage)) page = GetPageName(kOverviewPage);
  }
  m_currentDevice = found;
  m_currentDeviceName = deviceName;
  LoadDeviceProfiles();
  TarvLeftPane* pane = LeftPane();
  if (isNew && pane) pane->FillProfileCombo({});
  if (pane && ::GetWindowTextLengthW(pane->GetSafeHwnd()) == 0) pane->SetTitle(deviceName);
  auto mark = [this](int kind) {
    if (CPageBaseFormView* view = GetPageView(kind)) view->SetModified(true);
  };
  if (isNew) mark(kPointerSpeedPage);
  for (int kind : {kProductOptionsPage, kProfileVaultPage, kBatteryPage}) mark(kind);
  if (profile.empty()) {
    ShowPageByName(page);
    return true;
  }
  m_currentPageName = page;
  const bool taken = SelectProfile(profile, page);
  // A profile read only now (its file could not be read before) joins the
  // box.
  if (taken && pane && !pane->HasProfileEntry(m_currentProfileName)) pane->FillProfileCombo(m_currentProfileName);
  // Not taken: the box's entry of the profile fallen back to goes there;
  // without one (its file unreadable) nothing was shown.
  const bool inBox = pane && pane->SelectProfileEntry(m_currentProfileName, !taken);
  if (taken || inBox) return true;
  m_currentDevice = previousDevice;
  m_currentDeviceName = previousName;
  m_currentProfileName = previousProfile;
  m_currentPageName = previousPage;
  if (pane) {
    pane->SetTitle(previousTitle);
    pane->FillProfileCombo({});
  }
  return false;
}

bool CMainFrame::LoadIntoWorkRecord(const std::wstring& name, std::wstring* unreadable) {
  datalib::CDataServices* services = m_currentDevice ? m_currentDevice->GetDataServices() : nullptr;
  if (!services) return false;
  if (!services->GetProfile(name, &m_workRecord, 1)) {
    // A file that is there but cannot be read (a missing one is no fault).
    if (unreadable) *unreadable = services->ProfileFilePath(name, 1);
    return false;
  }
  return m_workRecord.IsDeleted() != 0;
}

bool CMainFrame::SelectProfile(const std::wstring& profile, const std::wstring& page) {
  for (int kind : {kOverviewPage, kButtonsPage, kPointerSpeedPage, kProfileBasicsPage, kAdvancedPage})
    if (CPageBaseFormView* view = GetPageView(kind)) view->SetModified(true);
  m_currentProfileName = profile;
  if (m_currentDevice) {
    bool matched = false;
    for (CProfileEntryXml& entry : m_currentDevice->profiles) {
      m_workRecord = entry;
      if (SameTextNoCase(entry.GetName(), profile)) {
        matched = true;
        break;
      }
    }
    if (!matched && m_currentDevice->GetDataServices()) {
      if (!LoadIntoWorkRecord(profile)) {
        m_currentProfileName = L"General";
        return false;
      }
      for (const text& deleted : m_currentDevice->deletedProfiles)
        if (SameTextNoCase(deleted, profile)) {
          m_currentProfileName = L"General";
          return false;
        }
      m_workRecord.colourText = FormatColor(GetProfileColor(m_workRecord));
      m_workRecord.storedName = m_workRecord.GetName();
      // An entry read from the files has nothing to write yet.
      m_workRecord.modified = false;
      m_currentDevice->profiles.push_back(m_workRecord);
    }
  }
  ShowPageByName(page.empty() ? GetPageName(kOverviewPage) : page);
  return true;
}

void CMainFrame::LoadDeviceProfiles() {
  if (!m_currentDevice || !m_currentDevice->profiles.empty()) return;
  datalib::CDataServices* services = m_currentDevice->GetDataServices();
  if (!services) return;
  m_currentDevice->profiles.clear();
  datalib::ProfileMap map;
  if (!services->LoadProfileMap(map)) return;
  for (const auto& [name, entry] : map) {
    if (name.empty()) continue;
    m_workRecord = CProfileEntryXml();  // the last profile's handlers let go
    std::wstring unreadable;
    if (!LoadIntoWorkRecord(name, &unreadable)) {
      if (!unreadable.empty()) {
        m_unreadableFiles.push_back(unreadable);
        m_unreadableOwner = m_currentDevice->GetDeviceId();
      }
      continue;
    }
    m_workRecord.colourText = FormatColor(GetProfileColor(m_workRecord));
    m_workRecord.storedName = m_workRecord.GetName();
    m_workRecord.modified = false;
    m_currentDevice->profiles.push_back(m_workRecord);
  }
  if (TarvLeftPane* pane = LeftPane()) pane->FillProfileCombo({});
}

std::wstring CMainFrame::GetPageNameById(int id) const {
  switch (id) {
    case 100: return m_landingPageName;
    case 102: return GetPageName(kProfileBasicsPage);
    case 103: return GetPageName(kButtonsPage);
    case 104: return GetPageName(kPointerSpeedPage);
    case 105: return GetPageName(kAdvancedPage);
    case 106: return GetPageName(kProfileVaultPage);
    case 107: return GetPageName(kProductOptionsPage);
    case 108: return GetPageName(kProgramOptionsPage);
    case 109: return GetPageName(kBatteryPage);
    default: return GetPageName(kOverviewPage);
  }
}

void CMainFrame::FillPathMenu(int level, CMenu* menu) {
  if (!menu || !menu->GetSafeHmenu()) return;
  auto append = [menu](const std::wstring& text, UINT id) {
    menu->InsertMenuItem(static_cast<UINT>(menu->GetMenuItemCount()), text.c_str(), id);
  };
  if (level == kDeviceLevel) {
    for (int i = 0; IDeviceUI* device = m_deviceList.GetDeviceByType(1, i); ++i)
      append(device->GetDisplayName(), 32000u + static_cast<UINT>(i));
  } else if (level == kProfileLevel) {
    const std::vector<std::wstring> names = GetProfileNames();
    for (size_t i = 0; i < names.size(); ++i) append(names[i], 33000u + static_cast<UINT>(i));
  } else if (level == kPageLevel) {
    const std::pair<int, UINT> pages[] = {{kOverviewPage, 1001},     {kProfileBasicsPage, 1003}, {kButtonsPage, 1000},
                                          {kPointerSpeedPage, 1002}, {kAdvancedPage, 1004}};
    for (const auto& [kind, command] : pages) append(GetPageName(kind), command);
    if (m_currentDevice && m_currentDevice->HasBattery()) append(GetPageName(kBatteryPage), 1165);
  }
}

void CMainFrame::RefreshBreadcrumb() {
  std::vector<std::wstring> texts;
  CPathMonger::ParsePath(m_history.GetCurrent(), texts);
  if (texts.size() < 4) return;
  const std::wstring path = CPathMonger::FormatPath(
      GetRootText(), m_currentDevice ? std::wstring(m_currentDevice->GetDisplayName()) : std::wstring(),
      m_currentProfileName, texts[3]);
  if (!path.empty()) ShowFormattedPath(path);
}

void CMainFrame::SwitchProfile(const std::wstring& name) { NavigateToProfilePage(name, m_currentPageName, true); }

void CMainFrame::RenameProfileInHistory(const std::wstring& oldName, const std::wstring& newName) {
  m_history.ReplaceNames({}, m_currentDevice ? std::wstring(m_currentDevice->GetDisplayName()) : std::wstring(),
                         oldName, {}, {}, {}, newName, {});
}

void CMainFrame::RenameProfileInCombo(const std::wstring& oldName, const std::wstring& newName) {
  if (TarvLeftPane* pane = LeftPane()) pane->RenameProfileEntry(oldName, newName);
}

void CMainFrame::RenameDeviceInHistory(const std::wstring& oldName, const std::wstring& newName) {
  m_history.ReplaceNames({}, oldName, {}, {}, {}, newName, {}, {});
}

int CMainFrame::ApplyCommandLine() {
  const LaunchHandOver* block = HandOverBlock();
  if (!block) return 0;
  IDeviceUI* given = nullptr;
  if (block->deviceId != ~0ull) {
    OnDeviceArrival(static_cast<WPARAM>(block->deviceId), 0);
    given = m_deviceList.GetDevice(block->deviceId);
    if (given) m_currentDevice = given;
  }
  std::wstring page = GetPageNameById(block->page);
  if (page.empty()) page = GetPageName(kOverviewPage);
  if (block->buttonText[0]) {
    page = GetPageName(kButtonsPage);
    if (given) {
      int button = _wtoi(block->buttonText);
      if (button > 0) --button;
      given->selectedButton = button;
    }
  }
  const std::wstring profile = block->profileName;
  if (profile.empty() || page.empty()) return 0;
  if (block->deviceId == ~0ull && !m_currentDevice && m_deviceList.GetDeviceCount() > 0)
    for (int i = 0; !m_currentDevice; ++i) {
      IDeviceUI* device = m_deviceList.GetDeviceByType(1, i);
      if (!device) break;
      m_currentDevice = device;
    }
  if (m_deviceList.GetDeviceCount() < 1) return 0;
  NavigateToProfilePage(profile, page, false);
  return 1;
}

// ---------------------------------------------------------------------------
// Commands.
void CMainFrame::OnButtonAssignments() { NavigateToPage(GetPageName(kButtonsPage), true); }
void CMainFrame::OnOverview() { NavigateToPage(GetPageName(kOverviewPage), true); }
void CMainFrame::OnPointerSpeed() { NavigateToPage(GetPageName(kPointerSpeedPage), true); }
void CMainFrame::OnProfileBasics() { NavigateToPage(GetPageName(kProfileBasicsPage), true); }
void CMainFrame::OnAdvancedCustomization() { NavigateToPage(GetPageName(kAdvancedPage), true); }
void CMainFrame::OnBattery() { NavigateToPage(GetPageName(kBatteryPage), true); }

void CMainFrame::OnProfileMgr() {
  FollowPath({GetRootText(), m_currentDevice ? std::wstring(m_currentDevice->GetDisplayName()) : std::wstring(),
              GetPageName(kProfileVaultPage)},
             true);
}

void CMainFrame::OnProductOptions() {
  FollowPath({GetRootText(), m_currentDevice ? std::wstring(m_currentDevice->GetDisplayName()) : std::wstring(),
              GetPageName(kProductOptionsPage)},
             true);
}

void CMainFrame::OnProgramOptions() { FollowPath({GetRootText(), GetPageName(kProgramOptionsPage)}, true); }

void CMainFrame::OnMacroManager() {
  const std::wstring path = datalib::GetModuleRelativePath(nullptr, nullptr, nullptr) + L"TarvMacroEditor.exe";
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  ShellExecuteW(nullptr, nullptr, path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void CMainFrame::OnBack() {
  if (!m_history.CanGoBack()) return;
  std::vector<std::wstring> texts;
  CPathMonger::ParsePath(m_history.GoBack(), texts);
  FollowPath(texts, false);
}

void CMainFrame::OnForward() {
  if (!m_history.CanGoForward()) return;
  std::vector<std::wstring> texts;
  CPathMonger::ParsePath(m_history.GoForward(), texts);
  FollowPath(texts, false);
}

void CMainFrame::OnHome() { ShowRoot(); }

void CMainFrame::OnProfileMenu(UINT id) {
  if (id < 33000 || id > 33999) return;
  const size_t n = id - 33000;
  const std::vector<std::wstring> names = GetProfileNames();
  if (n >= names.size()) return;
  if (m_currentPageName == GetPageName(kProfileVaultPage) || m_currentPageName == GetPageName(kProductOptionsPage))
    m_currentPageName = GetPageName(kOverviewPage);
  NavigateTo(m_currentDevice ? std::wstring(m_currentDevice->GetDisplayName()) : std::wstring(), names[n],
             m_currentPageName, true);
}

void CMainFrame::OnDeviceMenu(UINT id) {
  if (id < 32000 || id > 32999) return;
  const int n = static_cast<int>(id - 32000);
  std::wstring deviceName;
  if (n < m_deviceList.GetDeviceCount()) {
    IDeviceUI* device = m_deviceList.GetDeviceByType(1, n);
    auto* mouse = dynamic_cast<IPointingDeviceUI*>(device);
    if (mouse && mouse->needsAssociation) {
      const QD_DUID id = device->GetDeviceId();
      // Only this mouse's removal answers the question (the box's own scope
      // inside keeps what this one names).
      ModalScope modal(*this, id);
      const int answer =
          MessageBoxByKey(L"IDS_ERROR_NEEDS_ASSOCIATION", MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL | MB_SETFOREGROUND);
      // The mouse may have gone while the question was open: it is looked
      // up again, never used from before.
      device = m_deviceList.GetDevice(id);
      mouse = dynamic_cast<IPointingDeviceUI*>(device);
      if (answer != IDYES || !mouse || m_closeDeferred) return;
      ::PostMessageW(HWND_BROADCAST, Messages().associateDevice, static_cast<WPARAM>(id), 0);
      mouse->needsAssociation = false;
    }
    if (device) deviceName = device->GetDisplayName();
  }
  if (m_currentPageName == GetPageName(kProfileVaultPage) || m_currentPageName == GetPageName(kProductOptionsPage))
    m_currentPageName = GetPageName(kOverviewPage);
  NavigateTo(deviceName, m_currentProfileName, m_currentPageName, true);
}

void CMainFrame::OnUpdateBack(CCmdUI* ui) { ui->Enable(m_history.CanGoBack()); }
void CMainFrame::OnUpdateNext(CCmdUI* ui) { ui->Enable(m_history.CanGoForward()); }
void CMainFrame::OnUpdateHome(CCmdUI* ui) { ui->Enable(TRUE); }

LRESULT CMainFrame::OnAppCommand(WPARAM wParam, LPARAM lParam) {
  switch (GET_APPCOMMAND_LPARAM(lParam)) {
    case APPCOMMAND_BROWSER_BACKWARD: OnBack(); return TRUE;
    case APPCOMMAND_BROWSER_FORWARD: OnForward(); return TRUE;
    case APPCOMMAND_BROWSER_HOME: OnHome(); return TRUE;
    default: return ::DefWindowProcW(m_hWnd, WM_APPCOMMAND, wParam, lParam);
  }
}

// ---------------------------------------------------------------------------
// The profile box.
int CMainFrame::GetProfileCount() {
  TarvLeftPane* pane = LeftPane();
  return pane ? pane->GetProfileCount() : 0;
}

bool CMainFrame::IsProfileNameDuplicate(const std::wstring& name) {
  TarvLeftPane* pane = LeftPane();
  return pane && !name.empty() && pane->IsProfileEntryDuplicated(name);
}

bool CMainFrame::IsInProfileCombo(const std::wstring& name) {
  TarvLeftPane* pane = LeftPane();
  return pane && !name.empty() && pane->HasProfileEntry(name);
}

void CMainFrame::SelectInLeftPane(const std::wstring& name) {
  if (TarvLeftPane* pane = LeftPane()) pane->FillProfileCombo(name);
}

void CMainFrame::SelectProfileInLeftPane(const std::wstring& name, bool notify) {
  if (TarvLeftPane* pane = LeftPane()) pane->SelectProfileEntry(name, notify);
}

}  // namespace gearconsole
