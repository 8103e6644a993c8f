#include "HandlerDialogs.h"

#include <shlobj.h>

#include <cwctype>
#include <optional>

#include "CommonHelpers.h"
#include "MainFrame.h"
#include "PageBase.h"
#include "PageFunctions.h"
#include "Settings.h"
#include "resource.h"

namespace gearconsole {

IMPLEMENT_DYNAMIC(CHandlerDlgBase, CXMLDialog)
IMPLEMENT_DYNAMIC(CKeystrokeHandlerSettings, CHandlerDlgBase)
IMPLEMENT_DYNAMIC(COneTouchSearchDlg, CHandlerDlgBase)
IMPLEMENT_DYNAMIC(CMacrosSettingsDlg, CHandlerDlgBase)
IMPLEMENT_DYNAMIC(CSpeedHandlerSettings, CHandlerDlgBase)
IMPLEMENT_DYNAMIC(CCruiseHandlerSettings, CSpeedHandlerSettings)
IMPLEMENT_DYNAMIC(CUniversalScrollHandlerSettings, CSpeedHandlerSettings)
IMPLEMENT_DYNAMIC(CFileLauncherHandlerSettings, CHandlerDlgBase)

namespace {

CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

std::wstring ItemText(const CComboBox& combo, int index) {
  CString text;
  combo.GetLBText(index, text);
  return text.str();
}

bool SameNoCase(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

std::wstring WindowTextOf(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace

CHandlerDlgBase::CHandlerDlgBase(int buttonNumber, int templateId, CPageBaseFormView* owner)
    : CXMLDialog(templateId, owner), m_buttonNumber(buttonNumber), m_owner(owner) {
  if (owner) m_handler = owner->GetButtonHandler(buttonNumber);
  m_params = m_handler.Params();
}

bool CHandlerDlgBase::GetParam(const std::wstring& name, std::wstring& value) const {
  const auto found = m_params.find(name);
  if (found == m_params.end()) {
    value.clear();
    return false;
  }
  value = found->second;
  return true;
}

bool CHandlerDlgBase::GetIntParam(const std::wstring& name, int& value) const {
  std::wstring text;
  if (!GetParam(name, text)) return false;
  value = static_cast<int>(wcstol(text.c_str(), nullptr, 10));
  return true;
}

bool CHandlerDlgBase::SetParam(const std::wstring& name, const std::wstring& value) {
  m_params[name] = value;
  m_handler.SetParams(m_params);
  if (m_owner) m_owner->SetButtonHandler(m_buttonNumber, m_handler);
  return true;
}

bool CHandlerDlgBase::SetIntParam(const std::wstring& name, int value) {
  return SetParam(name, std::to_wstring(value));
}

void CHandlerDlgBase::OnCancel() { DestroyWindow(); }

void CHandlerDlgBase::PostNcDestroy() {
  if (m_owner) m_owner->HandlerDialogGone(this);
  delete this;
}

// ---------------------------------------------------------------------------
CKeystrokeHandlerSettings::CKeystrokeHandlerSettings(int buttonNumber, CPageBaseFormView* owner)
    : CHandlerDlgBase(buttonNumber, IDD_KEYSTROKE_SETTINGS, owner) {}

CKeystrokeHandlerSettings::~CKeystrokeHandlerSettings() { m_edit.GetModel().RemoveCommitListener(this); }

void CKeystrokeHandlerSettings::DoDataExchange(CDataExchange* dx) {
  CXMLDialog::DoDataExchange(dx);
  if (!m_edit.GetSafeHwnd()) m_edit.SubclassDlgItem(IDC_KEYSTROKE_EDIT, this);
}

BOOL CKeystrokeHandlerSettings::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  UpdateData(FALSE);
  m_edit.GetModel().CopyFrom(*this);
  m_edit.GetModel().AddCommitListener(this, &OnCommit);
  return TRUE;
}

void CKeystrokeHandlerSettings::OnCommit(void* self) {
  auto* dialog = static_cast<CKeystrokeHandlerSettings*>(self);
  dialog->m_edit.GetModel().CopyTo(*dialog);
}

BOOL CKeystrokeHandlerSettings::PreTranslateMessage(MSG* msg) {
  if (m_edit.GetSafeHwnd() && msg->hwnd == m_edit.GetSafeHwnd()) return m_edit.PreTranslateMessage(msg);
  return CXMLDialog::PreTranslateMessage(msg);
}

CStdStr<wchar_t> CKeystrokeHandlerSettings::GetDisplayName() {
  std::wstring text;
  GetParam(L"DisplayName", text);
  return text;
}

BYTE CKeystrokeHandlerSettings::GetVirtualKey() {
  int key = 0;
  GetIntParam(L"VirtualKey", key);
  return static_cast<BYTE>(key);
}

DWORD CKeystrokeHandlerSettings::GetModifier() {
  int modifier = 0;
  GetIntParam(L"Modifier", modifier);
  return static_cast<DWORD>(modifier);
}

void CKeystrokeHandlerSettings::SetDisplayName(const CStdStr<wchar_t>& text) { SetParam(L"DisplayName", text); }
void CKeystrokeHandlerSettings::SetVirtualKey(BYTE key) { SetIntParam(L"VirtualKey", key); }
void CKeystrokeHandlerSettings::SetLParam(LONGLONG lParam) {
  SetIntParam(L"LParam", static_cast<int>(static_cast<LONG>(lParam & 0xFFFFFFFF)));
}
void CKeystrokeHandlerSettings::SetModifier(DWORD code) { SetIntParam(L"Modifier", static_cast<int>(code)); }

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(COneTouchSearchDlg, CHandlerDlgBase)
  ON_CONTROL(CBN_SELCHANGE, IDC_SEARCH_ENGINE, OnEngineChanged)
  ON_CONTROL(CBN_SELCHANGE, IDC_SEARCH_LOCATION, OnLocationChanged)
END_MESSAGE_MAP()

COneTouchSearchDlg::COneTouchSearchDlg(int buttonNumber, CPageBaseFormView* owner)
    : CHandlerDlgBase(buttonNumber, IDD_SEARCH_SETTINGS, owner) {
  m_engines.SetColumnCount(1);  // the engine's text alone, across the box
}

void COneTouchSearchDlg::DoDataExchange(CDataExchange* dx) {
  CHandlerDlgBase::DoDataExchange(dx);
  if (m_engines.GetSafeHwnd()) return;
  m_engines.SubclassDlgItem(IDC_SEARCH_ENGINE, this);
  m_locations.SubclassDlgItem(IDC_SEARCH_LOCATION, this);
}

BOOL COneTouchSearchDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  UpdateData(FALSE);
  CMainFrame* frame = Frame();
  if (frame) {
    CStdStr<wchar_t> folder;
    frame->DeviceList().GetXmlFolder(folder);
    m_folder = folder;
  }
  m_settings.m_folder = m_folder;
  m_settings.Load(m_params, [frame](const std::wstring& key, std::wstring& text) {
    return frame && frame->GetString(key, text);
  });
  m_engines.ResetContent();
  const bool both = !m_settings.m_internetApps.empty() && !m_settings.m_desktopApps.empty();
  int toSelect = -1;
  auto header = [&](const std::wstring& caption) {
    const int at = m_engines.AddString(caption.c_str());
    m_engines.SetItemBold(at, 1);
    m_engines.SetItemValue(at, 0);
  };
  if (both) header(m_settings.m_internetCaption);
  datalib::CDataServices* services = nullptr;
  if (frame && frame->GetCurrentDevice()) services = frame->GetCurrentDevice()->GetDataServices();
  for (SearchAppEntry* engine : m_settings.m_internetApps) {
    std::wstring text = engine->HelpString;
    if (services) services->GetString(engine->HelpString, text);
    const int at = m_engines.AddString(text.c_str());
    m_engines.SetItemValue(at, reinterpret_cast<UINT_PTR>(engine));
    if (SameNoCase(engine->name, m_settings.m_searchApp)) toSelect = at;
  }
  if (both) header(m_settings.m_desktopCaption);
  m_internetEnd = m_engines.GetCount() - 1;
  for (SearchAppEntry* engine : m_settings.m_desktopApps) {
    if (SameNoCase(engine->name, L"GOOGLEDESKTOP") && !IsDesktopSearchInstalled()) continue;
    const int at = m_engines.AddString((L"  " + engine->HelpString).c_str());
    m_engines.SetItemValue(at, reinterpret_cast<UINT_PTR>(engine));
    if (SameNoCase(engine->name, m_settings.m_searchApp)) toSelect = at;
  }
  m_engines.SetCurSel(toSelect >= 0 ? toSelect : 0);
  OnEngineChanged();
  return TRUE;
}

void COneTouchSearchDlg::OnEngineChanged() {
  m_locations.ResetContent();
  const int selected = m_engines.GetCurSel();
  auto* engine = selected < 0 ? nullptr : reinterpret_cast<SearchAppEntry*>(m_engines.GetItemValue(selected));
  if (!engine) return;
  m_settings.m_searchApp = engine->name;
  if (selected > m_internetEnd || m_settings.m_internetApps.empty()) {
    m_settings.m_searchType = L"DESKTOP";
    m_locations.ShowWindow(SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_SEARCH_LOCATION_CAPTION), SW_HIDE);
  } else {
    m_settings.m_searchType = L"INTERNET";
    m_locations.ShowWindow(SW_SHOW);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDC_SEARCH_LOCATION_CAPTION), SW_SHOW);
    m_locale = std::to_wstring(GetSystemDefaultLCID());
    m_toSelect.clear();
    std::vector<const SearchPreferenceXml*> locations;
    for (const SearchPreferenceXml& location : engine->locations) {
      locations.push_back(&location);
      if (location.Name.empty()) continue;
      m_locations.AddString(location.Name.c_str());
      if (SameNoCase(location.LCID, m_locale)) m_toSelect = location.Name;
    }
    int preferred = -1;
    for (int i = 0; i < m_locations.GetCount(); ++i) {
      if (SameNoCase(ItemText(m_locations, i), m_settings.m_preference)) preferred = i;
      if (m_toSelect.empty() && static_cast<size_t>(i) < locations.size() && locations[static_cast<size_t>(i)]->LCID == L"1033")
        m_toSelect = locations[static_cast<size_t>(i)]->Name;
    }
    int fallback = 0;
    if (!m_toSelect.empty())
      for (int i = 0; i < m_locations.GetCount(); ++i)
        if (SameNoCase(ItemText(m_locations, i), m_toSelect)) {
          fallback = i;
          break;
        }
    if (preferred < 0) {
      preferred = fallback;
      if (m_settings.m_isConfigured != L"YES") m_settings.m_isConfigured = L"YES";
    }
    m_locations.SetCurSel(preferred);
    OnLocationChanged();
  }
  Write();
}

