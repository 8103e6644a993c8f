#include "ProgramDialogs.h"

#include <commdlg.h>

#include <algorithm>

#include "ChildView.h"
#include "FileName.h"
#include "Module.h"
#include "OSInfo.h"
#include "SelectionBar.h"
#include "TabCtrls.h"
#include "VerInfo.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kProgramList = 6057, kAdd = 8055, kRemove = 8056, kBuddyName = 8047;

// The open-file dialog the hook last saw, for closing it with the dialog.
HWND s_fileDialog = nullptr;

CString ItemText(HWND dialog, UINT id) {
  wchar_t text[260] = {};
  ::GetDlgItemTextW(dialog, id, text, 260);
  return text;
}

CString Trim(const CString& text) {
  CStdStr<wchar_t> trimmed = text.GetString();
  trimmed.Trim();
  return CString(trimmed.c_str());
}

}  // namespace

CString ProgramFileName(const wchar_t* path) {
  CStdStr<wchar_t> file = path ? path : L"";
  CFileName::StripPath(file);
  return CString(file.c_str());
}

CString ProgramVersionName(const wchar_t* path) {
  CVerInfo version(path);
  CStdStr<wchar_t> name;
  if (!version.GetField(VERFIELD_FILE_DESCRIPTION, name) || name.empty())
    if (!version.GetField(VERFIELD_PRODUCT_NAME, name)) name.clear();
  return CString(name.c_str());
}

CString KnownProgramText(const wchar_t* path) {
  const CString text = ProgramVersionName(path);
  return text.IsEmpty() ? ProgramFileName(path) : text;
}

CString AddedProgramText(const wchar_t* path) {
  CString text = ProgramVersionName(path);
  if (!text.IsEmpty()) text += L" ";
  return text + L"(" + ProgramFileName(path) + L")";
}

const wchar_t* PathOfRow(HWND list, int row) {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = row;
  return ListView_GetItem(list, &item) ? reinterpret_cast<const wchar_t*>(item.lParam) : nullptr;
}

int AddPathRow(HWND list, const CString& text, const wchar_t* path) {
  const size_t n = wcslen(path) + 1;
  auto* copy = new wchar_t[n];
  wmemcpy(copy, path, n);
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = ListView_GetItemCount(list);
  item.pszText = const_cast<wchar_t*>(text.GetString());
  item.lParam = reinterpret_cast<LPARAM>(copy);
  const int row = ListView_InsertItem(list, &item);
  if (row < 0) {
    delete[] copy;
    return row;
  }
  // The column grows to the row's text (a scroll bar then shows the rest).
  const int wanted = ListView_GetStringWidth(list, text.GetString()) + 16;
  if (wanted > ListView_GetColumnWidth(list, 0)) ListView_SetColumnWidth(list, 0, wanted);
  return row;
}

void DeletePathRow(HWND list, int row) {
  delete[] PathOfRow(list, row);
  ListView_DeleteItem(list, row);
}

void FreePathRows(HWND list) {
  if (!list) return;
  for (int i = 0; i < ListView_GetItemCount(list); ++i) delete[] PathOfRow(list, i);
  ListView_DeleteAllItems(list);
}

int FindPathRow(HWND list, const wchar_t* path) {
  for (int i = 0; path && i < ListView_GetItemCount(list); ++i)
    if (const wchar_t* row = PathOfRow(list, i); row && IsSameProgram(row, path)) return i;
  return -1;
}

void CloseOpenFileDialog(HWND& window) {
  if (window && ::IsWindow(window)) {
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 1000, &ignored);
  }
  window = nullptr;
}

void RestoreProgramFolder() {
  CStdStr<wchar_t> folder, file;
  CFileName(CFileName::ExeInstance, nullptr, nullptr).Split(folder, file);
  ::SetCurrentDirectoryW(folder.c_str());
}

HWND& OpenFileHookWindow() {
  static HWND window = nullptr;
  return window;
}

namespace {
UINT_PTR CALLBACK ChildDialogHookProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    if (s_pEventMgr) s_pEventMgr->SetChildDialogWindow(::GetParent(window));
    OpenFileHookWindow() = window;
  } else if (message == WM_COMMAND && wParam == 16 && OpenFileHookWindow()) {
    ::PostMessageW(OpenFileHookWindow(), WM_COMMAND, 3, 0);
  }
  return 0;
}
}  // namespace

