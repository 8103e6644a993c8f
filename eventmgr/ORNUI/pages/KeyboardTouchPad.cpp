/*
 * Looks up the parent of the current keyboard and words the page after the kind of pad that parent
 * is. SetDevice and OnInitDialog both go through UpdateTouchPadTexts, which also renames the page
 * tab. The parent is looked up anew for a text update or a click rather than kept, so no pointer
 * to it outlives the call.
 */
#include "KeyboardTouchPad.h"

#include "ChildView.h"
#include "Module.h"
#include "TabCtrls.h"

namespace ornui {

using namespace orn;

namespace {

constexpr UINT kTitle = 8162, kText = 8137, kConfigure = 8165, kRestore = 8138, kHelp = 8226;
constexpr int kPageKey = 28, kTouchPadScrollPage = 26, kPointerPage = 13;

}  // namespace

IMPLEMENT_DYNAMIC(CKeyboardTouchPadSettings, CPageBase)

BEGIN_MESSAGE_MAP(CKeyboardTouchPadSettings, CPageBase)
  ON_BN_CLICKED(kConfigure, OnConfigure)
  ON_BN_CLICKED(kRestore, OnRestoreDefaults)
  ON_BN_CLICKED(kHelp, OnHelp)
END_MESSAGE_MAP()

CKeyboardTouchPadSettings::CKeyboardTouchPadSettings(CDeviceVerticalTab* owner, CWnd* parent)
    : CPageBase(kTemplate, owner, parent, nullptr, nullptr) {
  m_firstTabStop = kConfigure;
  m_lastTabStop = kRestore;
}

CKeyboardTouchPadSettings::~CKeyboardTouchPadSettings() = default;

void CKeyboardTouchPadSettings::DoDataExchange(CDataExchange* dx) {
  CPageBase::DoDataExchange(dx);
  if (!m_help.GetSafeHwnd() && GetDlgItem(kHelp)) m_help.SubclassDlgItem(kHelp, this);
}

IPointingDevice* CKeyboardTouchPadSettings::PadOf(IDevice* keyboard) {
  if (!keyboard || !s_pEventMgr) return nullptr;
  // The cast turns both an unknown parent and one that is no pointing device into null, so callers
  // need one test.
  return dynamic_cast<IPointingDevice*>(s_pEventMgr->FindDeviceByHandle(keyboard->GetParentHandle()));
}

bool CKeyboardTouchPadSettings::IsDeviceSupported(IDevice* device) {
  if (!device || !s_pEventMgr) return false;
  IDevice* parent = s_pEventMgr->FindDeviceByHandle(device->GetParentHandle());
  // Goes by the parent's device class, whereas PadOf goes by its interface; the callers of PadOf
  // therefore test its result even on a supported keyboard.
  return parent && parent->GetDeviceClass() == kPointingDevice;
}

BOOL CKeyboardTouchPadSettings::OnInitDialog() {
  CPageBase::OnInitDialog();
  m_highlightId = kTitle;
  UpdateTouchPadTexts();
  PlaceHelpButton(kTitle, kHelp, false);
  return TRUE;
}

void CKeyboardTouchPadSettings::SetDevice(IDevice* device) {
  CPageBase::SetDevice(device);
  if (!GetCurrentDevice()) return;
  UpdateTouchPadTexts();
  StoreTabDevice(GetCurrentDevice());
}

void CKeyboardTouchPadSettings::UpdateTouchPadTexts() {
  IPointingDevice* pad = PadOf(GetCurrentDevice());
  // Without a pad the texts already on the page and its tab stay.
  if (!pad) return;
  const bool disc = pad->IsTouchPadMouse() != 0;
  const CString title = LoadText(disc ? L"IDS_PADLET_SETTINGS" : L"IDS_CLICKPAD_SETTINGS");
  SetDlgItemTextW(kTitle, title);
  SetDlgItemTextW(kText, LoadText(disc ? L"IDS_PADLET_SETTINGS_DESC" : L"IDS_CLICKPAD_SETTINGS_DESC"));
  SetDlgItemTextW(kConfigure, LoadText(disc ? L"IDS_PADLET_CONFIGURE" : L"IDS_CLICKPAD_CONFIGURE"));
  // The title of another kind can be longer than the one the label was
  // fitted to: the label grows to it and the help button follows.
  PlaceHelpButton(kTitle, kHelp, true);
  SetPageTabTitle(title);
}

void CKeyboardTouchPadSettings::SetPageTabTitle(const CString& title) {
  CDeviceVerticalTab* owner = GetOwnerPageTab();
  if (!owner || !owner->m_owner) return;
  // The title goes to two places: the stored tooltip of the tabs with page key 28, and below it
  // the tip the child view shows for this page's own key.
  for (int i = 0; i < owner->m_owner->GetCount(); ++i)
    if (CDeviceVerticalTab* tab = owner->m_owner->GetTab(i); tab && tab->m_key == kPageKey) tab->m_tooltip = title;
  if (s_pChildView) s_pChildView->SetPageTabTip(owner->m_key, title);
}

void CKeyboardTouchPadSettings::OnConfigure() {
  IPointingDevice* pad = PadOf(GetCurrentDevice());
  if (!pad || !s_pChildView) return;
  // A touch disc opens page 26, another pad page 13. The pad, not the keyboard, is passed as the
  // device to show.
  s_pChildView->ShowPageForDevice(pad->IsTouchPadMouse() ? kTouchPadScrollPage : kPointerPage, pad, nullptr, 0);
}

}  // namespace ornui
