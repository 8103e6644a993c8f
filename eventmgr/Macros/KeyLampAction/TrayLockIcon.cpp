/*
 * Keeps one notification-area icon per lock key in step with change codes that reach a handler.
 * Init opens the shared owner window and counts the handler as a holder; the window's creation
 * builds the icons from one table. Go decodes a code, reads the key's balloon counter and hands
 * state, texts and time-out to the owner, which changes the icons and shows the balloon. The owner
 * outlives a single handler and closes when its last holder goes.
 */
#include "TrayLockIcon.h"

#include <cwchar>

#include "AfxFrame.h"
#include "Dib.h"
#include "KeyLampModule.h"
#include "OSInfo.h"

namespace orn {

namespace {

struct LockIcon {
  UINT key;
  const wchar_t* file;
  const wchar_t* tooltip;
  const wchar_t* title;
  const wchar_t* message;
  const wchar_t* counter;
  const wchar_t* counterDefault;
};
// The position is shared by the icon array, the icon ids and the indices in Decode, so a reordered
// row needs all of them changed together.
const LockIcon kIcons[3] = {
    {VK_NUMLOCK, L"TrayLockNum.ico", L"IDS_TRAY_NUM_TIP", L"IDS_TRAYBALLOON_NUM_TITLE", L"IDS_TRAYBALLOON_NUM_MESSAGE",
     L"NumBalloonAppearances", L"IDS_TRAYBALLOON_NUM_SHOW_MAXCOUNT"},
    {VK_CAPITAL, L"TrayLockCaps.ico", L"IDS_TRAY_CAPS_TIP", L"IDS_TRAYBALLOON_CAPS_TITLE",
     L"IDS_TRAYBALLOON_CAPS_MESSAGE", L"CapsBalloonAppearances", L"IDS_TRAYBALLOON_CAPS_SHOW_MAXCOUNT"},
    {VK_SCROLL, L"TrayLockScroll.ico", L"IDS_TRAY_SCROLL_TIP", L"IDS_TRAYBALLOON_SCROLL_TITLE",
     L"IDS_TRAYBALLOON_SCROLL_MESSAGE", L"ScrollBalloonAppearances", L"IDS_TRAYBALLOON_SCROLL_SHOW_MAXCOUNT"},
};

// The icon index and state of a change code, false for none of 1 to 6.
bool Decode(int code, int& index, bool& on) {
  // Odd codes mean on: code 3 gives kIndex[2] = 0, Num Lock on; code 6 gives kIndex[5] = 2, Scroll
  // Lock off.
  static const int kIndex[6] = {1, 1, 0, 0, 2, 2};
  if (code < 1 || code > 6) return false;
  index = kIndex[code - 1];
  on = code % 2 == 1;
  return true;
}

// The low bit is the toggle state; the high bit would tell whether the key is held down.
bool KeyIsOn(int index) { return (GetKeyState(static_cast<int>(kIcons[index].key)) & 1) != 0; }

bool ShowIcons(IEventMgr* host) {
  bool show = true;
  if (host) host->GetOptionBool(L"ShowKeyboardTraySettings", show, false);
  return show;
}

}  // namespace

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CTrayIconOwnerWnd, CHiddenWnd)
ON_WM_CREATE()
ON_REGISTERED_MESSAGE(ShowAllTrayLockIconsMessage(), OnShowAll)
END_MESSAGE_MAP()

CTrayIconOwnerWnd::CTrayIconOwnerWnd() = default;

CTrayIconOwnerWnd::~CTrayIconOwnerWnd() = default;

BOOL CTrayIconOwnerWnd::Start(BOOL show) {
  if (GetSafeHwnd()) return TRUE;
  m_show = show;
  return Create(L"VelmarisTrayLockIconOwnerWnd", nullptr);
}

void CTrayIconOwnerWnd::DropHolder() {
  if (m_holders > 0) --m_holders;
  if (m_holders > 0 || !GetSafeHwnd()) return;
  // The icons go while the window they name as their owner still exists.
  for (CTrayIconLite& icon : m_icons) icon.SetVisible(FALSE);
  Shutdown();
}