int AddProgramThroughOpenFile(CWnd* dialog, CQEListCtrl& list, IDevice* device,
                              int (*insert)(HWND list, const wchar_t* path)) {
  const DeviceHandle handle = device ? device->GetHandle() : 0;
  const HWND self = dialog->GetSafeHwnd();
  const CString chosen = AskProgramFile(dialog, true, ChildDialogHookProc);
  OpenFileHookWindow() = nullptr;
  if (s_pEventMgr) s_pEventMgr->SetChildDialogWindow(nullptr);
  if (chosen.IsEmpty()) return -1;
  if (!device || !s_pEventMgr || !s_pEventMgr->FindDeviceByHandle(handle) || !::IsWindow(self)) return -1;
  int row = FindPathRow(list.GetSafeHwnd(), chosen);
  if (row < 0) row = insert(list.GetSafeHwnd(), chosen);
  list.SetSelectionMark(row);
  list.SelectItem(row);
  ListView_EnsureVisible(list.GetSafeHwnd(), row, FALSE);
  RestoreProgramFolder();
  return row;
}

bool IsListedProgram(const wchar_t* path) {
  for (int i = 0; s_pEventMgr && s_pEventMgr->GetProgramName(i); ++i)
    if (IsSameProgram(s_pEventMgr->GetProgramName(i), path)) return true;
  return false;
}

namespace {
void ListMissingPrograms(const std::vector<CString>& paths) {
  for (const CString& path : paths)
    if (!IsListedProgram(path)) {
      CStdStr<wchar_t> key;
      s_pEventMgr->ResolveProgramPath(path.GetString(), key);
    }
}
}  // namespace

void ListPrograms(const std::vector<CString>& paths) {
  if (!s_pEventMgr) return;
  ListMissingPrograms(paths);
  for (const CString& path : paths)
    if (!IsListedProgram(path)) s_pEventMgr->RemoveProgram(path.GetString());
}

void RestorePrograms(const std::vector<CString>& snapshot) {
  if (!s_pEventMgr) return;
  ListMissingPrograms(snapshot);
  std::vector<CString> added;
  for (int i = 0; const wchar_t* entry = s_pEventMgr->GetProgramName(i); ++i)
    if (std::none_of(snapshot.begin(), snapshot.end(),
                     [&](const CString& program) { return IsSameProgram(entry, program); }))
      added.emplace_back(entry);
  for (const CString& entry : added) s_pEventMgr->RemoveProgram(entry.GetString());
}

void RollbackOverrides() {
  constexpr LONG kClasses[] = {kPointingDevice, kKeyboardDevice, kReceiverDevice, kDisplayDevice, kAudioDevice};
  if (!s_pEventMgr) return;
  for (LONG deviceClass : kClasses)
    for (int d = 0; IDevice* device = s_pEventMgr->GetDeviceOfClass(deviceClass, d); ++d)
      for (int b = 0; b < device->GetButtonCount(); ++b) {
        IButton* button = device->GetButton(b);
        ITrigger* trigger = button ? button->GetTrigger() : nullptr;
        for (int s = 0; trigger && trigger->GetState(s); ++s) trigger->GetState(s)->RollbackEdit(true);
      }
}

std::vector<CString> PathsOfRows(HWND list) {
  std::vector<CString> paths;
  for (int i = 0; list && i < ListView_GetItemCount(list); ++i)
    if (const wchar_t* path = PathOfRow(list, i)) paths.emplace_back(path);
  return paths;
}

CString AskProgramFile(CWnd* owner, bool explorer, LPOFNHOOKPROC hook) {
  // Pairs of text and pattern, ending in an empty pair.
  CString filter = LoadText(L"IDS_EXECUTABLE_FILES") + L" (*.exe)|*.exe|" + LoadText(L"IDS_ALL_FILES") +
                   L" (*.*)|*.*||";
  std::vector<wchar_t> pairs(filter.GetString(), filter.GetString() + filter.GetLength() + 1);
  for (wchar_t& c : pairs)
    if (c == L'|') c = L'\0';
  wchar_t file[MAX_PATH] = {};
  OPENFILENAMEW open{};
  open.lStructSize = OSInfo().version() < OSInfo::OS_WIN2000 ? OPENFILENAME_SIZE_VERSION_400W : sizeof open;
  open.hwndOwner = owner->GetSafeHwnd();
  open.lpstrFilter = pairs.data();
  open.nFilterIndex = 1;
  open.lpstrFile = file;
  open.nMaxFile = MAX_PATH;
  open.lpfnHook = hook;
  open.Flags = OFN_ENABLEHOOK | OFN_ENABLESIZING | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
               (explorer ? OFN_EXPLORER : 0);
  return ::GetOpenFileNameW(&open) ? CString(file) : CString();
}

