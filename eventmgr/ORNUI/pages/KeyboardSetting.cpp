/*
 * Runs two pages from one class: the filter given to the constructor picks the titles, the caption
 * and the help button, and decides whether the F-key mode box can appear. The list and the task
 * choices are handled by the button pages' base, which gets the control ids and the list through
 * the constructor. OnInitDialog builds the columns, fills them through RefreshControls and then
 * calls SetDevice, which chooses between the keys and the notices. The derived hot-key page
 * differs only in the devices it accepts.
 */
#include "KeyboardSetting.h"

#include "AfxGdi.h"
#include "ChildView.h"
#include "Module.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kList = 6021, kTitle = 8211, kCaption = 6053, kSelectTask = 6054, kFKeyMode = 8192,
               kModeHelp = 8216, kHotKeyHelp = 7003, kFKeyHelp = 7025, kRestore = 6120, kLink = 7100,
               kNotice = 8232, kUpdates = 8059, kEolText = 8240, kEolPlace = 8243, kNoticePicture = 8245,
               kSeparator = 8258;
// Copied position by position into the base's m_choices. The constructor repeats the first and
// last id, 6039 and 6047, as numbers, so they must change together.
constexpr UINT kKeyChoices[] = {6039, 6040, 6041, 6042, 6043, 6044, 6045, 6046, 6047};
constexpr LONG kFutureKeyboard = 0x2000070;
// The page answers this with the list item of wParam selected.
constexpr UINT kSelectRow = WM_APP + 10;

void Show(CWnd* page, UINT id, bool on) {
  // Goes by the window handle, so an id the dialog does not contain is passed over.
  if (HWND w = ::GetDlgItem(page->GetSafeHwnd(), id)) ::ShowWindow(w, on ? SW_SHOW : SW_HIDE);
}

}  // namespace

IMPLEMENT_DYNAMIC(CKeyboardSetting, CDeviceButtonsPageBase)
IMPLEMENT_DYNAMIC(CHotKeyKeyboardSetting, CKeyboardSetting)

BEGIN_MESSAGE_MAP(CKeyboardSetting, CDeviceButtonsPageBase)
  ON_BN_CLICKED(kRestore, OnRestoreDefaults)
  ON_BN_CLICKED(kFKeyMode, OnFKeyMode)
  ON_BN_CLICKED(kLink, OnLink)
  ON_BN_CLICKED(kHotKeyHelp, OnHotKeyHelp)
  ON_BN_CLICKED(kFKeyHelp, OnFKeyHelp)
  ON_BN_CLICKED(kModeHelp, OnFKeyModeHelp)
  ON_BN_CLICKED(kUpdates, OnCheckUpdates)
  ON_WM_PAINT()
END_MESSAGE_MAP()

CKeyboardSetting::CKeyboardSetting(CDeviceVerticalTab* owner, CWnd* parent, int filter)
    : CDeviceButtonsPageBase(kKeyboardKind, kTemplate, &m_keys, owner, filter, parent, nullptr, nullptr) {
  std::copy(std::begin(kKeyChoices), std::end(kKeyChoices), m_choices);
  m_firstChoice = 6039;
  m_otherChoice = 6047;
  m_anchor = 6048;
  m_restoreId = kRestore;
  m_restoreDefaultCaption = true;
  m_selectRowMessage = kSelectRow;
  m_firstTabStop = kList;
  m_lastTabStop = kRestore;
}

CKeyboardSetting::~CKeyboardSetting() = default;

void CKeyboardSetting::DoDataExchange(CDataExchange* dx) {
  CDeviceButtonsPageBase::DoDataExchange(dx);
  // Data exchange can run more than once for a dialog; the handle test keeps a control that is
  // already attached from being subclassed again.
  if (!m_keys.GetSafeHwnd()) m_keys.SubclassDlgItem(kList, this);
  if (!m_hotKeyHelp.GetSafeHwnd() && GetDlgItem(kHotKeyHelp)) m_hotKeyHelp.SubclassDlgItem(kHotKeyHelp, this);
  if (!m_fKeyHelp.GetSafeHwnd() && GetDlgItem(kFKeyHelp)) m_fKeyHelp.SubclassDlgItem(kFKeyHelp, this);
  if (!m_modeHelp.GetSafeHwnd() && GetDlgItem(kModeHelp)) m_modeHelp.SubclassDlgItem(kModeHelp, this);
}

IKeyboardDevice* CKeyboardSetting::Keyboard() { return dynamic_cast<IKeyboardDevice*>(GetCurrentDevice()); }

bool CHotKeyKeyboardSetting::IsDeviceSupported(IDevice* device) {
  // The order matters: the null test comes first, since the other two need a device.
  return device && !device->IsRemoteViewUI() && CChildView::HasHotKeyButtons(device);
}

