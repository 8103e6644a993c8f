#include "ManagerDialogs.h"

#include <shlobj.h>

#include <cwchar>

#include "MainFrame.h"
#include "PageBase.h"
#include "PageFunctions.h"
#include "Settings.h"

namespace gearconsole {

namespace {

CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(AfxGetMainWnd()); }

constexpr wchar_t kGeneral[] = L"General";

void ListStyles(CSimpleGridCtrl& list) {
  list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP | LVS_EX_FULLROWSELECT |
                        LVS_EX_SUBITEMIMAGES | LVS_EX_GRIDLINES);
  list.DeleteAllItems();
  while (ListView_DeleteColumn(list.GetSafeHwnd(), 0)) {
  }
}

std::wstring DescriptionOf(const CProfileEntryXml& profile) {
  const std::wstring description = profile.GetDescription();
  return description.empty() ? profile.GetName() : description;
}

std::wstring TextOf(const CMainFrame* frame, const wchar_t* key) {
  std::wstring text;
  if (frame) const_cast<CMainFrame*>(frame)->GetString(key, text);
  return text;
}

// A modal box over the dialog, captioned with the title text.
void ErrorBox(HWND owner, const std::wstring& text) {
  CMainFrame* frame = Frame();
  const std::wstring caption = frame ? frame->GetTitleText() : std::wstring();
  ::MessageBoxW(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

}  // namespace

// ---------------------------------------------------------------------------
void ProfileListCopy::Take() {
  CMainFrame* frame = Frame();
  m_device = frame ? frame->GetCurrentDevice() : nullptr;
  if (!m_device) return;
  m_id = m_device->GetDeviceId();
  m_profiles = m_device->profiles;
}

void ProfileListCopy::Restore() {
  CMainFrame* frame = Frame();
  // The device is compared by its place in the frame's list, never reached
  // through a pointer the frame may have freed.
  if (!m_device || !frame || frame->DeviceList().GetDevice(m_id) != m_device) return;
  m_device->profiles = m_profiles;
}

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(COnboardMemoryMgrDlg, CXMLDialog)

BEGIN_MESSAGE_MAP(COnboardMemoryMgrDlg, CXMLDialog)
  ON_BN_CLICKED(IDC_SAVE_TO_MOUSE, OnSave)
  ON_BN_CLICKED(IDC_REMOVE_FROM_MOUSE, OnRemove)
  ON_BN_CLICKED(IDC_MOVE_UP, OnMoveUp)
  ON_BN_CLICKED(IDC_MOVE_DOWN, OnMoveDown)
  ON_BN_CLICKED(IDC_ONBOARD_SECTION, OnSection)
END_MESSAGE_MAP()

COnboardMemoryMgrDlg::COnboardMemoryMgrDlg(CPageBaseFormView* parent)
    : CXMLDialog(IDD_ONBOARD_MANAGER, parent), m_page(parent), m_save(true), m_remove(true), m_up(true),
      m_down(true) {
  m_section.SetWrapCaption();
}

BOOL COnboardMemoryMgrDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  m_xmlFolder = datalib::GetPathSetting(L"XmlFilePath");
  m_ok.SubclassDlgItem(IDOK, this);
  m_ok.LoadStandardImages();
  m_cancel.SubclassDlgItem(IDCANCEL, this);
  m_cancel.LoadStandardImages();
  m_copy.Take();
  m_section.SubclassDlgItem(IDC_ONBOARD_SECTION, this);
  m_section.HideSectionLine();
  m_section.SetColors(0, 0x96E1ED, 0x193264);
  const std::pair<COpaqueButton*, std::pair<int, const wchar_t*>> buttons[] = {
      {&m_save, {IDC_SAVE_TO_MOUSE, L"right"}},
      {&m_remove, {IDC_REMOVE_FROM_MOUSE, L"left"}},
      {&m_up, {IDC_MOVE_UP, L"up"}},
      {&m_down, {IDC_MOVE_DOWN, L"down"}}};
  for (const auto& [button, what] : buttons) {
    button->SubclassDlgItem(what.first, this);
    const std::wstring stem = std::wstring(L"btn_manage_") + what.second + L"_";
    button->SetImages(GetImageFilePath(stem + L"normal.png"), GetImageFilePath(stem + L"pressed.png"),
                      GetImageFilePath(stem + L"over.png"), GetImageFilePath(stem + L"disabled.png"));
  }
  m_all.SubclassDlgItem(IDC_ALL_PROFILES, this);
  m_mouse.SubclassDlgItem(IDC_MOUSE_PROFILES, this);
  CMainFrame* frame = Frame();
  IDeviceUI* device = m_copy.Device();
  const bool leds = !device || device->SupportsLED();

  ListStyles(m_all);
  RECT client{};
  m_all.GetClientRect(&client);
  const int half = client.right / 2;
  m_all.InsertColumn(0, TextOf(frame, L"IDS_PROFILE_NAME").c_str(), LVCFMT_LEFT, half);
  m_all.InsertColumn(1, TextOf(frame, L"IDS_DESCRIPTION").c_str(), LVCFMT_LEFT, half);
  if (device)
    for (const CProfileEntryXml& profile : device->profiles) {
      const int row = m_all.InsertItem(m_all.GetItemCount(), profile.GetName().c_str());
      m_all.SetItemText(row, 1, DescriptionOf(profile).c_str());
    }

  ListStyles(m_mouse);
  m_mouse.GetClientRect(&client);
  const int quarter = client.right / 4;
  m_mouse.InsertColumn(0, TextOf(frame, L"IDS_LED_POSITION").c_str(), LVCFMT_LEFT, quarter);
  m_mouse.InsertColumn(1, TextOf(frame, L"IDS_LED_COLOR").c_str(), LVCFMT_LEFT, leds ? quarter : 0);
  m_mouse.InsertColumn(2, TextOf(frame, L"IDS_PROFILE_NAME").c_str(), LVCFMT_LEFT, quarter);
  m_mouse.InsertColumn(3, TextOf(frame, L"IDS_DESCRIPTION").c_str(), LVCFMT_LEFT, leds ? quarter : client.right / 2);
  if (!leds) {
    // The hidden colour column cannot be dragged open.
    m_mouse.Header().LockFirstColumn(0);
    m_mouse.Header().LockSecondColumn(1);
  }
  HIMAGELIST images = m_mouse.EnsureSmallImageList(LVSIL_SMALL);
  ImageList_RemoveAll(images);
  const bool battery = device && device->HasBattery();
  for (int slot = 1; slot <= kSlots; ++slot) {
    const std::wstring file = battery ? L"marbeck_LED_pos" + std::to_wstring(slot) + L".png"
                                      : L"LED_position_" + std::to_wstring(slot) + L".png";
    HBITMAP bitmap = CreateBitmapFromImageFile(GetImageFilePath(file));
    if (bitmap) {
      ImageList_Add(images, bitmap, nullptr);
      DeleteObject(bitmap);
    }
  }
  if (device)
    for (int slot = 1; slot <= kSlots; ++slot)
      for (CProfileEntryXml& profile : device->profiles)
        if (profile.GetSlotIndex() == slot) {
          AddToMouseList(profile);
          break;
        }
  m_all.SelectItem(0);
  m_mouse.SelectItem(0);
  UpdateButtons();
  return TRUE;
}

