/*
 * Lists the buttons of the current pointing device with their tasks and offers the swap of its
 * primary pair. SetDevice empties the list, asks for the service notice and then calls
 * RefreshSwapState, which rereads the device's swap state and the Windows one and refreshes the
 * rows. Selecting a row leads to OnButtonSelected, which shows that row's choices and, on a row of
 * the pair, the swap box. The device's swap exchanges the tasks themselves, while the Windows swap
 * exchanges just the texts on view. m_shownRow guards against showing the same choices twice; -1
 * forces them to be shown again.
 */
#include "MouseSetting.h"

#include "AfxGdi.h"
#include "ChildView.h"
#include "HandlerSet.h"
#include "Module.h"
#include "Registry.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kList = 6017, kSwap = 6058, kHelp = 7000, kRestore = 6122, kTitle = 8212,
               kSelectButton = 6053, kSelectTask = 6054, kWindowsNote = 6160, kNotice = 8202, kUpdates = 8059,
               kEolText = 8239, kEolPlace = 8238, kNoticePicture = 8242, kSeparator = 8258;
constexpr UINT kMouseChoices[] = {6029, 6030, 6031, 6035, 6034, 6033, 6036, 6032, 6037};
constexpr LONG kFutureMouse = 0x10000A6;

// Windows swaps the primary buttons: a non-empty text "SwapMouseButtons"
// that is neither "off" (any case) nor exactly "0".
bool WindowsSwapsButtons() {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Mouse\\", 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  wchar_t value[64] = {};
  // One character of the zeroed buffer is withheld from the size, so text stored without a
  // terminator still ends in a zero. That leaves 126 of the 128 bytes, room for 63 characters;
  // longer text fails the read and counts as no swap.
  DWORD type = 0, size = sizeof value - sizeof(wchar_t);
  const bool read = ::RegQueryValueExW(key, L"SwapMouseButtons", nullptr, &type, reinterpret_cast<BYTE*>(value),
                                       &size) == ERROR_SUCCESS;
  ::RegCloseKey(key);
  if (!read || type != REG_SZ || !value[0]) return false;
  return _wcsicmp(value, L"off") != 0 && wcscmp(value, L"0") != 0;
}

}  // namespace

IMPLEMENT_DYNAMIC(CMouseSetting, CDeviceButtonsPageBase)

BEGIN_MESSAGE_MAP(CMouseSetting, CDeviceButtonsPageBase)
  ON_BN_CLICKED(kSwap, OnSwapButtons)
  ON_BN_CLICKED(kRestore, OnRestoreDefaults)
  ON_BN_CLICKED(kHelp, OnHelp)
  ON_BN_CLICKED(7100, OnLink)
  ON_BN_CLICKED(kUpdates, OnCheckUpdates)
  ON_MESSAGE(0x8D24, OnSettingChange)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CMouseSetting::CMouseSetting(CDeviceVerticalTab* owner, int filter, CWnd* parent)
    : CDeviceButtonsPageBase(kMouseKind, kTemplate, &m_buttons, owner, filter, parent, nullptr, nullptr) {
  // The base received the address of m_buttons before that member was constructed, so the base
  // constructor may keep the pointer but must not use the list.
  std::copy(std::begin(kMouseChoices), std::end(kMouseChoices), m_choices);
  m_firstChoice = 6029;
  m_otherChoice = 6037;
  m_anchor = 6050;
  m_restoreId = kRestore;
  m_firstTabStop = kList;
  m_lastTabStop = kRestore;
}

CMouseSetting::~CMouseSetting() = default;

void CMouseSetting::DoDataExchange(CDataExchange* dx) {
  CDeviceButtonsPageBase::DoDataExchange(dx);
  // Data exchange can run many times but a control may be subclassed only once, so the window
  // handle tells whether that has been done.
  if (!m_buttons.GetSafeHwnd()) m_buttons.SubclassDlgItem(kList, this);
  if (!m_help.GetSafeHwnd() && GetDlgItem(kHelp)) m_help.SubclassDlgItem(kHelp, this);
}

IPointingDevice* CMouseSetting::Pointing() { return dynamic_cast<IPointingDevice*>(GetCurrentDevice()); }

bool CMouseSetting::IsDeviceSupported(IDevice* device) {
  auto* pointing = dynamic_cast<IPointingDevice*>(device);
  return pointing && pointing->GetShowButtonsPage();
}