BOOL CKeyboardSetting::OnInitDialog() {
  CDeviceButtonsPageBase::OnInitDialog();
  m_highlightId = kTitle;
  UpdateEolNotice(kEolText);
  PlaceHelpButton(kFKeyMode, kModeHelp, false);
  CString caption;
  // With filter 4 the F-key texts are set and the hot-key help button is hidden; filter 2 takes
  // the other branch.
  if (m_filter == kFKeys) {
    caption = LoadText(L"IDS_SELECT_FKEY");
    SetDlgItemText(kTitle, LoadText(L"IDS_HEADER_FKEY"));
    PlaceHelpButton(kTitle, kFKeyHelp, false);
    Show(this, kHotKeyHelp, false);
  } else {
    caption = LoadText(L"IDS_SELECT_HOTKEY");
    SetDlgItemText(kTitle, LoadText(L"IDS_HEADER_HOTKEY"));
    PlaceHelpButton(kTitle, kHotKeyHelp, false);
    Show(this, kFKeyHelp, false);
  }
  SetDlgItemText(kCaption, caption);
  if (GetDeviceCount() <= 0) {
    ShowWithoutDevice();
  } else {
    m_keys.DeleteAllItems();
    ListView_DeleteColumn(m_keys.GetSafeHwnd(), 0);
    // Deleting column 0 moves the next one to its place, so the second call with the same index
    // removes the second column.
    ListView_DeleteColumn(m_keys.GetSafeHwnd(), 0);
    m_keys.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_keys.InsertColumn(0, L"BNo");
    m_keys.InsertColumn(1, L"Function");
    RefreshControls(0);
    // Comes after the refresh because that may show the mode box and its help button, which are
    // among the controls SetDevice passes on with the notices.
    SetDevice(GetCurrentDevice());
  }
  return TRUE;
}

void CKeyboardSetting::SetDevice(IDevice* device) {
  CWaitCursor wait;
  CPageBase::SetDevice(device);
  // A null device still reaches the base above, but the keys and notices stay as they are.
  if (!device) return;
  ShowKeysOrNotice(device, kFutureKeyboard, {kSeparator, kList, kCaption, kSelectTask, kModeHelp, kRestore, kFKeyMode},
                   kNotice, kUpdates, kNoticePicture, kSeparator);
}

// Reloads the list first, then settles the mode box. On a page without F keys the box and its help
// button are hidden and the keyboard's mode is left alone.
void CKeyboardSetting::RefreshControls(int reset) {
  CWaitCursor wait;
  ReloadKeyList(kEolText);
  if (m_filter & kFKeys) {
    if (IKeyboardDevice* keyboard = Keyboard()) {
      const bool mode = keyboard->HasFnKeyInverse() != 0;
      Show(this, kModeHelp, mode);
      Show(this, kFKeyMode, mode);
      if (mode) {
        ::CheckDlgButton(m_hWnd, kFKeyMode, keyboard->IsFnKeyInverted() && !reset ? BST_CHECKED : BST_UNCHECKED);
        // The box is the source for the device, also on a plain refresh. With an inverted keyboard
        // and reset 1 the box is cleared, so false is written; with reset 0 it is checked and true
        // is written again.
        keyboard->SetFnKeyInverted(::IsDlgButtonChecked(m_hWnd, kFKeyMode) == BST_CHECKED);
      }
    }
  } else {
    Show(this, kFKeyMode, false);
    Show(this, kModeHelp, false);
  }
}

BOOL CKeyboardSetting::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The key list's handler comes first; when it returns true the base does not see the
  // notification.
  return OnKeyListNotify(kList, lParam, result) || CDeviceButtonsPageBase::OnNotify(wParam, lParam, result);
}

void CKeyboardSetting::OnRestoreDefaults() {
  // The defaults go in before the refresh, so the reloaded list shows them; the refresh's flag
  // then turns the F-key mode off.
  RestoreDefaults(true, true);
  RefreshControls(1);
}

void CKeyboardSetting::OnFKeyMode() {
  CWaitCursor wait;
  if (IKeyboardDevice* keyboard = Keyboard()) keyboard->SetFnKeyInverted(::IsDlgButtonChecked(m_hWnd, kFKeyMode) == BST_CHECKED);
}

void CKeyboardSetting::OnCheckUpdates() {
  if (s_pEventMgr && GetCurrentDevice()) s_pEventMgr->LaunchReceiverUpdate(GetCurrentDevice());
}

void CKeyboardSetting::OnPaint() {
  // The paint object must be created even if no picture is drawn: it validates the window, and
  // without it Windows would keep sending WM_PAINT.
  CPaintDC dc(this);
  PaintEolPicture(dc, kEolPlace);
}

}  // namespace ornui