int COnboardMemoryMgrDlg::ColourImage(const CProfileEntryXml& profile) {
  const COLORREF colour = m_page ? CPageBaseFormView::GetProfileColor(profile) : 0;
  return colour == 0 ? -1 : AddLedColourImage(m_mouse.EnsureSmallImageList(LVSIL_SMALL), colour);
}

void COnboardMemoryMgrDlg::AddToMouseList(CProfileEntryXml& profile) {
  const int rows = m_mouse.GetItemCount();
  // Five slots: never a sixth row, whatever the Save button shows.
  if (rows >= kSlots) return;
  const std::wstring name = profile.GetName();
  for (int row = 0; row < rows; ++row)
    if (m_mouse.GetItemText(row, 2).str() == name) return;
  const int row = m_mouse.InsertItem(rows, L"");
  SetListItemImage(m_mouse, row, 0, PositionImage(row + 1));
  SetListItemImage(m_mouse, row, 1, ColourImage(profile));
  m_mouse.SetItemText(row, 2, name.c_str());
  m_mouse.SetItemText(row, 3, DescriptionOf(profile).c_str());
  if (profile.GetSlotIndex() != row + 1) {
    profile.SetSlotIndex(row + 1);
    profile.modified = true;
  }
  m_mouse.SelectItem(row);
}

