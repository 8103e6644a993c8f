/*
 * Gives the positions of a five-way switch their actions: positions 9 and 11 are a pair of
 * opposites, and 12 and 13 both mean the third action. Four handlers share this scheme for
 * scrolling, paging, searching and volume. Go stores a nonzero State::active and passes the work
 * to a driven handler, made on first use and kept in State::driven; Stop sets the value back to 0.
 * While it is nonzero a further Go is ignored, apart from the paging handler's own repeats. Each
 * Go therefore needs its Stop before another position can act.
 */
#include "FiveSwitch.h"

#include <new>

#include "BrowserCommands.h"
#include "HelpLaunch.h"
#include "VolumeMonitor.h"

namespace orn {

// For the name Abc the text is Class="Abc" followed by two blanks.
int SwitchClassString(CStdStr<wchar_t>& out, const wchar_t* name) {
  out = L"Class=\"" + CStdStr<wchar_t>(name) + L"\"  ";
  return 1;
}

// Position 9 gives 1, 11 gives 2, and 12 or 13 gives 3. Zero means a position without an action,
// and also stands for idle in State::active, so no real position may map to it.
int FiveSwitchActiveValue(int position) {
  switch (position) {
    case 9:
      return 1;
    case 11:
      return 2;
    case 12:
    case 13:
      return 3;
    default:
      return 0;
  }
}

namespace {

bool IsThirdPosition(int position) { return position == 12 || position == 13; }

}  // namespace

// ---------------------------------------------------------------------------
IMacro* cHandlerFiveSwitchAutoscroll::Create() { return AsMacro(new (std::nothrow) cHandlerFiveSwitchAutoscroll); }

int cHandlerFiveSwitchAutoscroll::Go(const wchar_t* argument, ITrigger* trigger) {
  if (State::active != 0 || !argument) return 1;
  const int position = SwitchPosition(argument);
  if (position == 9 || position == 11) {
    // Set before the driven handler is made, so the value stays nonzero until Stop even when Go
    // returns 0 below.
    State::active = FiveSwitchActiveValue(position);
    IHandler* cruise = EnsureDriven<IHandler>(State::driven[0], m_host, L"cruise");
    if (!cruise) return 0;
    // One cruise handler serves both directions, so the direction has to be set on each press
    // before it is started.
    cruise->SetParamBool(L"Up", position == 9);
    DriveGo(cruise, trigger);
  } else if (IsThirdPosition(position)) {
    State::active = 3;
    IHandler* scroll = EnsureDriven<IHandler>(State::driven[1], m_host, L"AutoScroll");
    if (!scroll) return 0;
    DriveGo(scroll, trigger);
  }
  return 1;
}

int cHandlerFiveSwitchAutoscroll::Stop(const wchar_t* argument, ITrigger* trigger, int) {
  if (State::active == 0) return 1;
  // The handler to stop is picked from the argument and not from State::active, so Stop has to be
  // given the same position as the Go it ends.
  const int position = SwitchPosition(argument);
  if (position == 9 || position == 11)
    DriveStop(State::driven[0], trigger);
  else if (IsThirdPosition(position))
    DriveStop(State::driven[1], trigger);
  State::active = 0;
  return 1;
}

// ---------------------------------------------------------------------------
IMacro* cHandlerFiveSwitchUniversalScroll::Create() {
  return AsMacro(new (std::nothrow) cHandlerFiveSwitchUniversalScroll);
}

// Position 9 sends Page Up and 11 Page Down, once per call. The first call also starts the
// repeater, whose later calls come back here with m_repeating set, send the key again and skip the
// start.
int cHandlerFiveSwitchUniversalScroll::Go(const wchar_t* argument, ITrigger* trigger) {
  const int position = SwitchPosition(argument);
  // Rule B: the repeater's own calls come through while it repeats.
  if (State::active != 0 && !(m_repeating && !IsThirdPosition(position))) return 1;
  if (position == 9 || position == 11) {
    State::active = FiveSwitchActiveValue(position);
    const BYTE key = position == 9 ? VK_PRIOR : VK_NEXT;
    keybd_event(key, 0, 0, 0);
    Sleep(5);
    keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
    if (!m_repeating) {
      // Set before the repeater starts, so that a call it makes to Go passes the busy test and
      // does not start it a second time.
      m_repeating = true;
      SetRepeatDelays(300, 300);
      CHandlerRepeater::Go(argument, trigger);
    }
  } else if (IsThirdPosition(position)) {
    State::active = 3;
    IHandler* scroll = EnsureDriven<IHandler>(State::driven[0], m_host, L"UniversalScroll");
    if (!scroll) return 0;
    DriveGo(scroll, trigger);
  }
  return 1;
}

int cHandlerFiveSwitchUniversalScroll::Stop(const wchar_t* argument, ITrigger* trigger, int) {
  const int position = SwitchPosition(argument);
  if (position == 9 || position == 11) {
    if (m_repeating) {
      StopTimer();
      // If this stayed true, the next press would send a single key and never start the repeater.
      m_repeating = false;
    }
  } else if (IsThirdPosition(position)) {
    DriveStop(State::driven[0], trigger);
  }
  State::active = 0;
  return 1;
}

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CHandlerFiveSwitchSearchDlg, CHandlerSearchDlg)
ON_BN_CLICKED(CHandlerFiveSwitchSearchDlg::IDC_TASK_DESCRIPTION, OnTaskDescription)
END_MESSAGE_MAP()