void COneTouchSearchDlg::OnLocationChanged() {
  const int selected = m_locations.GetCurSel();
  if (selected < 0) return;
  m_settings.m_preference = ItemText(m_locations, selected);
  m_settings.m_isConfigured = L"YES";
  Write();
}

// The four parameters into the dialog's and the handler into the profile.
void COneTouchSearchDlg::Write() {
  m_settings.Save(m_params);
  SetParam(L"SearchApp", m_settings.m_searchApp);
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CMacrosSettingsDlg, CHandlerDlgBase)
  ON_CONTROL(CBN_SELCHANGE, IDC_MACRO_COMBO, OnMacroChanged)
  ON_CONTROL(CBN_SELCHANGE, IDC_REPEAT_COMBO, OnRepeatChanged)
  ON_BN_CLICKED(IDC_MACRO_MANAGER_BUTTON, OnMacroManager)
END_MESSAGE_MAP()

CMacrosSettingsDlg::CMacrosSettingsDlg(int buttonNumber, CPageBaseFormView* owner)
    : CHandlerDlgBase(buttonNumber, IDD_MACRO_SETTINGS, owner) {
  m_manager.LoadStandardImages();
}

void CMacrosSettingsDlg::DoDataExchange(CDataExchange* dx) {
  CHandlerDlgBase::DoDataExchange(dx);
  if (m_macros.GetSafeHwnd()) return;
  m_macros.SubclassDlgItem(IDC_MACRO_COMBO, this);
  m_repeat.SubclassDlgItem(IDC_REPEAT_COMBO, this);
  m_manager.SubclassDlgItem(IDC_MACRO_MANAGER_BUTTON, this);
}

