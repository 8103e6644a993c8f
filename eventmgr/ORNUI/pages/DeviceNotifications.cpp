/*
 * Shows and edits how the display below the current device announces mail and instant messages.
 * RefreshControls loads stored or default values into the controls and then calls the handlers a
 * click would call, so loading also writes the values back; restoring defaults relies on this. The
 * buddy list box is the working copy: adding, modifying and removing change it first, then
 * StoreBuddyList rebuilds m_names from it and hands over the whole list.
 */
#include "DeviceNotifications.h"

#include <vector>

#include "BuddyDialog.h"
#include "InstalledApps.h"
#include "Module.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kTitle = 8252, kEmail = 61140, kIM = 6202, kUseBuddies = 6095, kBuddyNote = 8062, kBuddies = 15009,
               kAdd = 15012, kRemove = 15013, kModify = 15016, kRestore = 8066, kDurationHeading = 8063,
               kDurationNote = 8064, kDuration = 6140, kAppsHeading = 6109, kMailLabel = 6110, kMailName = 6112,
               kIMLabel = 6111, kMessenger = 6141;

// The texts are keys for LoadText, and the milliseconds become the item data of the combo box. A
// new row must lie between kShortest and kLongest, or OnDurationChanged ignores it.
constexpr struct {
  LONG milliseconds;
  const wchar_t* text;
} kDurations[] = {
    {20000, L"IDS_NOTIFICATION_FOR_20SEC"},  {60000, L"IDS_NOTIFICATION_FOR_1MIN"},
    {300000, L"IDS_NOTIFICATION_FOR_5MIN"},  {600000, L"IDS_NOTIFICATION_FOR_10MIN"},
    {900000, L"IDS_NOTIFICATION_FOR_15MIN"}, {1800000, L"IDS_NOTIFICATION_FOR_30MIN"},
    {3600000, L"IDS_NOTIFICATION_FOR_1HR"},
};
// Both limits are themselves valid and equal the first and last rows above, so they have to change
// together with the table.
constexpr LONG kShortest = 20000, kLongest = 3600000;

// Strips spaces only; tabs stay. For "  abc " first is 2 and the last match is 4, so substr(2, 3)
// gives "abc". A text of nothing but spaces gives an empty one, which the callers refuse.
CStdStr<wchar_t> Trimmed(const CString& text) {
  CStdStr<wchar_t> name(text.GetString());
  const size_t first = name.find_first_not_of(L' ');
  if (first == CStdStr<wchar_t>::npos) return CStdStr<wchar_t>();
  return name.substr(first, name.find_last_not_of(L' ') - first + 1);
}

// False for a missing key, a value that is no string, one that does not fit, or an empty one, so
// that the caller goes on to its next place.
bool ReadMailClient(HKEY root, REGSAM view, CString& text) {
  HKEY key = nullptr;
  if (::RegOpenKeyExW(root, L"Software\\Clients\\Mail", 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
  wchar_t value[256] = {};
  // Registry strings need not end in a null, so the size offered leaves out the last element,
  // which is kept for the terminator. A longer text makes the query fail and is not cut short.
  DWORD type = 0, size = 255 * sizeof(wchar_t);
  const bool read = ::RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
                        ERROR_SUCCESS &&
                    (type == REG_SZ || type == REG_EXPAND_SZ);
  ::RegCloseKey(key);
  if (!read) return false;
  value[255] = 0;
  text = value;
  return !text.IsEmpty();
}

}  // namespace

IMPLEMENT_DYNAMIC(CDeviceNotificationsSettings, CPageBase)

BEGIN_MESSAGE_MAP(CDeviceNotificationsSettings, CPageBase)
  ON_BN_CLICKED(kRestore, OnRestoreDefaults)
  ON_BN_CLICKED(kEmail, OnEmailNotifications)
  ON_BN_CLICKED(kIM, OnIMNotifications)
  ON_BN_CLICKED(kAdd, OnAddBuddy)
  ON_BN_CLICKED(kModify, OnModifyBuddy)
  ON_BN_CLICKED(kRemove, OnRemoveBuddy)
  ON_CONTROL(LBN_SELCHANGE, kBuddies, OnBuddySelChange)
  ON_BN_CLICKED(kUseBuddies, OnUseBuddyList)
  ON_CONTROL(CBN_SELCHANGE, kDuration, OnDurationChanged)
  ON_CONTROL(CBN_SELCHANGE, kMessenger, OnMessengerChanged)
END_MESSAGE_MAP()

CDeviceNotificationsSettings::CDeviceNotificationsSettings(int kind, CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr), m_kind(kind) {
  m_firstTabStop = kEmail;
  m_lastTabStop = kRestore;
}

void CDeviceNotificationsSettings::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  if (!m_duration.GetSafeHwnd()) m_duration.SubclassDlgItem(kDuration, this);
  if (!m_messenger.GetSafeHwnd()) m_messenger.SubclassDlgItem(kMessenger, this);
  if (!m_buddies.GetSafeHwnd()) m_buddies.SubclassDlgItem(kBuddies, this);
}

