/*
 * Gives the settings pages their shared behaviour: finding and changing the current device,
 * offering programs, tracking attached dialogs, and dialog colours and keys. The device choice
 * lives in two places, the combo of the page that the device tab holds as its bar and the tab's
 * m_device; the methods here carry a change from one to the other. Device combos store handles,
 * which the event manager turns into devices at each use, while program combo entries own heap
 * copies of their text. That text must be freed entry by entry while the combo window still
 * exists. FillDeviceCombo has to run before the other device combo methods do anything, since it
 * sets m_pDeviceCombo.
 */
#include "PageBase.h"

#include "AfxGdi.h"
#include "ChildView.h"
#include "FileName.h"
#include "Module.h"
#include "SelectionBar.h"
#include "SmallControls.h"
#include "TabCtrls.h"
#include "VerInfo.h"

namespace ornui {

using namespace orn;

IMPLEMENT_DYNAMIC(CPageBase, ornxml::CXMLDialog)

BEGIN_MESSAGE_MAP(CPageBase, ornxml::CXMLDialog)
  AFX_MAP_ENTRY(WM_CTLCOLORDLG, *result = reinterpret_cast<LRESULT>(self->OnCtlColor(
      CDC::FromHandle(reinterpret_cast<HDC>(wParam)), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), CTLCOLOR_DLG)))
  // A static that colours itself (a link) answers first.
  AFX_MAP_ENTRY(WM_CTLCOLORSTATIC, {
    CWnd* control = CWnd::FromHandlePermanent(reinterpret_cast<HWND>(lParam));
    if (!control || !control->OnChildNotify(WM_CTLCOLORSTATIC, wParam, lParam, result))
      *result = reinterpret_cast<LRESULT>(self->OnCtlColor(CDC::FromHandle(reinterpret_cast<HDC>(wParam)),
                                                           CWnd::FromHandle(reinterpret_cast<HWND>(lParam)),
                                                           CTLCOLOR_STATIC));
  })
  AFX_MAP_ENTRY(WM_CTLCOLORBTN, *result = reinterpret_cast<LRESULT>(self->OnCtlColor(
      CDC::FromHandle(reinterpret_cast<HDC>(wParam)), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), CTLCOLOR_BTN)))
  AFX_MAP_ENTRY(WM_CTLCOLOREDIT, *result = reinterpret_cast<LRESULT>(self->OnCtlColor(
      CDC::FromHandle(reinterpret_cast<HDC>(wParam)), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), CTLCOLOR_EDIT)))
  AFX_MAP_ENTRY(WM_CTLCOLORLISTBOX, *result = reinterpret_cast<LRESULT>(self->OnCtlColor(
      CDC::FromHandle(reinterpret_cast<HDC>(wParam)), CWnd::FromHandle(reinterpret_cast<HWND>(lParam)), CTLCOLOR_LISTBOX)))
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CPageBase::CPageBase(UINT id, CWnd* parent) : ornxml::CXMLDialog(*ornui::GetXMLParser(), id, parent) {}

// A page built this way reaches its device tab through the vertical tab's owners, so
// m_pOwnerDeviceTab plays no part and SelectDevice leaves the combo selection alone.
CPageBase::CPageBase(UINT id, CDeviceVerticalTab* ownerPageTab, CWnd* parent, CComboBox* programCombo,
                     CButton* managePrograms)
    : ornxml::CXMLDialog(*ornui::GetXMLParser(), id, parent),
      m_pOwnerPageTab(ownerPageTab),
      m_pProgramCombo(programCombo),
      m_pManagePrograms(managePrograms) {}

CPageBase::CPageBase(UINT id, CDeviceTab* ownerDeviceTab, CWnd* parent, CComboBox* programCombo,
                     CButton* managePrograms)
    : ornxml::CXMLDialog(*ornui::GetXMLParser(), id, parent),
      m_pOwnerDeviceTab(ownerDeviceTab),
      m_pProgramCombo(programCombo),
      m_pManagePrograms(managePrograms) {}

// The frame pen goes in OnDestroy; the white pen lasts as long as the object.
CPageBase::~CPageBase() {
  CloseAttachedDialogs();
  m_whitePen.DeleteObject();
}