int CTrayIconOwnerWnd::OnCreate(LPCREATESTRUCTW) {
  // A result of -1 makes the window's creation fail, so no icon is set up then.
  if (Default() == -1) return -1;
  const CStdStr<wchar_t> folder = TDib::GetImagesDir() ? TDib::GetImagesDir() : L"";
  for (int index = 0; index < 3; ++index) {
    const CStdStr<wchar_t> file = folder + kIcons[index].file;
    const CStdStr<wchar_t> tooltip = KeyLampText(kIcons[index].tooltip);
    m_icons[index].Create(static_cast<UINT>(index), file.c_str(), tooltip.c_str(), m_show && KeyIsOn(index), this,
                          WM_USER);
  }
  return 0;
}

LRESULT CTrayIconOwnerWnd::OnShowAll(WPARAM wParam, LPARAM) {
  ShowAll(static_cast<BOOL>(wParam));
  return 0;
}

void CTrayIconOwnerWnd::ShowAll(BOOL show) {
  for (int index = 0; index < 3; ++index) m_icons[index].SetVisible(show && KeyIsOn(index));
}

void CTrayIconOwnerWnd::SetIconState(int index, bool on, const wchar_t* title, const wchar_t* message, UINT timeout,
                                     bool regroup) {
  if (index < 0 || index > 2) return;
  if ((m_icons[index].IsVisible() != FALSE) != on) {
    BOOL noted[3];
    for (int i = 0; i < 3; ++i) noted[i] = m_icons[i].IsVisible();
    // The wanted state is noted before anything is hidden, because hiding wipes the visibility the
    // last loop restores.
    noted[index] = on;
    // The shell puts a new icon first: all out and back in index order.
    if (regroup && on)
      for (CTrayIconLite& icon : m_icons) icon.SetVisible(FALSE);
    for (int i = 0; i < 3; ++i) m_icons[i].SetVisible(noted[i]);
  }
  if (!on || timeout == 0) return;
  const bool large = ReportedWindowsVersion().dwMajorVersion >= 6;
  m_icons[index].ShowBalloon(message, title, timeout, TRUE, TRUE, NIIF_USER | (large ? NIIF_LARGE_ICON : 0));
}

// ---------------------------------------------------------------------------
CHandlerTrayLockIcon::~CHandlerTrayLockIcon() {
  if (m_holds) TrayIconOwner().DropHolder();
}

int CHandlerTrayLockIcon::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"TrayLockIcon\"  ";
  return 1;
}

bool CHandlerTrayLockIcon::Init() {
  CTrayIconOwnerWnd& owner = TrayIconOwner();
  owner.Start(ShowIcons(m_host));
  // The flag lets a repeated Init count this handler once, matching the single DropHolder in the
  // destructor.
  if (!m_holds && owner.GetSafeHwnd()) {
    m_holds = true;
    owner.AddHolder();
  }
  return true;
}

int CHandlerTrayLockIcon::Go(const wchar_t* argument, ITrigger* trigger) {
  if (!trigger) return 0;
  // Leaving here keeps the counter unspent while the icons are switched off.
  if (IEventMgr* host = trigger->GetHost(); host && !ShowIcons(host)) return 1;
  int index = 0;
  bool on = false;
  if (!Decode(DecimalOf(argument), index, on)) return 1;
  CStdStr<wchar_t> title, message;
  UINT timeout = 0;
  bool save = false;
  if (on) {
    const LockIcon& icon = kIcons[index];
    title = KeyLampText(icon.title);
    message = KeyLampText(icon.message);
    CStdStr<wchar_t> stored;
    // A stored counter wins over the customised default, which serves until the first write.
    const int count = m_host && m_host->GetOptionText(icon.counter, stored, false) ? DecimalOf(stored.c_str())
                                                                                  : KeyLampNumber(icon.counterDefault);
    // -1 means a balloon each time and is never lowered; 0 and other negatives leave the time-out
    // at 0, which means none.
    if (count > 0 || count == -1) timeout = static_cast<UINT>(KeyLampNumber(L"IDS_TRAYBALLOON_VISIBLE_MILLISECONDS"));
    if (count > 0 && m_host) {
      wchar_t lowered[16];
      swprintf(lowered, 16, L"%d", count - 1);
      m_host->SetOptionText(icon.counter, lowered);
      save = true;
    }
  }
  TrayIconOwner().SetIconState(index, on, title.c_str(), message.c_str(), timeout, true);
  // save is set only where m_host was found non-null.
  if (save) m_host->SaveUserSettings();
  return 1;
}

}  // namespace orn