BOOL CMouseSetting::OnInitDialog() {
  m_initialised = false;
  CDeviceButtonsPageBase::OnInitDialog();
  m_highlightId = kTitle;
  UpdateEolNotice(kEolText);
  if (!GetCurrentDevice()) {
    ShowWithoutDevice();
    ::EnableWindow(GetDlgItem(kSwap), FALSE);
  } else {
    m_buttons.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    // The columns come before the rows, because SetColumnWidths and ShowWindowsSwap address them
    // by index.
    m_buttons.InsertColumn(0, L"BNo");
    m_buttons.InsertColumn(1, L"Function Description");
    m_buttons.InsertColumn(2, L"O");
    RefreshSwapState();
    SetDevice(GetCurrentDevice());
  }
  PlaceHelpButton(kTitle, kHelp, false);
  m_initialised = true;
  return TRUE;
}

void CMouseSetting::SetColumnWidths() {
  CRect client;
  m_buttons.GetClientRect(&client);
  const HWND list = m_buttons.GetSafeHwnd();
  // Column 0 is fitted to its contents, so the rows must be in place by now. Column 1 takes seven
  // tenths, 280 of 400 pixels. Column 2 is set last, because the header option makes the final
  // column fill the width that the others leave.
  ListView_SetColumnWidth(list, 0, LVSCW_AUTOSIZE);
  ListView_SetColumnWidth(list, 1, client.Width() * 7 / 10);
  ListView_SetColumnWidth(list, 2, LVSCW_AUTOSIZE_USEHEADER);
}

void CMouseSetting::RefreshSwapState() {
  IPointingDevice* pointing = Pointing();
  if (!pointing) return;
  m_swapOn = pointing->IsButtonSwapOn() != 0;
  m_swappable = pointing->IsSwapable() != 0;
  m_windowsSwap = WindowsSwapsButtons();
  RefreshControls(m_buttons.GetFocusedItem());
  if (s_pChildView) s_pChildView->RefreshZoomPage(this);
  SetColumnWidths();
  // With more than two rows the third is selected: five rows give row 2, two rows give row 0.
  const int start = m_buttons.GetItemCount() > 2 ? 2 : 0;
  m_buttons.SelectItem(start);
  // Selecting a row that is already selected raises no change notice, so the choices and the swap
  // box are brought up to date directly.
  OnButtonSelected();
  if (m_windowsSwap) ShowWindowsSwap();
  UpdateEolNotice(kEolText);
}

// Matches the pair's numbers against the rows: for the pair 1 and 2 and rows numbered 3, 1, 2 it
// yields first = 1 and second = 2. A row without a button counts as -1, which the test for
// positive numbers keeps from passing as a match. Without a pointing device the outputs are left
// unset, so read them only after true.
bool CMouseSetting::SwapRows(int& first, int& second) {
  IPointingDevice* pointing = Pointing();
  int b1 = -1, b2 = -1;
  if (!pointing) return false;
  pointing->GetSwapButtonPair(b1, b2);
  first = second = -1;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    const LONG number = m_rows[i]->button ? m_rows[i]->button->GetNumber() : -1;
    if (number == b1) first = static_cast<int>(i);
    if (number == b2) second = static_cast<int>(i);
  }
  return b1 > 0 && b2 > 0 && first >= 0 && second >= 0;
}

BOOL CMouseSetting::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header && header->idFrom == kList && header->code == LVN_ITEMCHANGED) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
    // The row that loses the selection is reported too, but only the one that gains it matters
    // here.
    if ((change->uNewState & LVIS_SELECTED) && !m_rows.empty()) OnButtonSelected();
  }
  return CDeviceButtonsPageBase::OnNotify(wParam, lParam, result);
}

void CMouseSetting::OnButtonSelected() {
  if (m_unsupported) return;
  const int row = m_buttons.GetCurrentItem();
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
  if (row != m_shownRow) ShowButton(row);
  int first, second;
  const HWND swap = GetDlgItem(kSwap), note = GetDlgItem(kWindowsNote);
  const bool pairRow = SwapRows(first, second) && (row == first || row == second);
  if (pairRow) {
    ::ShowWindow(swap, m_swappable ? SW_SHOW : SW_HIDE);
    // A device that cannot swap gets an unchecked box, since OnRestoreDefaults reads the check to
    // decide whether a swap has to be undone.
    if (m_swappable) ::SendMessageW(swap, BM_SETCHECK, m_swapOn ? BST_CHECKED : BST_UNCHECKED, 0);
    else ::SendMessageW(swap, BM_SETCHECK, BST_UNCHECKED, 0);
    ::ShowWindow(note, m_windowsSwap ? SW_SHOW : SW_HIDE);
  } else {
    ::ShowWindow(swap, SW_HIDE);
    ::ShowWindow(note, SW_HIDE);
  }
}