BOOL CMacrosSettingsDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  UpdateData(FALSE);
  CMainFrame* frame = Frame();
  if (frame) frame->GetString(L"IDS_MACRO_EMPTY", m_emptyText);
  m_list.Load(MacroFilePath());
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_REPEAT_SINGLE), SW_HIDE);
  if (frame) {
    std::wstring once, held;
    frame->GetString(L"IDS_REPEATOPTION_NONE", once);
    frame->GetString(L"IDS_REPEATOPTION_WHILEPRESSED", held);
    m_repeat.SetItemData(m_repeat.AddString(once.c_str()), 0);
    m_repeat.SetItemData(m_repeat.AddString(held.c_str()), 1);
    m_repeat.SetCurSel(0);
  }
  std::wstring guid;
  GetParam(L"guid", guid);
  const std::vector<MacroEntry>& macros = m_list.Macros();
  for (size_t i = 0; i < macros.size(); ++i) {
    if (macros[i].name.empty()) continue;
    m_macros.SetItemData(m_macros.AddString(macros[i].name.c_str()), i);
  }
  int chosen = -1;
  for (int i = 0; i < m_macros.GetCount() && chosen < 0; ++i) {
    const size_t at = m_macros.GetItemData(i);
    if (at < macros.size() && SameNoCase(macros[at].guid, guid)) chosen = i;
  }
  if (chosen < 0) chosen = m_macros.AddString(m_emptyText.c_str());
  m_macros.SetCurSel(chosen);
  OnMacroChanged();
  return TRUE;
}