CHandlerFiveSwitchSearchDlg::CHandlerFiveSwitchSearchDlg(cHandlerFiveSwitchSearch* handler)
    : CHandlerSearchDlg(handler, IDD), m_owner(handler) {}

void CHandlerFiveSwitchSearchDlg::OnTaskDescription() { ShowHandlerHelp(m_owner); }

IMacro* cHandlerFiveSwitchSearch::Create() { return AsMacro(new (std::nothrow) cHandlerFiveSwitchSearch); }

cHandlerFiveSwitchSearch::cHandlerFiveSwitchSearch() : m_searchPanel(this) {
  DefineParamText(L"HelpFile", L"");
  DefineParamText(L"HelpTitle", L"");
}

// The panel keeps a pointer to this handler, so its window is destroyed while the handler is still
// whole.
cHandlerFiveSwitchSearch::~cHandlerFiveSwitchSearch() {
  State::ReleaseDriven();
  if (m_searchPanel.GetSafeHwnd()) m_searchPanel.DestroyWindow();
}

int cHandlerFiveSwitchSearch::Go(const wchar_t* argument, ITrigger* trigger) {
  if (State::active != 0) return 1;
  const int position = SwitchPosition(argument);
  if (position == 9 || position == 11) {
    State::active = FiveSwitchActiveValue(position);
    IHandler* browser = EnsureDriven<IHandler>(State::driven[0], m_host, L"BrowserCommands");
    if (!browser) return 0;
    // The action is set anew on each press because both directions share one driven handler: 9
    // goes forward, 11 back.
    browser->SetParamText(L"ActionName", position == 9 ? L"FORWARD" : L"BACK");
    DriveGo(browser, trigger);
  } else if (IsThirdPosition(position)) {
    State::active = 3;
    // The class name is needed: a plain Go would call this override again, which would find
    // State::active at 3 and return without searching.
    CHandlerSearch::Go(argument, trigger);
  }
  return 1;
}

int cHandlerFiveSwitchSearch::Stop(const wchar_t* argument, ITrigger* trigger, int code) {
  // A short press the long-press part reports reaches Go while the
  // position still runs, and is ignored there.
  if (IsThirdPosition(SwitchPosition(argument))) CHandlerLongPress::Stop(argument, trigger, code);
  // Cleared last, after the long-press part has finished. For positions 9 and 11 this is all that
  // happens, as the browser command gets no stop call.
  State::active = 0;
  return 1;
}