// --- Manage Programs ------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CManageProgramsDlg, ornxml::CXMLDialog)
  ON_BN_CLICKED(kAdd, OnAdd)
  ON_BN_CLICKED(kRemove, OnRemove)
  ON_WM_CLOSE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CManageProgramsDlg::CManageProgramsDlg(CPageBase* parent)
    : ornxml::CXMLDialog(*GetXMLParser(), kTemplate, parent),
      m_page(parent),
      m_slot(parent, CPageBase::kManageProgramsDialog) {}

CManageProgramsDlg::~CManageProgramsDlg() = default;

BOOL CManageProgramsDlg::OnInitDialog() {
  m_slot.Record(m_hWnd);
  ornxml::CXMLDialog::OnInitDialog();
  m_list.SubclassDlgItem(kProgramList, this);
  FillList();
  return TRUE;
}

void CManageProgramsDlg::FillList() {
  FreeRows();
  const HWND list = m_list.GetSafeHwnd();
  ListView_DeleteColumn(list, 1);
  ListView_DeleteColumn(list, 0);
  CRect window;
  m_list.GetWindowRect(&window);
  m_list.InsertColumn(0, LoadText(L"IDS_PROGRAM"), LVCFMT_LEFT, window.Width() - 24);
  for (int i = 0; s_pEventMgr && s_pEventMgr->GetProgramName(i); ++i) AddProgramRow(s_pEventMgr->GetProgramName(i));
}

int CManageProgramsDlg::AddProgramRow(const wchar_t* path) {
  return AddPathRow(m_list.GetSafeHwnd(), AddedProgramText(path), path);
}

void CManageProgramsDlg::FreeRows() { FreePathRows(m_list.GetSafeHwnd()); }

UINT_PTR CALLBACK CManageProgramsDlg::OpenFileHookProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) s_fileDialog = window;
  else if (message == WM_COMMAND && wParam == 16 && s_fileDialog) ::PostMessageW(s_fileDialog, WM_COMMAND, 3, 0);
  return 0;
}

void CManageProgramsDlg::OnAdd() {
  IDevice* device = m_page ? m_page->GetCurrentDevice() : nullptr;
  const DeviceHandle handle = device ? device->GetHandle() : 0;
  const CString chosen = AskProgramFile(this, false, OpenFileHookProc);
  s_fileDialog = nullptr;
  const bool known = device && s_pEventMgr && s_pEventMgr->FindDeviceByHandle(handle);
  if (!known || !m_hWnd) return;
  if (!chosen.IsEmpty()) {
    int row = FindPathRow(m_list.GetSafeHwnd(), chosen);
    if (row < 0) row = AddProgramRow(chosen);
    m_list.SetSelectionMark(row);
    m_list.SelectItem(row);
  }
  RestoreProgramFolder();
}

void CManageProgramsDlg::OnRemove() {
  const int row = m_list.GetCurrentItem();
  if (row < 0) return;
  DeletePathRow(m_list.GetSafeHwnd(), row);
  m_list.SetFocus();
  const int count = m_list.GetItemCount();
  if (count > 0) m_list.SelectItem(row < count ? row : count - 1);
}

void CManageProgramsDlg::OnOK() {
  m_result.clear();
  for (int i = 0; i < m_list.GetItemCount(); ++i)
    if (const wchar_t* path = PathOfRow(m_list.GetSafeHwnd(), i)) m_result.emplace_back(path);
  EndDialog(IDOK);
}

// The close box ends the dialog as Cancel, after the open-file dialog.
void CManageProgramsDlg::OnClose() {
  CloseOpenFileDialog(s_fileDialog);
  EndDialog(IDCANCEL);
}

void CManageProgramsDlg::OnDestroy() {
  m_slot.Clear();
  FreeRows();
  ornxml::CXMLDialog::OnDestroy();
}

CString CManageProgramsDlg::GetProgram(int index) const {
  return index >= 0 && index < GetProgramCount() ? m_result[index] : CString();
}

int CManageProgramsDlg::FindProgram(const wchar_t* path) const {
  for (int i = 0; path && i < GetProgramCount(); ++i)
    if (IsSameProgram(m_result[i], path)) return i;
  return -1;
}