void CMacrosSettingsDlg::OnMacroChanged() {
  const int selected = m_macros.GetCurSel();
  if (selected < 0) return;
  if (ItemText(m_macros, selected) == m_emptyText) {
    m_repeat.EnableWindow(FALSE);
    return;
  }
  const size_t at = m_macros.GetItemData(selected);
  if (at < m_list.Macros().size()) {
    SetParam(L"guid", m_list.Macros()[at].guid);
    ShowRepeatFor(at);
  }
  m_repeat.EnableWindow(TRUE);
}

void CMacrosSettingsDlg::ShowRepeatFor(size_t index) {
  const bool single = index < m_list.Macros().size() && m_list.Macros()[index].singleKeystroke;
  m_repeat.ShowWindow(single ? SW_HIDE : SW_SHOW);
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_REPEAT_SINGLE), single ? SW_SHOW : SW_HIDE);
  if (single) return;
  int type = 0;
  GetIntParam(L"type", type);
  m_repeat.SetCurSel(type == 0 || type == 1 ? type : 0);
}

void CMacrosSettingsDlg::OnRepeatChanged() {
  const int selected = m_repeat.GetCurSel();
  if (selected < 0) return;
  SetIntParam(L"type", static_cast<int>(m_repeat.GetItemData(selected)));
}

void CMacrosSettingsDlg::OnMacroManager() {
  if (CMainFrame* frame = Frame()) frame->OnMacroManager();
}

// ---------------------------------------------------------------------------
CSpeedHandlerSettings::CSpeedHandlerSettings(int buttonNumber, int templateId, int sliderId, CPageBaseFormView* owner)
    : CHandlerDlgBase(buttonNumber, templateId, owner), m_sliderId(sliderId) {}

void CSpeedHandlerSettings::DoDataExchange(CDataExchange* dx) {
  CHandlerDlgBase::DoDataExchange(dx);
  if (!m_slider.GetSafeHwnd()) m_slider.SubclassDlgItem(m_sliderId, this);
}

void CSpeedHandlerSettings::SetUpSlider(int value) {
  m_slider.Initialize(1, 20);
  m_slider.SetRange(1, 10);
  m_slider.SetTickCount(10);
  m_slider.SetTickFrequency(1);
  m_slider.SetThumbValue(0, static_cast<UINT>(std::max(value, 0)));
  m_slider.ResetBackground();
}

BOOL CSpeedHandlerSettings::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header && header->idFrom == CMultiSlider::kNotifyId && header->code == static_cast<UINT>(m_sliderId))
    OnSpeed(static_cast<int>(m_slider.GetThumbValue(0)));
  return CHandlerDlgBase::OnNotify(wParam, lParam, result);
}

CCruiseHandlerSettings::CCruiseHandlerSettings(int buttonNumber, CPageBaseFormView* owner)
    : CSpeedHandlerSettings(buttonNumber, IDD_CRUISE_SETTINGS, IDC_CRUISE_SPEED, owner) {}

BOOL CCruiseHandlerSettings::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  UpdateData(FALSE);
  int value = 7;
  if (GetIntParam(L"ElapsedTime", value) && (value > 10 || value <= 0)) value = 7;
  SetUpSlider(value);
  return TRUE;
}

