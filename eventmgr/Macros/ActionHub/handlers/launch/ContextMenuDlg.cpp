#include "ContextMenuDlg.h"

#include <commdlg.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "ActionHubModule.h"
#include "ContextMenu.h"
#include "FileName.h"

namespace orn {

namespace {

// The device and host of the last Add, kept for its checks.
DeviceHandle g_addDevice = 0;
IEventMgr* g_addHost = nullptr;

CString Unquoted(const CString& text) {
  const std::wstring whole = text.GetString();
  if (whole.size() >= 2 && whole.front() == L'"' && whole.back() == L'"' &&
      whole.find(L'"', 1) == whole.size() - 1)
    return CString(whole.substr(1, whole.size() - 2));
  return text;
}

// The file name of a path without folder and extension.
CString BareName(const CString& path) {
  wchar_t name[MAX_PATH] = {};
  lstrcpynW(name, Unquoted(path).GetString(), MAX_PATH);
  PathStripPathW(name);
  PathRemoveExtensionW(name);
  return CString(name);
}

// "|" separates the fields of the stored entries: a name or location that
// holds one would corrupt them for good.
void RefuseSeparator(CDataExchange* dx, const CString& text, const wchar_t* message) {
  if (!dx->m_bSaveAndValidate || std::wstring(text.GetString()).find(L'|') == std::wstring::npos) return;
  CWinApp* app = AfxGetApp();
  ::MessageBoxW(dx->m_pDlgWnd->m_hWnd, message, app ? app->m_pszAppName : nullptr, MB_OK | MB_ICONWARNING);
  dx->Fail();
}

}  // namespace

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerContextMenuAddDialog, ornxml::CXMLDialog)
ON_BN_CLICKED(CHandlerContextMenuAddDialog::IDC_BROWSE, OnBrowse)
ON_CONTROL(CBN_SELCHANGE, CHandlerContextMenuAddDialog::IDC_KIND, OnKindChanged)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CHandlerContextMenuAddDialog::CHandlerContextMenuAddDialog(CHandlerContextMenuSettingsDialog* panel)
    : CHandlerContextMenuAddDialog(0, L"", L"", panel) {}

CHandlerContextMenuAddDialog::CHandlerContextMenuAddDialog(int kind, const wchar_t* location, const wchar_t* name,
                                                           CHandlerContextMenuSettingsDialog* panel)
    : CXMLDialog(GetXMLParser(), IDD, panel), m_name(name), m_location(location), m_kind(kind), m_panel(panel) {
  m_locationEdit.textModified.Connect([this](const CString& text) { OnLocationModified(text); });
}

BOOL CHandlerContextMenuAddDialog::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  if (m_panel) m_panel->m_entryDialog = m_hWnd;
  m_nameEdit.SubclassDlgItem(IDC_NAME, this);
  m_locationEdit.SubclassDlgItem(IDC_LOCATION, this);
  m_kinds.SubclassDlgItem(IDC_KIND, this);
  // Line 0 the program kind, line 1 the web site.
  m_kinds.InsertString(0, m_custom.LoadStringW(L"IDS_ADD_WEBSITE"));
  m_kinds.InsertString(0, m_custom.LoadStringW(L"IDS_ADD_PROGRAM"));
  m_kinds.SetCurSel(m_kind);
  OnKindChanged();
  UpdateData(FALSE);
  return TRUE;
}

void CHandlerContextMenuAddDialog::DoDataExchange(CDataExchange* dx) {
  if (dx->m_bSaveAndValidate)
    m_kind = m_kinds.GetCurSel();
  else
    m_kinds.SetCurSel(m_kind);
  DDX_TruncatingText(dx, IDC_LOCATION, m_location);
  DDX_RequireText(dx, IDC_LOCATION, m_custom.LoadStringW(L"IDS_LOCATION_ERROR"));
  RefuseSeparator(dx, m_location, m_custom.LoadStringW(L"IDS_LOCATION_ERROR"));
  DDX_TruncatingText(dx, IDC_NAME, m_name);
  DDX_RequireText(dx, IDC_NAME, m_custom.LoadStringW(L"IDS_NAME_ERROR"));
  RefuseSeparator(dx, m_name, m_custom.LoadStringW(L"IDS_NAME_ERROR"));
}