void CMouseSetting::OnSwapButtons() {
  IPointingDevice* pointing = Pointing();
  int first, second;
  if (!pointing || !SwapRows(first, second)) return;
  // Both names are read before anything is assigned, because the first assignment changes a task
  // whose name the second one needs. Rows with tasks A and B end with B and A; a row without a
  // task passes on an empty name.
  const CString firstName = m_rows[first]->current ? m_rows[first]->current->GetName() : L"";
  const CString secondName = m_rows[second]->current ? m_rows[second]->current->GetName() : L"";
  pointing->ToggleButtonSwap();
  m_swapOn = pointing->IsButtonSwapOn() != 0;
  m_buttons.SelectItem(first);
  AssignTask(secondName, false);
  m_buttons.SelectItem(second);
  AssignTask(firstName, false);
  if (m_windowsSwap) ShowWindowsSwap();
}

// Changes just the text in column 1 and leaves the rows' tasks alone: help texts A and B are shown
// as B and A. Refreshing the rows' texts would undo this, so callers run it last.
void CMouseSetting::ShowWindowsSwap() {
  int first, second;
  if (!SwapRows(first, second)) return;
  const CString firstHelp = m_rows[first]->current ? m_rows[first]->current->GetHelpString() : L"";
  const CString secondHelp = m_rows[second]->current ? m_rows[second]->current->GetHelpString() : L"";
  m_buttons.SelectItem(first);
  m_buttons.SetItemText(first, 1, secondHelp);
  m_buttons.SelectItem(second);
  m_buttons.SetItemText(second, 1, firstHelp);
}

void CMouseSetting::OnRestoreDefaults() {
  const HWND swap = GetDlgItem(kSwap);
  if (swap && ::SendMessageW(swap, BM_GETCHECK, 0, 0) == BST_CHECKED) {
    // The row is remembered because OnSwapButtons moves the selection to the rows of the pair.
    const int row = m_buttons.GetCurrentItem();
    ::SendMessageW(swap, BM_SETCHECK, BST_UNCHECKED, 0);
    OnSwapButtons();
    if (row >= 0 && row < static_cast<int>(m_rows.size())) m_buttons.SelectItem(row);
  }
  RestoreDefaults(true, false);
  m_shownRow = -1;
  RefreshSwapState();
}

void CMouseSetting::OnCheckUpdates() {
  if (s_pEventMgr && GetCurrentDevice()) s_pEventMgr->LaunchReceiverUpdate(GetCurrentDevice());
}

LRESULT CMouseSetting::OnSettingChange(WPARAM setting, LPARAM) {
  // The first parameter names the changed setting, so a button swap made in Windows while the page
  // exists is picked up and other settings are ignored.
  if (setting == SPI_SETMOUSEBUTTONSWAP) RefreshSwapState();
  return 0;
}

void CMouseSetting::SetDevice(IDevice* device) {
  CPageBase::SetDevice(device);
  if (!device) return;
  m_shownRow = -1;
  m_buttons.DeleteAllItems();
  // Decided before RefreshSwapState, because OnButtonSelected must already know that an
  // unsupported device shows no choices.
  m_unsupported = !ShowServiceNotice(device, kFutureMouse,
                                     {kSeparator, kList, kSwap, kSelectButton, kSelectTask, kHelp, kRestore}, kNotice,
                                     kUpdates, kNoticePicture);
  Invalidate();
  RefreshSwapState();
  // The rows' refresh shows their choices again: a mouse without its
  // buttons shows none, and without rows they would show the template's
  // captions.
  if (m_unsupported || m_rows.empty()) HideChoices();
  StoreTabDevice(device);
  ShowButtonPicture(device, m_buttons.GetFocusedItem(), false);
}

void CMouseSetting::SyncDeviceSelection() {
  CPageBase::SyncDeviceSelection();
  IDevice* device = GetCurrentDevice();
  if (!device) return;
  const wchar_t* crash = L"%%%%%%%%%%%%%%%%%%%%%%%%%  about to crash :(((((((((((((((((( \n";
  // The device may have gone since it was chosen, so it and the device of the selected row are
  // looked up in the manager before the rows are read.
  if (!s_pEventMgr || !s_pEventMgr->ContainsDevice(device)) {
    ::OutputDebugStringW(crash);
    return;
  }
  CButtonInfo* selected = CurrentRow();
  if (selected && !s_pEventMgr->FindDeviceByHandle(selected->device)) {
    ::OutputDebugStringW(crash);
    return;
  }
  // The wheel and zoom pages change the tasks of buttons: the list shows
  // them as those pages left them.
  if (ReadRowSets()) {
    // The selected row is the same but its task may differ, so the remembered row is dropped to
    // get past the test in OnButtonSelected.
    m_shownRow = -1;
    OnButtonSelected();
  }
}

void CMouseSetting::OnPaint() {
  // The paint object is needed even when there is no picture to draw: it validates the window, and
  // without it Windows would keep sending paint messages.
  CPaintDC dc(this);
  PaintEolPicture(dc, kEolPlace);
}

}  // namespace ornui