void CCruiseHandlerSettings::OnSpeed(int value) {
  if (value == m_lastWritten) return;
  SetIntParam(L"ElapsedTime", value);
  m_lastWritten = value;
}

CUniversalScrollHandlerSettings::CUniversalScrollHandlerSettings(int buttonNumber, CPageBaseFormView* owner)
    : CSpeedHandlerSettings(buttonNumber, IDD_UNIVERSAL_SCROLL_SETTINGS, IDC_UNIVERSAL_SCROLL_SPEED, owner) {}

BOOL CUniversalScrollHandlerSettings::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  UpdateData(FALSE);
  int value = 5;
  GetIntParam(L"Speed", value);
  SetUpSlider(value);
  return TRUE;
}

void CUniversalScrollHandlerSettings::OnSpeed(int value) { SetIntParam(L"Speed", value); }

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CFileLauncherHandlerSettings, CHandlerDlgBase)
  ON_EN_CHANGE(IDC_LAUNCH_NAME, OnNameChanged)
  ON_EN_CHANGE(IDC_LAUNCH_FILE, OnFileChanged)
  ON_BN_CLICKED(IDC_LAUNCH_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CFileLauncherHandlerSettings::CFileLauncherHandlerSettings(int buttonNumber, CPageBaseFormView* owner)
    : CHandlerDlgBase(buttonNumber, IDD_FILE_LAUNCHER_SETTINGS, owner) {
  m_browse.LoadStandardImages();
}

void CFileLauncherHandlerSettings::DoDataExchange(CDataExchange* dx) {
  CHandlerDlgBase::DoDataExchange(dx);
  if (!m_browse.GetSafeHwnd()) m_browse.SubclassDlgItem(IDC_LAUNCH_BROWSE, this);
}

BOOL CFileLauncherHandlerSettings::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  UpdateData(FALSE);
  std::wstring name, file;
  GetParam(L"Name", name);
  GetParam(L"FileName", file);
  ::SetDlgItemTextW(m_hWnd, IDC_LAUNCH_NAME, name.c_str());
  ::SetDlgItemTextW(m_hWnd, IDC_LAUNCH_FILE, file.c_str());
  return TRUE;
}

// Showing the stored texts raises the edits' change notices too: a text
// that is what the handler holds (an absent parameter holding none) is not
// written, so that opening the dialog changes nothing.
void CFileLauncherHandlerSettings::WriteShown(const wchar_t* name, int control) {
  const std::wstring shown = WindowTextOf(::GetDlgItem(m_hWnd, control));
  std::wstring stored;
  GetParam(name, stored);
  if (shown != stored) SetParam(name, shown);
}

void CFileLauncherHandlerSettings::OnFileChanged() { WriteShown(L"FileName", IDC_LAUNCH_FILE); }

void CFileLauncherHandlerSettings::OnNameChanged() { WriteShown(L"Name", IDC_LAUNCH_NAME); }

void CFileLauncherHandlerSettings::OnBrowse() {
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NODEREFERENCELINKS,
                     L"Executable Files (*.exe)|*.exe||", this);
  wchar_t programs[MAX_PATH] = {};
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, programs)))
    dialog.m_ofn.lpstrInitialDir = programs;
  CMainFrame* frame = Frame();
  INT_PTR answer = IDCANCEL;
  {
    if (frame) frame->SetActiveDialog(&dialog);
    std::optional<CMainFrame::ModalScope> modal;
    if (frame) modal.emplace(*frame);
    answer = dialog.DoModal();
  }
  if (frame) frame->ClearActiveDialog();
  if (answer != IDOK) return;
  const std::wstring path = dialog.GetPathName().str();
  const size_t dot = path.find_last_of(L'.');
  if (dot == std::wstring::npos || _wcsicmp(path.c_str() + dot + 1, L"exe") != 0) return;
  const std::wstring title = RemoveExtension(GetFileNamePart(path));
  // Setting the texts writes them through the change notices; both are
  // written once more in the order the launcher reads them.
  ::SetDlgItemTextW(m_hWnd, IDC_LAUNCH_NAME, title.c_str());
  ::SetDlgItemTextW(m_hWnd, IDC_LAUNCH_FILE, path.c_str());
  SetParam(L"FileName", path);
  SetParam(L"Name", title);
}

}  // namespace gearconsole