void COnboardMemoryMgrDlg::Renumber() {
  IDeviceUI* device = m_copy.Device();
  if (!device) return;
  for (int row = 0; row < m_mouse.GetItemCount(); ++row) {
    CProfileEntryXml* profile = device->FindProfile(m_mouse.GetItemText(row, 2).str());
    if (!profile || profile->GetSlotIndex() == row + 1) continue;
    profile->SetSlotIndex(row + 1);
    profile->modified = true;
  }
}

void COnboardMemoryMgrDlg::OnSave() {
  IDeviceUI* device = m_copy.Device();
  const int row = m_all.GetCurrentItem();
  if (device && row >= 0)
    if (CProfileEntryXml* profile = device->FindProfile(m_all.GetItemText(row, 0).str())) AddToMouseList(*profile);
  UpdateButtons();
}

void COnboardMemoryMgrDlg::OnRemove() {
  IDeviceUI* device = m_copy.Device();
  const int row = m_mouse.GetCurrentItem();
  if (!device || row < 0) return;
  const std::wstring name = m_mouse.GetItemText(row, 2).str();
  if (name.empty()) return;
  ListView_DeleteItem(m_mouse.GetSafeHwnd(), row);
  // The rows below keep their position pictures: the picture of row n is
  // slot n + 1's.
  for (int below = row; below < m_mouse.GetItemCount(); ++below) SetListItemImage(m_mouse, below, 0, PositionImage(below + 1));
  if (CProfileEntryXml* profile = device->FindProfile(name)) {
    profile->SetSlotIndex(-1);
    profile->modified = true;
  }
  if (row < m_mouse.GetItemCount()) m_mouse.SelectItem(row);
  m_mouse.SetFocus();
  UpdateButtons();
  Renumber();
}

void COnboardMemoryMgrDlg::OnMoveUp() {
  const int row = m_mouse.GetNextItem(-1, LVNI_SELECTED);
  if (row <= 0) return;
  for (int column : {2, 3}) {
    const CString a = m_mouse.GetItemText(row, column), b = m_mouse.GetItemText(row - 1, column);
    m_mouse.SetItemText(row, column, b.str().c_str());
    m_mouse.SetItemText(row - 1, column, a.str().c_str());
  }
  const int a = GetListItemImage(m_mouse, row, 1), b = GetListItemImage(m_mouse, row - 1, 1);
  SetListItemImage(m_mouse, row, 1, b);
  SetListItemImage(m_mouse, row - 1, 1, a);
  m_mouse.SelectItem(row - 1);
  m_mouse.SetFocus();
  UpdateButtons();
  Renumber();
}

void COnboardMemoryMgrDlg::OnMoveDown() {
  const int row = m_mouse.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0 || row + 1 >= m_mouse.GetItemCount()) return;
  m_mouse.SelectItem(row + 1);
  OnMoveUp();
  m_mouse.SelectItem(row + 1);
  UpdateButtons();
}

void COnboardMemoryMgrDlg::UpdateButtons() {
  const int rows = m_mouse.GetItemCount();
  bool canSave = rows <= kSlots - 1;
  const int chosen = m_all.GetCurrentItem();
  if (chosen >= 0) {
    const std::wstring name = m_all.GetItemText(chosen, 0).str();
    for (int row = 0; row < rows; ++row) canSave = canSave && m_mouse.GetItemText(row, 2).str() != name;
  }
  const int selected = m_mouse.GetNextItem(-1, LVNI_SELECTED);
  const bool canRemove =
      selected >= 0 && _wcsicmp(m_mouse.GetItemText(selected, 2).str().c_str(), kGeneral) != 0 && rows >= 2;
  m_save.EnableWindow(canSave);
  m_remove.EnableWindow(canRemove);
  m_up.EnableWindow(selected > 0);
  m_down.EnableWindow(selected >= 0 && selected + 1 < rows);
  for (COpaqueButton* button : {&m_save, &m_remove, &m_up, &m_down}) button->Invalidate();
}

BOOL COnboardMemoryMgrDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header && header->code == LVN_ITEMCHANGED &&
      (header->idFrom == IDC_ALL_PROFILES || header->idFrom == IDC_MOUSE_PROFILES)) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
    if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) && m_save.GetSafeHwnd())
      UpdateButtons();
  }
  return CXMLDialog::OnNotify(wParam, lParam, result);
}

void COnboardMemoryMgrDlg::OnSection() { ShowHelpFile(m_custom, m_xmlFolder, IDC_ONBOARD_SECTION); }