// --- the page contract -------------------------------------------------------
void CPageBase::RefreshControls(int) {}
void CPageBase::OnHidePage() {}
bool CPageBase::IsDeviceSupported(IDevice*) { return true; }
bool CPageBase::Reload() { return true; }
void CPageBase::UpdateSelectionBar() {}
void CPageBase::OnSelectionChanged() {}
// Only the tab's device changes here; a page that shows device data overrides this to refresh
// itself as well.
void CPageBase::SetDevice(IDevice* device) { StoreTabDevice(device); }

// The chain through the vertical tab wins when both of its links are set; otherwise the direct
// pointer is returned, which may be null. Callers therefore test the result.
CDeviceTab* CPageBase::GetOwnerDeviceTab() const {
  if (m_pOwnerPageTab && m_pOwnerPageTab->m_owner && m_pOwnerPageTab->m_owner->m_owner)
    return m_pOwnerPageTab->m_owner->m_owner;
  return m_pOwnerDeviceTab;
}

// Reads the bar's combo, not this page's own m_pDeviceCombo, so each page under one tab gets the
// same answer. Null means no tab, no bar window, an empty combo, no selection or no event manager.
IDevice* CPageBase::GetCurrentDevice() {
  CDeviceTab* tab = GetOwnerDeviceTab();
  CPageBase* bar = tab ? static_cast<CPageBase*>(tab->m_bar) : nullptr;
  CComboBox* combo = bar && bar->GetSafeHwnd() ? bar->m_pDeviceCombo : nullptr;
  if (!combo || !combo->GetSafeHwnd() || combo->GetCount() == 0) return nullptr;
  const int selected = combo->GetCurSel();
  if (selected < 0 || !s_pEventMgr) return nullptr;
  return s_pEventMgr->FindDeviceByHandle(static_cast<DeviceHandle>(combo->GetItemData(selected)));
}

void CPageBase::StoreTabDevice(IDevice* device) {
  if (CDeviceTab* tab = GetOwnerDeviceTab()) tab->m_device = device;
}

int CPageBase::GetDeviceCount() {
  CDeviceTab* tab = GetOwnerDeviceTab();
  CPageBase* bar = tab ? static_cast<CPageBase*>(tab->m_bar) : nullptr;
  CComboBox* combo = bar ? bar->m_pDeviceCombo : nullptr;
  return combo && combo->GetSafeHwnd() ? combo->GetCount() : 0;
}

// Fills the combo, then makes selection and tab device agree. The device the tab already had stays
// selected if it is listed; otherwise the first row is taken. An empty list leaves the tab's
// device as it was.
void CPageBase::FillDeviceCombo(int kind, IEventMgr* host, CComboBox* combo) {
  if (!combo || !host) return;
  m_pDeviceCombo = combo;
  combo->ResetContent();
  // The Tablix kind has no class of its own to enumerate: its devices are the keyboards whose
  // IsRemoteViewUI is true.
  const LONG deviceClass = kind == kTablixKind ? static_cast<LONG>(kKeyboardDevice) : kind;
  // The index counts the host's devices, not combo rows, so a skipped device still advances it.
  // With devices 0 and 2 accepted and 1 filtered out, the combo gets two rows.
  for (int i = 0;; ++i) {
    IDevice* device = host->GetDeviceOfClass(deviceClass, i);
    if (!device) break;
    if (kind == kTablixKind && !device->IsRemoteViewUI()) continue;
    if (!IsDeviceSupported(device)) continue;
    const int index = combo->AddString(device->GetDisplayName().c_str());
    if (index < 0) continue;
    // The row comes from AddString, because a sorting combo may place the text elsewhere than at
    // the end.
    combo->SetItemData(index, static_cast<DWORD_PTR>(device->GetHandle()));
  }
  if (combo->GetCount() == 0) return;
  CDeviceTab* tab = GetOwnerDeviceTab();
  IDevice* current = tab ? tab->m_device : nullptr;
  int select = 0;
  if (current)
    for (int i = 0; i < combo->GetCount(); ++i)
      if (static_cast<DeviceHandle>(combo->GetItemData(i)) == current->GetHandle()) select = i;
  combo->SetCurSel(select);
  if (combo->GetCurSel() < 0) combo->SetCurSel(0);
  const DWORD_PTR data = combo->GetItemData(combo->GetCurSel());
  // The combo reports an item data error as -1, which must not be looked up as a handle.
  if (data != static_cast<DWORD_PTR>(-1)) StoreTabDevice(host->FindDeviceByHandle(static_cast<DeviceHandle>(data)));
}