BOOL CDeviceNotificationsSettings::OnInitDialog() {
  CPageBase::OnInitDialog();
  m_highlightId = kTitle;
  // AddString returns the place the text was given, so each duration stays with its text even if
  // the combo box sorts. This has to come before RefreshControls, which selects among these
  // entries.
  for (const auto& duration : kDurations)
    m_duration.SetItemData(m_duration.AddString(LoadText(duration.text)), static_cast<DWORD_PTR>(duration.milliseconds));
  RefreshControls(0);
  return TRUE;
}

void CDeviceNotificationsSettings::SetDevice(IDevice* device) {
  CPageBase::SetDevice(device);
  RefreshControls(0);
  StoreTabDevice(GetCurrentDevice());
}

bool CDeviceNotificationsSettings::IsDeviceSupported(IDevice* device) {
  if (!device) return false;
  if (m_kind == kKeyboardKind && IsTablixModel(device->GetModelId())) return false;
  return device->GetShowNotificationUI() != FALSE;
}

// Looked up for each use and not stored, so a change of device leaves no old pointer behind.
// Callers must expect null.
IDisplayDevice* CDeviceNotificationsSettings::Display() {
  IDevice* device = GetCurrentDevice();
  return device ? device->GetChildDisplayDevice() : nullptr;
}

CString CDeviceNotificationsSettings::DefaultMailClient() {
  CString text;
  // A key whose default value is empty counts as absent, so a user without a choice of their own
  // gets the machine's.
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
    for (REGSAM view : {REGSAM(0), REGSAM(KEY_WOW64_32KEY)})
      if (ReadMailClient(root, view, text)) return text;
  return CString();
}

