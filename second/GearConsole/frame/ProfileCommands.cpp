// Creating, duplicating, importing, deleting and restoring profiles: the
// device's lists in memory until Apply; a restored default is written at
// once.
#include <cwchar>

#include "Dialogs.h"
#include "MainFrame.h"

namespace gearconsole {

namespace {

constexpr int kMaxProfiles = 30;
constexpr size_t kMaxProfileName = 60;

// The string-table format with its fields filled in order: a number field
// (%d) and a text field (%s); nothing else in the text is read as a field.
std::wstring FillFields(std::wstring format, const int* number, const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == L'%' && i + 1 < format.size()) {
      if (format[i + 1] == L'd' && number) {
        out += std::to_wstring(*number);
        ++i;
        continue;
      }
      if (format[i + 1] == L's') {
        out += text;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

}  // namespace

bool CMainFrame::IsProfileNameTaken(const std::wstring& name) {
  for (const std::wstring& existing : GetProfileNames())
    if (_wcsicmp(existing.c_str(), name.c_str()) == 0) return true;
  // An unreadable file lists no profile, yet a profile of its name would be
  // saved over it.
  datalib::CDataServices* services = m_currentDevice ? m_currentDevice->GetDataServices() : nullptr;
  datalib::CProfileXml probe;
  return services && !services->ProfileFilePath(name, 1).empty() && !services->GetProfile(name, &probe, 1);
}

int CMainFrame::CreateNewProfileFromCombo(CWnd* parent) {
  CProfileEntryXml profile;
  return CreateNewProfile(profile, parent);
}

int CMainFrame::CreateNewProfile(datalib::CProfileXml& profile, CWnd* parent) {
  if (GetProfileCount() >= kMaxProfiles) {
    MessageBoxByKey(L"IDS_ERROR_MAX_PROFILES_LOADED", MB_OK | MB_ICONERROR | MB_SETFOREGROUND, kMaxProfiles);
    return 0;
  }
  CNewProfileDlg dialog(parent && parent->GetSafeHwnd() ? parent : this);
  auto back = [this] { SelectProfileInLeftPane(m_currentProfileName, false); };
  std::wstring name;
  ModalScope modal(*this);
  for (;;) {
    SetActiveDialog(&dialog);
    const INT_PTR result = dialog.DoModal();
    ClearActiveDialog();
    // A dialog that cannot be made (-1) would fail again at once, and a
    // close asked for meanwhile ends it too.
    if (result <= 0 || result == IDCANCEL || (result == IDOK && dialog.Name().empty()) || m_closeDeferred) {
      back();
      return 0;
    }
    if (result != IDOK) continue;
    if (IsInProfileCombo(dialog.Name())) {
      MessageBoxByKey(L"IDS_ERROR_PROFILE_EXISTS", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
      continue;
    }
    name = dialog.Name();
    break;
  }
  datalib::CDataServices* services = m_currentDevice ? m_currentDevice->GetDataServices() : nullptr;
  if (!services || !services->GetGeneralProfile(profile)) {
    back();
    return 0;
  }
  profile.SetName(name);
  profile.SetDescription(name);
  AddProfileToDevice(profile, name, false, std::wstring());
  return 1;
}

std::wstring CMainFrame::GetCopyName(const std::wstring& source) {
  std::wstring format;
  GetString(L"IDS_COPY_OF_PROFILE", format);
  const std::wstring first = FillFields(format, nullptr, source);
  if (!IsInProfileCombo(first)) return first;
  GetString(L"IDS_COPY_OF_PROFILE_2", format);
  for (int n = 2;; ++n) {
    const std::wstring candidate = FillFields(format, &n, source);
    if (!IsInProfileCombo(candidate)) return candidate;
  }
}

void CMainFrame::DuplicateProfile(const std::wstring& source, datalib::CProfileXml& profile) {
  if (GetProfileCount() >= kMaxProfiles) {
    MessageBoxByKey(L"IDS_ERROR_MAX_PROFILES_LOADED", MB_OK | MB_ICONERROR | MB_SETFOREGROUND, kMaxProfiles);
    return;
  }
  if (!m_currentDevice) return;
  bool found = false;
  for (const CProfileEntryXml& entry : m_currentDevice->profiles)
    if (entry.GetName() == source) {
      profile.CopyFrom(entry);
      found = true;
      break;
    }
  if (!found)
    if (datalib::CDataServices* services = m_currentDevice->GetDataServices())
      services->GetProfile(source, &profile, 1);
  const std::wstring copyName = GetCopyName(source);
  if (copyName.size() > kMaxProfileName) {
    MessageBoxByKey(L"IDS_ERROR_PROFILENAME_TOO_LONG", MB_OK | MB_ICONERROR | MB_SETFOREGROUND,
                    static_cast<int>(kMaxProfileName));
    return;
  }
  AddProfileToDevice(profile, copyName, false, copyName);
}

int CMainFrame::AddImportedProfile(datalib::CProfileXml& profile) {
  AddProfileToDevice(profile, profile.GetName(), false, std::wstring());
  return 1;
}

void CMainFrame::AddProfileToDevice(datalib::CProfileXml& profile, const std::wstring& name, bool keepApplications,
                                    const std::wstring& description) {
  if (!m_currentDevice) return;
  auto& deleted = m_currentDevice->deletedProfiles;
  for (auto it = deleted.begin(); it != deleted.end(); ++it)
    if (SameTextNoCase(*it, name)) {
      deleted.erase(it);
      break;
    }
  if (!name.empty()) profile.SetName(name);
  if (!keepApplications) profile.SetApplications({});
  profile.SetSlotIndex(-1);
  if (!description.empty()) profile.SetDescription(description);
  CProfileEntryXml entry;
  entry.CopyFrom(profile);
  entry.modified = true;
  entry.colourText = FormatColor(GetProfileColor(profile));
  entry.storedName = profile.GetName();
  m_currentDevice->profiles.push_back(entry);
  if (TarvLeftPane* pane = LeftPane()) {
    pane->FillProfileCombo(profile.GetName());
    pane->OnProfileSelChange();
  }
}

void CMainFrame::DeleteProfile(const std::wstring& name) {
  if (!m_currentDevice) return;
  auto& deleted = m_currentDevice->deletedProfiles;
  bool listed = false;
  for (const text& n : deleted) listed = listed || SameTextNoCase(n, name);
  if (!listed) deleted.push_back(name);
  TarvLeftPane* pane = LeftPane();
  const bool wasSelected = pane && pane->RemoveProfileEntry(name);
  auto& profiles = m_currentDevice->profiles;
  for (auto it = profiles.begin(); it != profiles.end(); ++it)
    if (SameTextNoCase(it->GetName(), name)) {
      profiles.erase(it);
      break;
    }
  m_history.RemoveEntries(m_currentDeviceName, name);
  if (wasSelected && pane) pane->OnProfileSelChange();
}

int CMainFrame::RestoreDefaultProfile(const std::wstring& name) {
  datalib::CDataServices* services = m_currentDevice ? m_currentDevice->GetDataServices() : nullptr;
  if (!services) return 0;
  CProfileEntryXml restored;
  if (!services->GetDefaultProfile(name, restored)) return 0;
  for (CProfileEntryXml& entry : m_currentDevice->profiles)
    if (SameTextNoCase(entry.GetName(), name)) {
      entry.CopyFrom(restored);
      entry.modified = true;
      services->SaveProfile(&entry, 1);
      entry.modified = false;
      return 1;
    }
  services->SaveProfile(&restored, 1);
  AddProfileToDevice(restored, restored.GetName(), true, std::wstring());
  return 1;
}

}  // namespace gearconsole