// False means the selected device is already the tab's and nothing was stored. Every other outcome
// is true, including a missing combo or no selection, so true alone does not prove that the device
// changed.
bool CPageBase::OnDeviceComboChanged() {
  if (!m_pDeviceCombo || !m_pDeviceCombo->GetSafeHwnd()) return true;
  const int selected = m_pDeviceCombo->GetCurSel();
  if (selected < 0) return true;
  const DWORD_PTR data = m_pDeviceCombo->GetItemData(selected);
  if (data == static_cast<DWORD_PTR>(-1)) return true;
  CDeviceTab* tab = GetOwnerDeviceTab();
  if (tab && tab->m_device && tab->m_device->GetHandle() == static_cast<DeviceHandle>(data)) return false;
  StoreTabDevice(s_pEventMgr ? s_pEventMgr->FindDeviceByHandle(static_cast<DeviceHandle>(data)) : nullptr);
  // The bar's combo has the last word on the tab's device, as it does for GetCurrentDevice.
  StoreTabDevice(GetCurrentDevice());
  return true;
}

CString CPageBase::GetFirstDeviceName() {
  CDeviceTab* tab = GetOwnerDeviceTab();
  CPageBase* bar = tab ? static_cast<CPageBase*>(tab->m_bar) : nullptr;
  CComboBox* combo = bar ? bar->m_pDeviceCombo : nullptr;
  if (!combo || !combo->GetSafeHwnd() || combo->GetCount() == 0 || !s_pEventMgr) return CString();
  IDevice* device = s_pEventMgr->FindDeviceByHandle(static_cast<DeviceHandle>(combo->GetItemData(0)));
  return device ? CString(device->GetDisplayName().c_str()) : CString();
}

// Brings the page into line when the tab's device differs from the bar's selection. SetDevice is
// virtual, so the call reaches the page's own version; a device absent from this page's combo
// changes nothing.
void CPageBase::SyncDeviceSelection() {
  CDeviceTab* tab = GetOwnerDeviceTab();
  IDevice* device = tab ? tab->m_device : nullptr;
  if (!device || !m_pDeviceCombo || !m_pDeviceCombo->GetSafeHwnd()) return;
  if (GetCurrentDevice() == device) return;
  for (int i = 0; i < m_pDeviceCombo->GetCount(); ++i)
    if (static_cast<DeviceHandle>(m_pDeviceCombo->GetItemData(i)) == device->GetHandle()) {
      SetDevice(device);
      return;
    }
}

// The base ignores the button and the task. True means only that a device was given, not that the
// combo lists it.
bool CPageBase::SelectDevice(IDevice* device, IButton*, int) {
  if (!device) return false;
  if (m_pOwnerDeviceTab && m_pDeviceCombo && m_pDeviceCombo->GetSafeHwnd() && m_pDeviceCombo->GetCount() > 0 &&
      GetCurrentDevice() != device) {
    for (int i = 0; i < m_pDeviceCombo->GetCount(); ++i)
      if (static_cast<DeviceHandle>(m_pDeviceCombo->GetItemData(i)) == device->GetHandle()) {
        m_pDeviceCombo->SetCurSel(i);
        break;
      }
    // SetCurSel sends no CBN_SELCHANGE, so the page has to be told directly.
    OnSelectionChanged();
  }
  SyncDeviceSelection();
  return true;
}

// A handle already listed is not added twice, and an unsupported device is left out; the menu is
// rebuilt in either case.
void CPageBase::AddDevice(DeviceHandle handle) {
  if (!m_pDeviceCombo || !m_pDeviceCombo->GetSafeHwnd()) return;
  bool listed = false;
  for (int i = 0; i < m_pDeviceCombo->GetCount(); ++i)
    listed = listed || static_cast<DeviceHandle>(m_pDeviceCombo->GetItemData(i)) == handle;
  if (!listed && s_pEventMgr)
    if (IDevice* device = s_pEventMgr->FindDeviceByHandle(handle); device && IsDeviceSupported(device)) {
      const int index = m_pDeviceCombo->AddString(device->GetDisplayName().c_str());
      if (index >= 0) m_pDeviceCombo->SetItemData(index, static_cast<DWORD_PTR>(handle));
    }
  BuildDeviceMenu();
}