// A nonzero useDefaults asks the display for its default switches and duration. The messenger and
// the buddy names are read without that flag, so a restore reloads them as stored.
void CDeviceNotificationsSettings::RefreshControls(int useDefaults) {
  if (m_kind == kKeyboardKind) ShowItems({kAppsHeading, kMailLabel, kMailName, kIMLabel, kMessenger}, false);
  IDisplayDevice* display = Display();
  if (display) {
    FillMessengerCombo(display);
    // The box must be ticked first: OnUseBuddyList reads it back, both for the display and for
    // enabling the buddy controls.
    CheckItem(kUseBuddies, display->GetUseBuddyList(useDefaults != 0));
    OnUseBuddyList();
    if (std::list<CStdStr<wchar_t>>* names = display->GetBuddyList()) {
      m_names.clear();
      m_buddies.ResetContent();
      for (const CStdStr<wchar_t>& name : *names) {
        m_names.push_back(name);
        m_buddies.AddString(name.c_str());
      }
      // Nothing is selected after ResetContent, so this disables Modify and Remove, which
      // OnUseBuddyList may just have enabled. The order of the two calls matters.
      OnBuddySelChange();
    }
    // The first entry is the fallback, and OnDurationChanged below stores whatever is selected. A
    // stored 45000 is within the limits but matches no row, so it is replaced by the first entry's
    // duration.
    m_duration.SetCurSel(0);
    const LONG stored = display->GetNotificationDuration(useDefaults != 0);
    if (stored >= kShortest && stored <= kLongest) {
      for (const auto& duration : kDurations) {
        if (duration.milliseconds != stored) continue;
        // The row is found by its number, the combo entry by its text, since their positions may
        // differ. A stored 300000 finds the five-minute row, whose loaded text is then looked for
        // without regard to case.
        const CString text = LoadText(duration.text);
        for (int i = 0; i < m_duration.GetCount(); ++i) {
          CString entry;
          m_duration.GetLBText(i, entry);
          if (_wcsicmp(entry, text) == 0) {
            m_duration.SetCurSel(i);
            break;
          }
        }
        break;
      }
    }
    OnDurationChanged();
  }
  // Only hidden, and only after loading: for the other kinds the duration has still been read and
  // written back.
  if (m_kind != kMouseKind) ShowItems({kDurationHeading, kDurationNote, kDuration}, false);
  if (display) {
    CheckItem(kEmail, display->GetEnableEmailNotification(useDefaults != 0));
    OnEmailNotifications();
    CheckItem(kIM, display->GetEnableIMNotification(useDefaults != 0));
    OnIMNotifications();
  }
  SetDlgItemText(kMailName, DefaultMailClient());
}

void CDeviceNotificationsSettings::FillMessengerCombo(IDisplayDevice* display) {
  std::vector<CStdStr<wchar_t>> messengers;
  GetAvailableMessengers(messengers);
  m_messenger.ResetContent();
  for (const CStdStr<wchar_t>& name : messengers) m_messenger.AddString(name.c_str());
  const CStdStr<wchar_t> stored = display->GetMessenger();
  // With no stored messenger the first entry is merely shown. Nothing is written until the user
  // changes the selection.
  if (stored.empty()) {
    m_messenger.SetCurSel(0);
    return;
  }
  // If the stored messenger is not among those available, the combo box stays without a selection
  // and the stored name is left alone.
  for (int i = 0; i < m_messenger.GetCount(); ++i) {
    CString entry;
    m_messenger.GetLBText(i, entry);
    if (_wcsicmp(entry, stored.c_str()) == 0) {
      m_messenger.SetCurSel(i);
      return;
    }
  }
}

void CDeviceNotificationsSettings::OnEmailNotifications() {
  if (IDisplayDevice* display = Display()) display->SetEnableEmailNotification(IsItemChecked(kEmail));
}

void CDeviceNotificationsSettings::OnIMNotifications() {
  if (IDisplayDevice* display = Display()) display->SetEnableIMNotification(IsItemChecked(kIM));
}

void CDeviceNotificationsSettings::OnUseBuddyList() {
  if (IDisplayDevice* display = Display()) display->SetUseBuddyList(IsItemChecked(kUseBuddies));
  // Done without a display too, so that the controls always agree with the check box.
  EnableBuddyControls(IsItemChecked(kUseBuddies));
}

void CDeviceNotificationsSettings::EnableBuddyControls(bool enable) {
  EnableItems({kBuddies, kModify, kRemove, kAdd, kBuddyNote}, enable);
}

void CDeviceNotificationsSettings::OnBuddySelChange() {
  EnableItems({kModify, kRemove}, m_buddies.GetCurSel() >= 0);
}

void CDeviceNotificationsSettings::OnDurationChanged() {
  const int selected = m_duration.GetCurSel();
  if (selected < 0) return;
  const auto milliseconds = static_cast<LONG>(m_duration.GetItemData(selected));
  // Also stops a failed read of the item data, which gives -1.
  if (milliseconds < kShortest || milliseconds > kLongest) return;
  if (IDisplayDevice* display = Display()) display->SetNotificationDuration(milliseconds);
}