// Shows this class's own panel in place of the one of CHandlerSearch; it adds the task description
// button.
int cHandlerFiveSwitchSearch::CreateConfigWindow(CWnd* parent, int x, int y) {
  return ShowEmbeddedPanel(m_searchPanel, CHandlerFiveSwitchSearchDlg::IDD, parent, x, y);
}

int cHandlerFiveSwitchSearch::DestroyConfigWindow() {
  // Without a window there is nothing to destroy, so calling this before creation or twice in a
  // row does no harm.
  if (m_searchPanel.GetSafeHwnd()) m_searchPanel.DestroyWindow();
  return 1;
}

// ---------------------------------------------------------------------------
IHandler* EnsureSwitchVolumeHandler(IHandler*& slot, IEventMgr* host) {
  // A filled slot is returned as it is, so the host and the repeat delays below are set only once,
  // when the handler is made.
  if (slot) return slot;
  IHandler* made = MakeDrivenHandler<CHandlerVolumeMonitor>(host, L"VolumeMonitor");
  if (!made) return nullptr;
  dynamic_cast<CHandlerVolumeMonitor*>(made)->SetHost(host);
  made->SetParamInt(L"RepeatDelay", 50);
  made->SetParamInt(L"RepeatFirstDelay", 500);
  // The slot is filled only after the setup, so a failed creation leaves it empty and the next
  // call tries again.
  slot = made;
  return slot;
}

IMacro* cHandlerFiveSwitchVolume::Create() { return AsMacro(new (std::nothrow) cHandlerFiveSwitchVolume); }

int cHandlerFiveSwitchVolume::Go(const wchar_t* argument, ITrigger* trigger) {
  // Made before the busy test, so that a failure leaves nothing running.
  IHandler* volume = EnsureSwitchVolumeHandler(State::driven[0], m_host);
  if (!volume) return 0;
  if (State::active != 0) return 1;
  const int position = SwitchPosition(argument);
  if (position == 9 || position == 11) {
    State::active = FiveSwitchActiveValue(position);
    const bool up = position == 9;
    // One volume handler serves all three actions and keeps the values of the last press, so
    // action, text and image are all written again before each start. After a mute, position 9
    // must replace VOLUMEMUTE with VOLUMEUP.
    volume->SetParamText(L"Action", up ? L"VOLUMEUP" : L"VOLUMEDOWN");
    volume->SetParamText(L"ActionString", up ? L"IDS_VOLUMEUP_OSD" : L"IDS_VOLUMEDOWN_OSD");
    volume->SetParamText(L"ActionImageFile", up ? L"volume_up.png" : L"volume_down.png");
    DriveGo(volume, trigger);
  } else if (IsThirdPosition(position)) {
    State::active = 3;
    volume->SetParamText(L"Action", L"VOLUMEMUTE");
    volume->SetParamText(L"ActionString", L"IDS_MUTE_OSD");
    volume->SetParamText(L"ActionImageFile", L"mute.png");
    // The unmute image and text are needed only by the mute action, so the other branch leaves
    // them alone.
    volume->SetParamText(L"ImageFileUnmute", L"unmute.png");
    volume->SetParamText(L"ActionStringUnmute", L"IDS_UNMUTE_OSD");
    DriveGo(volume, trigger);
  }
  return 1;
}

int cHandlerFiveSwitchVolume::Stop(const wchar_t* argument, ITrigger* trigger, int) {
  if (State::active == 0) return 1;
  // The three actions share slot 0, so it is enough to know that the position has an action at
  // all. The slot is filled here, since Go sets State::active only after the volume handler
  // exists.
  if (FiveSwitchActiveValue(SwitchPosition(argument)) != 0) DriveStop(State::driven[0], trigger);
  State::active = 0;
  return 1;
}

}  // namespace orn