void CHandlerContextMenuAddDialog::OnOK() {
  // A refused field keeps the dialog open.
  if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CHandlerContextMenuAddDialog::OnKindChanged() {
  m_kind = m_kinds.GetCurSel();
  ::EnableWindow(GetDlgItem(IDC_BROWSE), m_kind == 0);
}

void CHandlerContextMenuAddDialog::OnLocationModified(const CString& text) {
  if (m_kind != 0 || !m_nameEdit.m_hWnd || !m_nameEdit.GetFullText().IsEmpty()) return;
  m_nameEdit.SetFullText(BareName(text), true);
}

void CHandlerContextMenuAddDialog::OnBrowse() {
  wchar_t path[MAX_PATH] = {};
  std::wstring filter = m_custom.LoadStringW(L"IDS_BF_PROGRAMS_FILTER");
  for (wchar_t& c : filter)
    if (c == L'|') c = L'\0';
  filter.push_back(L'\0');
  wchar_t programs[MAX_PATH] = {};
  const bool known = SHGetSpecialFolderPathW(m_hWnd, programs, CSIDL_PROGRAMS, FALSE) != FALSE;
  OPENFILENAMEW open{};
  open.lStructSize = sizeof(open);
  open.hwndOwner = m_hWnd;
  open.lpstrFilter = filter.c_str();
  open.lpstrFile = path;
  open.nMaxFile = MAX_PATH;
  open.lpstrInitialDir = known ? programs : nullptr;
  open.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NODEREFERENCELINKS;
  if (!GetOpenFileNameW(&open)) return;
  // Quoted when it holds a blank, so that running the entry never takes a
  // shorter existing prefix of the path for the program.
  CString location(path);
  if (std::wstring(path).find(L' ') != std::wstring::npos) location = L"\"" + location + L"\"";
  m_locationEdit.SetFullText(location, true);
  m_nameEdit.SetFullText(BareName(location), true);
  UpdateData(TRUE);
}

void CHandlerContextMenuAddDialog::OnDestroy() {
  if (m_panel && m_panel->m_entryDialog == m_hWnd) m_panel->m_entryDialog = nullptr;
  Default();
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerContextMenuSettingsDialog, ornxml::CXMLDialog)
ON_BN_CLICKED(CHandlerContextMenuSettingsDialog::IDC_ADD, OnAdd)
ON_BN_CLICKED(CHandlerContextMenuSettingsDialog::IDC_REMOVE, OnRemove)
ON_BN_CLICKED(CHandlerContextMenuSettingsDialog::IDC_MODIFY, OnModify)
ON_CONTROL(LBN_SELCHANGE, CHandlerContextMenuSettingsDialog::IDC_LIST, OnSelectionChanged)
END_MESSAGE_MAP()

CHandlerContextMenuSettingsDialog::CHandlerContextMenuSettingsDialog(CHandlerContextMenu* handler)
    : CXMLDialog(GetXMLParser(), IDD, nullptr), m_handler(handler) {}

CHandlerContextMenuSettingsDialog::~CHandlerContextMenuSettingsDialog() {
  if (m_entryDialog && ::IsWindow(m_entryDialog)) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(m_entryDialog, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 1000, &ignored);
  }
}

BOOL CHandlerContextMenuSettingsDialog::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  ::SetWindowTextW(m_hWnd, m_custom.LoadStringW(L"IDS_USERMENU"));
  if (m_handler) {
    m_device = m_handler->GetOwnerDeviceHandle();
    m_host = m_handler->GetHost();
    CListBox list;
    list.Attach(GetDlgItem(IDC_LIST));
    m_handler->FillList(&list);
    list.Detach();
  }
  ::EnableWindow(GetDlgItem(IDC_REMOVE), FALSE);
  ::EnableWindow(GetDlgItem(IDC_MODIFY), FALSE);
  UpdateData(FALSE);
  return TRUE;
}