void CDeviceNotificationsSettings::OnMessengerChanged() {
  const int selected = m_messenger.GetCurSel();
  if (selected < 0) return;
  CString name;
  m_messenger.GetLBText(selected, name);
  if (IDisplayDevice* display = Display()) display->SetMessenger(CStdStr<wchar_t>(name.GetString()));
}

// Reads the whole box back and does not patch m_names, so names and order match the screen. With a
// null display m_names is still rebuilt.
void CDeviceNotificationsSettings::StoreBuddyList(IDisplayDevice* display) {
  m_names.clear();
  for (int i = 0; i < m_buddies.GetCount(); ++i) {
    CString name;
    m_buddies.GetText(i, name);
    m_names.push_back(CStdStr<wchar_t>(name.GetString()));
  }
  if (display) display->SetBuddyList(m_names);
}

void CDeviceNotificationsSettings::OnAddBuddy() {
  if (!m_buddies.GetSafeHwnd() || !GetCurrentDevice()) return;
  // The dialog runs over live objects: the device and this page may go
  // meanwhile.
  const DeviceHandle handle = GetCurrentDevice()->GetHandle();
  const HWND self = m_hWnd;
  CString name;
  // The window is tested after the dialog has closed, through the local copy of its handle,
  // because reading m_hWnd would touch a page that may be gone.
  if (RunManageBuddy(name, this) != IDOK || !::IsWindow(self)) return;
  IDevice* device = GetCurrentDevice();
  // If another device became current during the dialog, the name is dropped and does not land in
  // the wrong list.
  if (!device || device->GetHandle() != handle) return;
  const CStdStr<wchar_t> trimmed = Trimmed(name);
  if (trimmed.empty()) return;
  // Index -1 appends, and InsertString does not sort. A negative result means that the name was
  // not added.
  const int at = m_buddies.InsertString(-1, trimmed.c_str());
  if (at < 0) return;
  m_buddies.SetCurSel(at);
  OnBuddySelChange();
  StoreBuddyList(device->GetChildDisplayDevice());
}

void CDeviceNotificationsSettings::OnModifyBuddy() {
  if (!m_buddies.GetSafeHwnd() || !GetCurrentDevice()) return;
  const int selected = m_buddies.GetCurSel();
  if (selected < 0) return;
  const DeviceHandle handle = GetCurrentDevice()->GetHandle();
  const HWND self = m_hWnd;
  CString name;
  m_buddies.GetText(selected, name);
  if (RunManageBuddy(name, this) != IDOK || !::IsWindow(self)) return;
  IDevice* device = GetCurrentDevice();
  // The box may have been refilled with fewer names during the dialog, so the remembered index is
  // checked again.
  if (!device || device->GetHandle() != handle || selected >= m_buddies.GetCount()) return;
  const CStdStr<wchar_t> trimmed = Trimmed(name);
  if (trimmed.empty()) return;
  m_buddies.DeleteString(selected);
  // Goes back to the place just vacated. Of three names with index 2 selected, two remain after
  // the deletion, and inserting at 2 appends, which is allowed.
  const int at = m_buddies.InsertString(selected, trimmed.c_str());
  m_buddies.SetFocus();
  m_buddies.SetCurSel(at);
  OnBuddySelChange();
  StoreBuddyList(device->GetChildDisplayDevice());
}

void CDeviceNotificationsSettings::OnRemoveBuddy() {
  if (!m_buddies.GetSafeHwnd() || !GetCurrentDevice()) return;
  const int selected = m_buddies.GetCurSel();
  if (selected < 0 || m_buddies.GetCount() == 0) return;
  m_buddies.DeleteString(selected);
  // The selection moves to the name before, or to the new first one. Once the box is empty nothing
  // is selected, and OnBuddySelChange disables Modify and Remove.
  if (selected > 0)
    m_buddies.SetCurSel(selected - 1);
  else if (m_buddies.GetCount() > 0)
    m_buddies.SetCurSel(0);
  OnBuddySelChange();
  StoreBuddyList(Display());
}

}  // namespace ornui