bool CPageBase::OnDeviceRemoved(DeviceHandle handle) {
  CloseAttachedDialogs();
  if (!m_pDeviceCombo || !m_pDeviceCombo->GetSafeHwnd()) return true;
  // This must precede DeleteString: once the row is gone, the combo no longer tells that it was
  // the current device.
  if (IDevice* current = GetCurrentDevice(); current && current->GetHandle() == handle) StoreTabDevice(nullptr);
  for (int i = 0; i < m_pDeviceCombo->GetCount(); ++i)
    if (static_cast<DeviceHandle>(m_pDeviceCombo->GetItemData(i)) == handle) {
      m_pDeviceCombo->DeleteString(i);
      BuildDeviceMenu();
      break;
    }
  CDeviceTab* tab = GetOwnerDeviceTab();
  if (m_pDeviceCombo->GetCount() > 0 && (!tab || !tab->m_device)) {
    m_pDeviceCombo->SetCurSel(0);
    // A selection set by code raises no notification, so the command is sent by hand and the usual
    // change handling runs for the new first device. This happens only when the tab has no device
    // left.
    SendMessage(WM_COMMAND, MAKEWPARAM(m_pDeviceCombo->GetDlgCtrlID(), CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(m_pDeviceCombo->GetSafeHwnd()));
  }
  return true;
}

// Menu item i stands for combo row i, and its command is kDeviceMenuFirst + i: the third row gets
// kDeviceMenuFirst + 2. Rebuild the menu whenever rows come or go.
void CPageBase::BuildDeviceMenu() {
  if (!m_pDeviceCombo || !m_pDeviceCombo->GetSafeHwnd() || !m_pDeviceMenuButton ||
      !m_pDeviceMenuButton->GetSafeHwnd())
    return;
  BCMenu* menu = m_pDeviceMenuButton->CreateDropDownMenu(m_hWnd);
  for (int i = 0; i < m_pDeviceCombo->GetCount(); ++i) {
    IDevice* device =
        s_pEventMgr ? s_pEventMgr->FindDeviceByHandle(static_cast<DeviceHandle>(m_pDeviceCombo->GetItemData(i)))
                    : nullptr;
    // A handle without a device still gets an entry, as a skipped one would shift the items after
    // it away from their rows.
    menu->AppendMenu(MF_STRING, kDeviceMenuFirst + i, device ? device->GetDisplayName().c_str() : L"Device");
  }
  UpdateSelectionBar();
  UpdateDeviceMenuChecks();
}

void CPageBase::UpdateDeviceMenuChecks() {
  if (!m_pDeviceCombo || !m_pDeviceCombo->GetSafeHwnd() || !m_pDeviceMenuButton ||
      !m_pDeviceMenuButton->GetSafeHwnd())
    return;
  if (IDevice* device = GetCurrentDevice()) {
    const CString name = device->GetDisplayName().c_str();
    CClientDC dc(m_pDeviceMenuButton);
    // A fresh DC holds the system font, so the button's own font is selected before measuring.
    CFont* old = dc.SelectObject(m_pDeviceMenuButton->GetFont());
    SIZE size{};
    ::GetTextExtentPoint32W(dc.GetSafeHdc(), name, name.GetLength(), &size);
    if (old) dc.SelectObject(old);
    // Leaves 38 pixels beside the text and a height of at least 34: a text of 100 by 16 gives 138
    // by 34, one of 100 by 40 gives 138 by 42.
    m_pDeviceMenuButton->SetWindowPos(nullptr, 0, 0, size.cx + 38, std::max<int>(size.cy, 32) + 2,
                                      SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_pDeviceMenuButton->SetWindowText(name);
  }
  if (BCMenu* menu = m_pDeviceMenuButton->GetDropDownMenu()) {
    const int selected = m_pDeviceCombo->GetCurSel();
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) menu->CheckMenuItem(i, i == selected);
  }
}

// --- programs ------------------------------------------------------------------
namespace {

// The caller owns the copy. It is made with new[], so DeleteProgramEntry must release it with
// delete[].
wchar_t* CopyText(const wchar_t* text) {
  const size_t n = wcslen(text) + 1;
  auto* copy = new wchar_t[n];
  wmemcpy(copy, text, n);
  return copy;
}

}  // namespace

void CPageBase::FillProgramCombo() {
  if (!m_pProgramCombo || !m_pProgramCombo->GetSafeHwnd()) return;
  // Taken before the combo is cleared, since clearing loses the selection. It is restored by
  // position, not by program.
  int selected = m_pProgramCombo->GetCurSel();
  ClearProgramCombo();
  int count = 0;
  while (s_pEventMgr && s_pEventMgr->GetProgramName(count)) ++count;
  // The programs are counted first because this caption depends on whether any exist.
  InsertAllProgramsEntry(LoadText(count == 0 ? L"IDS_ALL_PROGRAMS" : L"IDS_ALL_OTHER_PROGRAMS"));
  for (int i = 0; i < count; ++i) AddProgramEntry(s_pEventMgr->GetProgramName(i));
  m_pProgramCombo->SetCurSel(selected == -1 ? 0 : selected);
}

// Shows the file description, else the product name, else the path as StripPath leaves it. The
// full path is kept as item data whichever text is shown.
void CPageBase::AddProgramEntry(const wchar_t* path) {
  if (!path || !m_pProgramCombo || !m_pProgramCombo->GetSafeHwnd()) return;
  CVerInfo version(path);
  CStdStr<wchar_t> text;
  if (!version.GetField(VERFIELD_FILE_DESCRIPTION, text) || text.empty())
    if (!version.GetField(VERFIELD_PRODUCT_NAME, text) || text.empty()) {
      text = path;
      CFileName::StripPath(text);
    }
  const int index = m_pProgramCombo->AddString(text.c_str());
  if (index >= 0) m_pProgramCombo->SetItemDataPtr(index, CopyText(path));
}

// InsertString ignores a combo's sort style, which keeps this entry at row 0, where
// GetSelectedProgram expects it. Its item data is a copy of the caption rather than a path. The
// call also moves the selection to row 0.
void CPageBase::InsertAllProgramsEntry(const wchar_t* text) {
  if (!m_pProgramCombo || !m_pProgramCombo->GetSafeHwnd()) return;
  const int index = m_pProgramCombo->InsertString(0, text);
  if (index >= 0) m_pProgramCombo->SetItemDataPtr(index, CopyText(text));
  m_pProgramCombo->SetCurSel(0);
}

// The counts include the first entry, so 1 means no program is listed. Going from 3 to 1 or from 1
// to 2 swaps the caption; 2 to 3 leaves it. A swap also selects row 0.
void CPageBase::UpdateAllProgramsEntry(int oldCount, int newCount) {
  if (oldCount == newCount || !m_pProgramCombo || !m_pProgramCombo->GetSafeHwnd()) return;
  const wchar_t* key = nullptr;
  if (oldCount > 1 && newCount == 1) key = L"IDS_ALL_PROGRAMS";
  else if (oldCount == 1 && newCount > 1) key = L"IDS_ALL_OTHER_PROGRAMS";
  if (!key) return;
  DeleteProgramEntry(0);
  InsertAllProgramsEntry(LoadText(key));
}

void CPageBase::DeleteProgramEntry(int index) {
  if (!m_pProgramCombo || !m_pProgramCombo->GetSafeHwnd() || index < 0 || index >= m_pProgramCombo->GetCount()) return;
  // The text must be freed before the row goes, because the row holds the pointer to it.
  delete[] static_cast<wchar_t*>(m_pProgramCombo->GetItemDataPtr(index));
  m_pProgramCombo->DeleteString(index);
}

// Removes rows singly rather than with ResetContent, which would drop the pointers without freeing
// the texts. Working from the end keeps the remaining indexes valid.
void CPageBase::ClearProgramCombo() {
  if (!m_pProgramCombo || !m_pProgramCombo->GetSafeHwnd()) return;
  for (int i = m_pProgramCombo->GetCount() - 1; i >= 0; --i) DeleteProgramEntry(i);
}

// The result's form depends on its source: row 0 of the combo gives its caption, other rows the
// stripped file name, and the program list a full path. The list is consulted only on a page
// without a live combo.
CString CPageBase::GetSelectedProgram() {
  if (m_pProgramCombo && m_pProgramCombo->GetSafeHwnd()) {
    const int selected = m_pProgramCombo->GetCurSel();
    if (selected < 0) return CString();
    const auto* text = static_cast<const wchar_t*>(m_pProgramCombo->GetItemDataPtr(selected));
    // GetItemDataPtr reports failure as -1, not null, so both are tested.
    if (!text || text == reinterpret_cast<const wchar_t*>(-1)) return CString();
    if (selected == 0) return CString(text);
    CStdStr<wchar_t> file = text;
    CFileName::StripPath(file);
    return CString(file.c_str());
  }
  if (m_pProgramList && m_pProgramList->GetSafeHwnd()) {
    const int item = m_pProgramList->GetCurrentItem();
    if (item < 0) return CString();
    // Each row carries its program's path.
    LVITEMW row{};
    row.mask = LVIF_PARAM;
    row.iItem = item;
    if (!ListView_GetItem(m_pProgramList->GetSafeHwnd(), &row) || !row.lParam) return CString();
    return CString(reinterpret_cast<const wchar_t*>(row.lParam));
  }
  return CString();
}

// --- the window ------------------------------------------------------------------
BOOL CPageBase::CreatePage(CWnd* parent) { return Create(GetTemplateId(), parent); }

BOOL CPageBase::OnInitDialog() {
  const BOOL result = ornxml::CXMLDialog::OnInitDialog();
  // The pages bind their controls in their exchange.
  UpdateData(FALSE);
  // Deleting first lets the pens be created again if the dialog is initialised more than once.
  m_framePen.DeleteObject();
  // A white active border (Wine's default scheme) would not show on the
  // pages' white: the frames take the shadow colour then.
  COLORREF frame = ::GetSysColor(COLOR_ACTIVEBORDER);
  if (frame == RGB(255, 255, 255)) frame = ::GetSysColor(COLOR_BTNSHADOW);
  m_framePen.CreatePen(PS_INSIDEFRAME, 1, frame);
  m_whitePen.DeleteObject();
  m_whitePen.CreatePen(PS_INSIDEFRAME, 1, RGB(255, 255, 255));
  m_oem = IsOemChannel();
  return result;
}

INT_PTR CPageBase::DoModal() {
  // Set before the dialog runs, because OnOK, OnCancel and PreTranslateMessage read it.
  m_modal = 1;
  return ornxml::CXMLDialog::DoModal();
}

// Ends a modal page with IDCANCEL, just as OnCancel does, so DoModal's result does not tell the
// two apart. A modeless page ignores the command; EndDialog would merely hide it.
void CPageBase::OnOK() {
  if (m_modal) EndDialog(IDCANCEL);
}

void CPageBase::OnCancel() {
  if (m_modal) EndDialog(IDCANCEL);
}

BOOL CPageBase::DestroyWindow() {
  // Must come before the base call: once the combo's window is gone, ClearProgramCombo returns
  // without freeing anything.
  ClearProgramCombo();
  return ornxml::CXMLDialog::DestroyWindow();
}

void CPageBase::OnDestroy() {
  CloseAttachedDialogs();
  m_framePen.DeleteObject();
  Default();
}

// The page's window handle is taken now, so the page must already have its window; with a null
// handle, Clear returns without touching the slots.
CAttachedDialog::CAttachedDialog(CPageBase* page, CPageBase::AttachedDialog which)
    : m_page(page), m_pageWindow(page ? page->GetSafeHwnd() : nullptr), m_which(which) {}

// Enters the dialog in the slots of both the tab's bar and the page, so that either one closes it
// on its way out.
void CAttachedDialog::Record(HWND dialog) {
  if (!m_page) return;
  m_dialog = dialog;
  if (CDeviceTab* tab = m_page->GetOwnerDeviceTab(); tab && tab->m_bar && tab->m_bar->GetSafeHwnd())
    static_cast<CPageBase*>(tab->m_bar)->SetAttachedDialog(m_which, dialog);
  m_page->SetAttachedDialog(m_which, dialog);
}

void CAttachedDialog::Clear() {
  const HWND dialog = m_dialog;
  m_dialog = nullptr;
  // The page may have gone while the dialog was open. Its saved window handle must still map to
  // the same object before m_page is dereferenced.
  if (!dialog || !m_pageWindow || CWnd::FromHandlePermanent(m_pageWindow) != m_page) return;
  // A slot is emptied only if it still names this dialog, so a later dialog recorded in the same
  // slot is kept.
  if (m_page->GetAttachedDialog(m_which) == dialog) m_page->SetAttachedDialog(m_which, nullptr);
  if (CDeviceTab* tab = m_page->GetOwnerDeviceTab(); tab && tab->m_bar)
    if (auto* bar = static_cast<CPageBase*>(tab->m_bar); bar->GetAttachedDialog(m_which) == dialog)
      bar->SetAttachedDialog(m_which, nullptr);
}

void CPageBase::CloseAttachedDialogs() {
  for (HWND& window : m_attached) {
    if (window && ::IsWindow(window)) {
      // The timeout keeps a hung dialog from blocking the page: the wait ends after a second at
      // most, and the slot is cleared whether or not the dialog closed.
      DWORD_PTR ignored = 0;
      ::SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 1000, &ignored);
    }
    window = nullptr;
  }
}