bool CHandlerContextMenuSettingsDialog::DeviceGone() const {
  auto* host = static_cast<IEventMgr*>(m_host);
  return m_device && host && !host->FindDeviceByHandle(m_device);
}

void CHandlerContextMenuSettingsDialog::UpdateButtons() {
  if (DeviceGone()) return;
  const bool lines = ::SendMessageW(GetDlgItem(IDC_LIST), LB_GETCOUNT, 0, 0) > 0;
  ::EnableWindow(GetDlgItem(IDC_MODIFY), lines);
  ::EnableWindow(GetDlgItem(IDC_REMOVE), lines);
}

void CHandlerContextMenuSettingsDialog::OnSelectionChanged() {
  if (DeviceGone()) return;
  const bool selected = ::SendMessageW(GetDlgItem(IDC_LIST), LB_GETCURSEL, 0, 0) >= 0;
  ::EnableWindow(GetDlgItem(IDC_REMOVE), selected);
  ::EnableWindow(GetDlgItem(IDC_MODIFY), selected);
}

bool CHandlerContextMenuSettingsDialog::ProgramExists(const CString& location) {
  return CFileName::FileExists(Unquoted(location).GetString());
}

bool CHandlerContextMenuSettingsDialog::RefuseMissingProgram(int kind, const CString& location) {
  if (kind != 0 || ProgramExists(location)) return false;
  // The customisation text is a format with one place for the location;
  // it is filled in here rather than handed to a formatting function.
  std::wstring text = m_custom.LoadStringW(L"IDS_INVALID_PROGRAM");
  const size_t place = text.find(L"%s");
  if (place != std::wstring::npos) text.replace(place, 2, location.GetString());
  AfxMessageBox(text.c_str(), MB_OK);
  return true;
}

void CHandlerContextMenuSettingsDialog::OnAdd() {
  g_addDevice = m_device;
  g_addHost = static_cast<IEventMgr*>(m_host);
  CHandlerContextMenuAddDialog dialog(this);
  if (dialog.DoModal() == IDOK && !DeviceGone() && m_handler && !RefuseMissingProgram(dialog.m_kind, dialog.m_location)) {
    CListBox list;
    list.Attach(GetDlgItem(IDC_LIST));
    m_handler->AddEntry(dialog.m_name.GetString(), dialog.m_location.GetString(), dialog.m_kind, &list);
    list.Detach();
  }
  UpdateButtons();
}

void CHandlerContextMenuSettingsDialog::OnModify() {
  CListBox list;
  list.Attach(GetDlgItem(IDC_LIST));
  if (CMenuEntry* entry = m_handler ? m_handler->GetSelectedEntry(&list) : nullptr) {
    CHandlerContextMenuAddDialog dialog(entry->kind, entry->target.c_str(), entry->name.c_str(), this);
    if (dialog.DoModal() == IDOK) {
      if (DeviceGone()) {
        list.Detach();
        return;
      }
      if (!RefuseMissingProgram(dialog.m_kind, dialog.m_location))
        m_handler->ModifyEntry(dialog.m_name.GetString(), dialog.m_location.GetString(), dialog.m_kind, &list);
    }
  }
  list.Detach();
  UpdateButtons();
}

void CHandlerContextMenuSettingsDialog::OnRemove() {
  if (DeviceGone()) return;
  if (m_handler) {
    CListBox list;
    list.Attach(GetDlgItem(IDC_LIST));
    m_handler->RemoveEntry(&list);
    list.Detach();
  }
  UpdateButtons();
  UpdateData(FALSE);
}

}  // namespace orn