void CManageProgramsDlg::RemoveProgram(int index) {
  if (index >= 0 && index < GetProgramCount()) m_result.erase(m_result.begin() + index);
}

// --- the page's Manage Programs ----------------------------------------------------------
void CPageBase::OnManagePrograms() {
  CManageProgramsDlg dialog(this);
  const HWND self = m_hWnd;
  if (dialog.DoModal() != IDOK || !::IsWindow(self) || !s_pEventMgr) return;
  // The other pages with program lists take them again: 0x8D2B after a
  // removal (with the entry's index), 0x8D2A after an addition (with the
  // path).
  auto tell = [&](UINT message, LPARAM what) {
    if (s_pChildView && s_pChildView->GetSafeHwnd())
      s_pChildView->SendMessage(message, reinterpret_cast<WPARAM>(this), what);
  };
  // One rule throughout, the event manager's own: a program is its file
  // name (IsSameProgram), whatever folder a path names it in.
  // Entry 0 of the combo is the all-programs entry; the others own paths.
  const int before = m_pProgramCombo && m_pProgramCombo->GetSafeHwnd() ? m_pProgramCombo->GetCount() : 0;
  for (int i = before - 1; i >= 1; --i) {
    const auto* path = static_cast<const wchar_t*>(m_pProgramCombo->GetItemDataPtr(i));
    if (!path || dialog.FindProgram(path) >= 0) continue;
    // The page lets go of the program's sets before they go.
    if (m_pProgramCombo->GetCurSel() == i) {
      m_pProgramCombo->SetCurSel(0);
      SendMessage(WM_COMMAND, MAKEWPARAM(m_pProgramCombo->GetDlgCtrlID(), CBN_SELCHANGE),
                  reinterpret_cast<LPARAM>(m_pProgramCombo->GetSafeHwnd()));
    }
    s_pEventMgr->RemoveProgram(path);
    DeleteProgramEntry(i);
    tell(0x8D2B, i);
  }
  // Programs the event manager held without a combo entry: taken first, so
  // that the walk ends whatever the removals do to the list.
  std::vector<CString> unlisted;
  for (int i = 0; const wchar_t* path = s_pEventMgr->GetProgramName(i); ++i)
    if (dialog.FindProgram(path) < 0) unlisted.emplace_back(path);
  for (const CString& path : unlisted)
    if (s_pEventMgr->RemoveProgram(path.GetString())) tell(0x8D2B, -1);
  for (int i = 0; i < dialog.GetProgramCount(); ++i) {
    const CString path = dialog.GetProgram(i);
    if (IsListedProgram(path)) continue;
    CStdStr<wchar_t> key;
    s_pEventMgr->ResolveProgramPath(path.GetString(), key);
    AddProgramEntry(path);
    tell(0x8D2A, reinterpret_cast<LPARAM>(path.GetString()));
  }
  if (m_pProgramCombo && m_pProgramCombo->GetSafeHwnd()) {
    UpdateAllProgramsEntry(before, m_pProgramCombo->GetCount());
    if (m_pProgramCombo->GetCurSel() < 0) m_pProgramCombo->SetCurSel(0);
  }
}

// --- Manage Buddy ---------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CManageBuddy, ornxml::CXMLDialog)
  ON_EN_CHANGE(kBuddyName, OnNameChanged)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CManageBuddy::CManageBuddy(const CString& name, CPageBase* parent)
    : ornxml::CXMLDialog(*GetXMLParser(), kTemplate, parent),
      m_name(name),
      m_page(parent),
      m_slot(parent, CPageBase::kBuddyDialog) {}

BOOL CManageBuddy::OnInitDialog() {
  ornxml::CXMLDialog::OnInitDialog();
  m_slot.Record(m_hWnd);
  const CString initial = m_name;
  SetDlgItemText(kBuddyName, initial);
  OnNameChanged();
  return FALSE;
}

void CManageBuddy::OnNameChanged() {
  m_name = Trim(ItemText(m_hWnd, kBuddyName));
  if (HWND ok = GetDlgItem(IDOK)) ::EnableWindow(ok, !m_name.IsEmpty());
}

void CManageBuddy::OnDestroy() {
  m_slot.Clear();
  ornxml::CXMLDialog::OnDestroy();
}

void CManageBuddy::OnOK() {
  m_name = ItemText(m_hWnd, kBuddyName);
  EndDialog(IDOK);
}

}  // namespace ornui