void COnboardMemoryMgrDlg::OnCancel() {
  m_copy.Restore();
  CXMLDialog::OnCancel();
}

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CAppDetectionMgrDlg, CXMLDialog)

BEGIN_MESSAGE_MAP(CAppDetectionMgrDlg, CXMLDialog)
  ON_BN_CLICKED(IDC_ADD_APPS, OnAddApplications)
  ON_BN_CLICKED(IDC_REMOVE_APP, OnRemoveApplication)
  ON_BN_CLICKED(IDC_APP_SECTION, OnSection)
  ON_CONTROL(CBN_SELCHANGE, IDC_APP_PROFILE, OnComboChange)
  ON_WM_CLOSE()
END_MESSAGE_MAP()

CAppDetectionMgrDlg::CAppDetectionMgrDlg(CPageBaseFormView* parent, const std::wstring& profileName, bool allProfiles)
    : CXMLDialog(IDD_APP_DETECTION, parent), m_page(parent), m_preselect(profileName), m_allProfiles(allProfiles) {
  m_section.SetWrapCaption();
}

BOOL CAppDetectionMgrDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  m_xmlFolder = datalib::GetPathSetting(L"XmlFilePath");
  const std::pair<CSquareButton*, int> buttons[] = {
      {&m_add, IDC_ADD_APPS}, {&m_removeApp, IDC_REMOVE_APP}, {&m_ok, IDOK}, {&m_cancel, IDCANCEL}};
  for (const auto& [button, id] : buttons) {
    button->SubclassDlgItem(id, this);
    button->LoadStandardImages();
  }
  m_section.SubclassDlgItem(IDC_APP_SECTION, this);
  m_section.HideSectionLine();
  m_section.SetColors(0, 0x96E1ED, 0x193264);
  CMainFrame* frame = Frame();
  if (!frame) return TRUE;
  m_copy.Take();
  IDeviceUI* device = m_copy.Device();
  const std::wstring wanted = m_preselect.empty() ? frame->GetCurrentProfileName() : m_preselect;
  HWND combo = ::GetDlgItem(m_hWnd, IDC_APP_PROFILE);
  int select = 0;
  if (m_allProfiles && device) {
    for (const CProfileEntryXml& profile : device->profiles) {
      const std::wstring name = profile.GetName();
      if (name.empty()) continue;
      const int at = static_cast<int>(::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str())));
      if (name == wanted) select = at;
    }
  } else if (CProfileEntryXml* current = frame->GetCurrentProfile()) {
    ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(current->GetName().c_str()));
  }
  ::SendMessageW(combo, CB_SETCURSEL, select, 0);
  OnSelectionChanged();
  return TRUE;
}

void CAppDetectionMgrDlg::ShowList(bool list) {
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_APP_NONE), list ? SW_HIDE : SW_SHOW);
  ::ShowWindow(::GetDlgItem(m_hWnd, IDC_APP_LIST), list ? SW_SHOW : SW_HIDE);
}

void CAppDetectionMgrDlg::OnComboChange() { OnSelectionChanged(); }

void CAppDetectionMgrDlg::OnSelectionChanged() {
  HWND list = ::GetDlgItem(m_hWnd, IDC_APP_LIST);
  ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
  HWND combo = ::GetDlgItem(m_hWnd, IDC_APP_PROFILE);
  const int at = static_cast<int>(::SendMessageW(combo, CB_GETCURSEL, 0, 0));
  IDeviceUI* device = m_copy.Device();
  if (at < 0 || !device) return;
  const int length = static_cast<int>(::SendMessageW(combo, CB_GETLBTEXTLEN, at, 0));
  std::wstring name(static_cast<size_t>(length) + 1, L'\0');
  ::SendMessageW(combo, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(name.data()));
  name.resize(static_cast<size_t>(length));
  m_selected = device->FindProfile(name);
  if (!m_selected) return;
  const datalib::StringList& programs = m_selected->Applications();
  const bool general = m_selected->GetName() == kGeneral;
  if (!programs.empty() && !general) {
    ShowList(true);
    m_add.EnableWindow(TRUE);
    m_removeApp.EnableWindow(TRUE);
    for (const std::wstring& program : programs)
      ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(program.c_str()));
    ::SendMessageW(list, LB_SETCURSEL, 0, 0);
  } else if (m_page) {
    HWND none = ::GetDlgItem(m_hWnd, IDC_APP_NONE);
    RECT r{};
    ::GetWindowRect(list, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    ::MoveWindow(none, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    ::SetWindowTextW(none, m_page->FormatApplicationsText(*m_selected).c_str());
    ShowList(false);
    m_add.EnableWindow(!general);
    m_removeApp.EnableWindow(!general);
  }
  m_add.Invalidate();
  m_removeApp.Invalidate();
}

void CAppDetectionMgrDlg::OnAddApplications() {
  wchar_t programs[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, programs);
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NODEREFERENCELINKS,
                     L"Executable Files (*.exe)|*.exe||", this);
  dialog.m_ofn.lpstrInitialDir = programs;
  m_fileDialog = &dialog;
  const INT_PTR chosen = dialog.DoModal();
  const bool forgotten = m_fileDialog == nullptr;  // the window closed meanwhile
  m_fileDialog = nullptr;
  if (chosen != IDOK || forgotten) return;
  if (_wcsicmp(dialog.GetFileExt().str().c_str(), L"exe") != 0) return;
  AddApplication(dialog.GetFileName().str());
}