HBRUSH CPageBase::OnCtlColor(CDC* dc, CWnd* window, UINT kind) {
  HBRUSH brush = ornxml::CXMLDialog::OnCtlColor(dc, window, kind);
  if (m_highlightId != 0 && window && window->GetSafeHwnd() && window->GetDlgCtrlID() == m_highlightId)
    dc->SetTextColor(0xBEBE00);
  return brush;
}

BOOL CPageBase::PreTranslateMessage(MSG* msg) {
  if (msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
    // The main window sees keys first. The test against this page prevents endless recursion
    // should the page itself be the main window.
    if (CWinThread* thread = AfxGetThread())
      if (CWnd* main = thread->m_pMainWnd; main && main != this && main->PreTranslateMessage(msg)) return TRUE;
    if (msg->message == WM_KEYDOWN) {
      const bool shift = ::GetKeyState(VK_SHIFT) < 0, control = ::GetKeyState(VK_CONTROL) < 0;
      CChildView* view = s_pChildView;
      if (msg->wParam == VK_TAB && control) {
        if (view) view->StepPageTab(shift ? -1 : 1);
        return TRUE;
      }
      // A page without a control that takes the focus is its own first and
      // last stop.
      const HWND focus = ::GetFocus();
      // -1 stands for the page itself, 0 for a focus outside it, and other values are the id of
      // the focused control. With -1 both end tests below hold, so Tab leaves in either direction.
      const int focused = focus == m_hWnd ? -1 : focus && ::IsChild(m_hWnd, focus) ? ::GetDlgCtrlID(focus) : 0;
      const bool atLast = focused == -1 || (focused != 0 && focused == m_lastTabStop);
      const bool atFirst = focused == -1 || (focused != 0 && focused == m_firstTabStop);
      if (msg->wParam == VK_TAB && !shift && atLast && view) {
        // Tab past the last stop goes from the selection bar to the strip, and from other pages to
        // the view's button 6. Shift+Tab before the first stop goes to the strip from both, with
        // the flag telling which side it came from.
        if (m_isSelectionBar) view->MarkStrip(false);
        else view->FocusButton(6);
        return TRUE;
      }
      if (msg->wParam == VK_TAB && shift && atFirst && view) {
        view->MarkStrip(m_isSelectionBar != 0);
        return TRUE;
      }
      // A modeless page hands Escape to its parent, so the key acts on the surrounding window
      // instead of the page. A modal page lets the base class handle it.
      if ((msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL) && !m_modal) {
        if (CWnd* parent = GetParent()) parent->PostMessage(msg->message, msg->wParam, msg->lParam);
        return TRUE;
      }
    }
  }
  return ornxml::CXMLDialog::PreTranslateMessage(msg);
}

}  // namespace ornui