void CAppDetectionMgrDlg::AddApplication(const std::wstring& fileName) {
  IDeviceUI* device = m_copy.Device();
  if (!m_selected || !device) return;
  CMainFrame* frame = Frame();
  const std::wstring exists = TextOf(frame, L"IDS_APP_ALREADY_EXISTS");
  for (const std::wstring& program : m_selected->Applications())
    if (_wcsicmp(program.c_str(), fileName.c_str()) == 0) {
      ErrorBox(m_hWnd, exists);
      return;
    }
  for (const CProfileEntryXml& other : device->profiles) {
    if (&other == m_selected) continue;
    for (const std::wstring& program : other.Applications())
      if (_wcsicmp(program.c_str(), fileName.c_str()) == 0) {
        ErrorBox(m_hWnd, exists + L" - " + other.GetName());
        return;
      }
  }
  ShowList(true);
  HWND list = ::GetDlgItem(m_hWnd, IDC_APP_LIST);
  const LRESULT at = ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(fileName.c_str()));
  ::SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  datalib::StringList programs = m_selected->Applications();
  programs.push_back(fileName);
  m_selected->SetApplications(programs);
  m_selected->modified = true;
}

void CAppDetectionMgrDlg::OnRemoveApplication() {
  HWND list = ::GetDlgItem(m_hWnd, IDC_APP_LIST);
  const int at = static_cast<int>(::SendMessageW(list, LB_GETCURSEL, 0, 0));
  if (at < 0 || !m_selected) return;
  const int length = static_cast<int>(::SendMessageW(list, LB_GETTEXTLEN, at, 0));
  std::wstring entry(static_cast<size_t>(length) + 1, L'\0');
  ::SendMessageW(list, LB_GETTEXT, at, reinterpret_cast<LPARAM>(entry.data()));
  entry.resize(static_cast<size_t>(length));
  datalib::StringList programs = m_selected->Applications();
  for (auto it = programs.begin(); it != programs.end(); ++it)
    if (*it == entry) {
      programs.erase(it);
      break;
    }
  m_selected->SetApplications(programs);
  m_selected->modified = true;
  ShowList(true);
  ::SendMessageW(list, LB_DELETESTRING, at, 0);
  const int count = static_cast<int>(::SendMessageW(list, LB_GETCOUNT, 0, 0));
  if (count > 0) ::SendMessageW(list, LB_SETCURSEL, at < count ? at : count - 1, 0);
}

void CAppDetectionMgrDlg::OnSection() { ShowHelpFile(m_custom, m_xmlFolder, IDC_APP_SECTION); }

void CAppDetectionMgrDlg::OnClose() {
  if (m_fileDialog) {
    // The file dialog's window is the system's: cancelled by its key.
    HWND open = ::GetLastActivePopup(m_hWnd);
    if (open && open != m_hWnd) ::PostMessageW(open, WM_KEYDOWN, VK_CANCEL, 0);
    if (open && open != m_hWnd) ::PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
    m_fileDialog = nullptr;
    ::SendMessageW(m_hWnd, WM_CLOSE, 0, 0);
  }
  OnCancel();
}

void CAppDetectionMgrDlg::OnCancel() {
  m_copy.Restore();
  CXMLDialog::OnCancel();
}

}  // namespace gearconsole
