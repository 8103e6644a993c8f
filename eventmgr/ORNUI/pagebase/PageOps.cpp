// The operations of CPageBase that several pages share: the speed sliders,
// the scroll amounts, the handlers' option panels, the help and the
// program start.
#include <shellapi.h>
#include <wininet.h>

#include <algorithm>

#include "AfxGdi.h"
#include "ChildView.h"
#include "FileName.h"
#include "HandlerSet.h"
#include "Launch.h"
#include "Module.h"
#include "PageBase.h"
#include "Registry.h"

namespace ornui {

using namespace orn;

namespace {

// Bounds, step divisor and default of a speed handler's "ElapseTime" parameter. The parameter is a
// delay, so a smaller value means faster; the slider therefore runs against it, and both
// directions mirror a value with minimum + maximum - value.
struct SpeedScale {
  int minimum, maximum, divisor, reset;
};
// By integer division the scroll step is (200 - 1) / 9 = 22 and the slider runs from 1 / 22 = 0 to
// 200 / 22 = 9. For the cruise scale the step is 150 / 16 = 9 and the slider runs from 5 to 22.
constexpr SpeedScale kScrollScale = {1, 200, 9, 5};
// The cruise handler's own default delay is its reset value.
constexpr SpeedScale kCruiseScale = {50, 200, 16, 75};

const SpeedScale& ScaleOf(bool scroll) { return scroll ? kScrollScale : kCruiseScale; }

// The speed handlers of the device with the trigger state each belongs to.
struct SpeedHandler {
  ITriggerState* state;
  IHandler* handler;
};

// Walks the buttons up to the first null one and looks only at each state's own set, not at its
// per-program overrides. The result is empty without a device or an event manager.
std::vector<SpeedHandler> FindSpeedHandlers(IDevice* device, bool scroll) {
  std::vector<SpeedHandler> found;
  if (!device || !s_pEventMgr) return found;
  for (int i = 0;; ++i) {
    IButton* button = device->GetButton(i);
    if (!button) break;
    ITrigger* trigger = button->GetTrigger();
    ITriggerState* state = trigger ? s_pEventMgr->FindTriggerState(trigger, L"ButtonDownUp") : nullptr;
    IHandlerSet* set = state ? static_cast<IHandlerSet*>(state->GetHandlerSet()) : nullptr;
    if (!set || !IsSpeedHandlerSet(set->GetName(), scroll)) continue;
    for (int j = 0;; ++j) {
      IHandler* handler = set->GetHandler(j);
      if (!handler) break;
      // The set's name alone is not enough: a set may also hold handlers of other kinds, and only
      // those with the matching interface take part in the speed setting.
      const bool speed = scroll ? dynamic_cast<IHorizontalScrollHandler*>(handler) != nullptr
                                : dynamic_cast<ICruiseControlHandler*>(handler) != nullptr;
      if (speed) found.push_back({state, handler});
    }
  }
  return found;
}

}  // namespace

// Names are compared without regard to case, and a null name belongs to neither family. Both
// directions count, so left and right, or up and down, share one speed.
bool IsSpeedHandlerSet(const wchar_t* name, bool scroll) {
  if (!name) return false;
  if (scroll) return _wcsicmp(name, L"HorzScrollLeftSet") == 0 || _wcsicmp(name, L"HorzScrollRightSet") == 0;
  return _wcsicmp(name, L"CruiseUp") == 0 || _wcsicmp(name, L"CruiseDown") == 0;
}

BOOL CPageBase::InitScrollSpeedSlider(bool reset, int id1, int id2, int id3, CSliderCtrl* slider) {
  return InitSpeedSlider<IHorizontalScrollHandler>(reset, id1, id2, id3, slider, true);
}

BOOL CPageBase::InitCruiseSpeedSlider(bool reset, int id1, int id2, int id3, CSliderCtrl* slider) {
  return InitSpeedSlider<ICruiseControlHandler>(reset, id1, id2, id3, slider, false);
}

// Hides the slider and its labels first and shows them again only once a speed handler is found,
// so a device without one leaves no dead controls on the page. The step, range and position are
// also kept in the page's members, even when the slider has no window.
template <class Handler>
BOOL CPageBase::InitSpeedSlider(bool reset, int id1, int id2, int id3, CSliderCtrl* slider, bool scroll) {
  if (!slider) return FALSE;
  auto show = [&](int command) {
    if (slider->GetSafeHwnd()) slider->ShowWindow(command);
    for (int id : {id1, id2, id3})
      if (HWND control = ::GetDlgItem(m_hWnd, id)) ::ShowWindow(control, command);
  };
  show(SW_HIDE);
  IDevice* device = GetCurrentDevice();
  if (!device) return FALSE;
  const SpeedScale& scale = ScaleOf(scroll);
  for (const SpeedHandler& speed : FindSpeedHandlers(device, scroll)) {
    speed.state->TakeSnapshot(false, false);
    // A reset writes the default into the live handler before the value is read back, so the
    // slider position below already reflects it.
    if (reset) {
      speed.handler->SetParamInt(L"ElapseTime", scale.reset);
      if (scroll) speed.handler->OnParamsLoaded();
    }
    int value = 0;
    speed.handler->GetParamInt(L"ElapseTime", value);
    const int step = (scale.maximum - scale.minimum) / scale.divisor;
    // The position is mirrored and rounded down. A scroll delay of 5 gives (1 + 200 - 5) / 22 = 8,
    // and a cruise delay of 75 gives (50 + 200 - 75) / 9 = 19.
    const int position = (scale.minimum + scale.maximum - value) / step;
    (scroll ? m_scrollStep : m_cruiseStep) = step;
    (scroll ? m_scrollMin : m_cruiseMin) = scale.minimum;
    (scroll ? m_scrollMax : m_cruiseMax) = scale.maximum;
    (scroll ? m_scrollValue : m_cruiseValue) = position;
    if (slider->GetSafeHwnd()) {
      // The range must be set before the position, because the slider control limits a position to
      // the range it has at that moment.
      slider->SetRange(scale.minimum / step, scale.maximum / step, FALSE);
      slider->SetPos(position);
    }
    show(SW_SHOWNORMAL);
    // A plain load needs one handler, since the slider shows a single speed. A reset goes on so
    // that every speed handler gets the default, and it then ends in the FALSE below.
    if (!reset) return TRUE;
  }
  return FALSE;
}

BOOL CPageBase::OnScrollSpeedSlider(CSliderCtrl* slider) { return OnSpeedSlider(slider, true); }
BOOL CPageBase::OnCruiseSpeedSlider(CSliderCtrl* slider) { return OnSpeedSlider(slider, false); }

// Turns the slider position back into a delay and writes it to every speed handler of the device,
// so both directions stay equal.
BOOL CPageBase::OnSpeedSlider(CSliderCtrl* slider, bool scroll) {
  IDevice* device = GetCurrentDevice();
  if (!device || !slider) return FALSE;
  const SpeedScale& scale = ScaleOf(scroll);
  const int step = (scale.maximum - scale.minimum) / scale.divisor;
  // The clamp is needed because the rounded range can overshoot: scroll position 0 gives 201 - 0 =
  // 201, which becomes 200, and cruise position 5 gives 250 - 45 = 205, also cut to 200. Scroll
  // position 9 gives 201 - 198 = 3.
  const int value = std::clamp(scale.minimum + scale.maximum - slider->GetPos() * step, scale.minimum, scale.maximum);
  for (const SpeedHandler& speed : FindSpeedHandlers(device, scroll)) {
    speed.handler->SetParamInt(L"ElapseTime", value);
    if (scroll) speed.handler->OnParamsLoaded();
  }
  return TRUE;
}

// The item data carries the signed line count; later lookups and writes go by it and not by the
// visible number. AddString returns the entry's real index, so the data lands on the right entry
// even in a sorted combo.
void CPageBase::AddScrollLinesItem(CComboBox* combo, int lines, const wchar_t* key) {
  wchar_t text[16];
  swprintf(text, 16, L"%d", lines);
  const int index = combo->AddString(CString(text) + L"  " + LoadText(key));
  if (index >= 0) combo->SetItemData(index, static_cast<DWORD_PTR>(static_cast<INT_PTR>(lines)));
}

void CPageBase::FillScrollLinesCombo(CComboBox* combo) {
  if (!combo || !combo->GetSafeHwnd()) return;
  combo->ResetContent();
  AddScrollLinesItem(combo, 1, L"IDS_SCROLLLINE");
  AddScrollLinesItem(combo, 3, L"IDS_SCROLLLINES");
  AddScrollLinesItem(combo, 6, L"IDS_SCROLLLINES");
  // These two entries have no number in their text: -1 marks one screen per notch and 0 marks no
  // scrolling.
  const struct {
    const wchar_t* key;
    int data;
  } fixed[] = {{L"IDS_SCROLLLINE_SCREEN", -1}, {L"IDS_SCROLLLINE_NONE", 0}};
  for (const auto& entry : fixed) {
    const int index = combo->AddString(LoadText(entry.key));
    if (index >= 0) combo->SetItemData(index, static_cast<DWORD_PTR>(static_cast<INT_PTR>(entry.data)));
  }
  // Three lines is the fallback when the system value cannot be read. The system's page-scroll
  // value has all bits set, so the cast to int makes it -1 and it matches the one-screen entry.
  UINT system = 3;
  if (!::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &system, 0)) system = 3;
  int lines = static_cast<int>(system);
  // An amount outside the fixed entries gets an entry of its own, so a system value of 5 is shown
  // as 5. Anything else, such as 250, is shown as one screen; filling the combo does not change
  // the system value.
  if (lines != 1 && lines != 3 && lines != 6 && lines != -1 && lines != 0) {
    if (lines > 0 && lines <= 100) AddScrollLinesItem(combo, lines, L"IDS_SCROLLLINES");
    else lines = -1;
  }
  int select = 0;
  for (int i = 0; i < combo->GetCount(); ++i)
    if (static_cast<int>(static_cast<INT_PTR>(combo->GetItemData(i))) == lines) select = i;
  combo->SetCurSel(select);
}

// False means only that a recorded write came before the window's record was ready, in which case
// nothing is written. An unchanged value counts as success but does not set the changed mark, so
// Cancel is not made to restore something the page never altered.
bool CPageBase::WriteSystemValue(UINT action, UINT value, bool recorded) {
  if (recorded && (!s_pChildView || !s_pChildView->IsSystemRecordReady())) return false;
  // A value the system holds already is neither written nor broadcast:
  // pages reload theirs whenever their device changes.
  const UINT query = action == SPI_SETWHEELSCROLLLINES ? SPI_GETWHEELSCROLLLINES
                     : action == SPI_SETMOUSETRAILS    ? SPI_GETMOUSETRAILS
                     : action == SPI_SETSNAPTODEFBUTTON ? SPI_GETSNAPTODEFBUTTON
                                                        : 0;
  UINT current = 0;
  if (query && ::SystemParametersInfoW(query, 0, &current, 0) && current == value) return true;
  ::SystemParametersInfoW(action, value, nullptr, SPIF_UPDATEINIFILE);
  BroadcastSettingChange(action);
  if (recorded) s_pChildView->m_systemSettingsChanged = true;
  return true;
}

void CPageBase::BroadcastSettingChange(UINT setting) {
  // Sent with a short time-out per window, not as a notification: Wine
  // delivers no notification of this message (its lParam may carry a
  // string), and a hung window is passed over at once.
  DWORD_PTR ignored = 0;
  ::SendMessageTimeoutW(HWND_BROADCAST, WM_WININICHANGE, setting, 0, SMTO_ABORTIFHUNG, 200, &ignored);
}

void CPageBase::ApplyScrollLines(CComboBox* combo, bool recorded) {
  IDevice* device = GetCurrentDevice();
  IEventMgr* host = device ? device->GetEventMgr() : nullptr;
  // The wheel's owner is asked only when there is a device with an event manager; without one the
  // amount is still written.
  if (host && !host->ReadScrollingController(false)) return;
  if (!combo || !combo->GetSafeHwnd()) return;
  const int selected = combo->GetCurSel();
  if (selected == CB_ERR) return;
  CString text;
  combo->GetLBText(selected, text);
  // The one-screen entry is recognised by its text and written as WHEEL_PAGESCROLL.
  if (text.CompareNoCase(LoadText(L"IDS_SCROLLLINE_SCREEN")) == 0) {
    WriteSystemValue(SPI_SETWHEELSCROLLLINES, WHEEL_PAGESCROLL, recorded);
    return;
  }
  const int lines = static_cast<int>(static_cast<INT_PTR>(combo->GetItemData(selected)));
  // -1 is also what GetItemData returns on failure, so it must not reach the system as a line
  // count.
  if (lines != -1) WriteSystemValue(SPI_SETWHEELSCROLLLINES, static_cast<UINT>(lines), recorded);
}

void CPageBase::InitScrollLinesCombo(CComboBox* combo, UINT labelId) {
  IDevice* device = GetCurrentDevice();
  IEventMgr* host = device ? device->GetEventMgr() : nullptr;
  if (!host || !combo || !combo->GetSafeHwnd()) return;
  // Filled before the ownership test, so a disabled combo still shows the amount the system holds.
  FillScrollLinesCombo(combo);
  if (host->ReadScrollingController(false)) return;
  combo->EnableWindow(FALSE);
  EnableItems({labelId}, false);
}

// Compares the signed item data, so -1 finds the one-screen entry. Selecting by code sends no
// change notification, so this alone writes nothing to the system.
bool CPageBase::SelectScrollLines(CComboBox* combo, int lines) {
  if (!combo || !combo->GetSafeHwnd()) return false;
  for (int i = 0; i < combo->GetCount(); ++i) {
    if (static_cast<int>(static_cast<INT_PTR>(combo->GetItemData(i))) != lines) continue;
    combo->SetCurSel(i);
    return true;
  }
  return false;
}

// Stacks the panels of the set's handlers downwards from x, y: each creation returns the height it
// used, which moves y for the next one. Nothing happens without a button or a set.
void CPageBase::ShowHandlerControls(IButton* button, IHandlerSet* set, int anchorId, int x, int y, CWnd* caption) {
  if (!button || !set) return;
  // Each panel is placed behind the previous one in the window order, starting at the anchor, so
  // the Tab key goes from the anchor through the panels from top to bottom.
  HWND previous = ::GetDlgItem(m_hWnd, anchorId);
  bool captionChosen = false;
  for (int i = 0;; ++i) {
    IHandler* handler = set->GetHandler(i);
    if (!handler) break;
    // A handler has one panel: another page that showed the same set gives
    // it up, or it would stay under that page.
    if (CWnd* shown = handler->GetConfigWindow(); shown && shown->GetSafeHwnd() && ::GetParent(shown->GetSafeHwnd()) != m_hWnd)
      handler->DestroyConfigWindow();
    y += handler->CreateConfigWindowEx(this, x, y, GetCurrentDevice());
    CWnd* panel = handler->GetConfigWindow();
    if (!panel || !panel->GetSafeHwnd()) continue;
    KeepInside(panel->GetSafeHwnd());
    // The first panel with a window text names the caption. Panels without text hide it until
    // then, and later panels leave it alone.
    if (!captionChosen && caption && caption->GetSafeHwnd()) {
      CString text;
      panel->GetWindowText(text);
      if (text.IsEmpty()) {
        caption->ShowWindow(SW_HIDE);
      } else {
        caption->SetWindowText(text);
        caption->ShowWindow(SW_SHOW);
        captionChosen = true;
      }
    }
    ::SetWindowPos(panel->GetSafeHwnd(), previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    previous = panel->GetSafeHwnd();
  }
}

void CPageBase::DrawListFrame(CDC* dc, const CRect& frame, CWnd* list) {
  const bool active = frame.Width() > 0 && list && list->GetSafeHwnd() && list->IsWindowVisible();
  const HDC hdc = dc->GetSafeHdc();
  // The old pen and brush are put back after drawing, since the pens belong to the page and must
  // not stay selected in the device context. The null brush keeps the inside of the frame
  // unpainted.
  const HGDIOBJ oldPen = ::SelectObject(hdc, (active ? m_framePen : m_whitePen).GetSafeHandle());
  const HGDIOBJ oldBrush = ::SelectObject(hdc, ::GetStockObject(NULL_BRUSH));
  ::RoundRect(hdc, frame.left, frame.top, frame.right, frame.bottom, 8, 8);
  ::SelectObject(hdc, oldBrush);
  ::SelectObject(hdc, oldPen);
}

void CPageBase::KeepInside(HWND child) {
  CRect client, place;
  ::GetClientRect(m_hWnd, &client);
  ::GetWindowRect(child, &place);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
  // Four dialog units, turned into pixels for the page's font. With a client width of 400 and a
  // margin of 8, a child from 300 to 420 overflows by 420 - 392 = 28 and moves to 272.
  CRect margin(0, 0, 4, 4);
  ::MapDialogRect(m_hWnd, &margin);
  const int overflow = place.right - (client.right - margin.right);
  if (overflow <= 0 || place.left <= 0) return;
  // A child wider than the page stops at the left edge, so its start stays visible and its right
  // end is cut off.
  const int left = std::max<int>(0, place.left - overflow);
  ::SetWindowPos(child, nullptr, left, place.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CPoint CPageBase::ControlTopLeft(int id, CPoint fallback) {
  HWND control = ::GetDlgItem(m_hWnd, id);
  if (!control) return fallback;
  CRect place;
  ::GetWindowRect(control, &place);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
  return CPoint(place.left, place.top);
}

CHandlerSet* CPageBase::RestoreStateDefaults(ITriggerState* state) {
  if (!state) return nullptr;
  CString name = state->GetHandlerSetName();
  if (!name.IsEmpty()) {
    name.Replace(L"*", L"");
    state->LoadHandlerSet(name, state->GetElement());
  }
  CHandlerSet* overrides = state->ResetAppOverrides();
  // The state's set is asked for only now, after the load, because a pointer taken earlier could
  // name the set that the load replaced.
  return overrides ? overrides : state->GetHandlerSet();
}

CHandlerSet* CPageBase::ProgramSet(ITriggerState* state, const CString& program) {
  if (!state) return nullptr;
  CHandlerSet* set = state->GetHandlerSet();
  // Both all-programs labels stand for "no program". They are loaded texts, so the caller must
  // pass the combo's text unchanged.
  if (!program.IsEmpty() && program != LoadText(L"IDS_ALL_PROGRAMS") && program != LoadText(L"IDS_ALL_OTHER_PROGRAMS")) {
    set = state->FindAppOverride(program);
    if (!set) set = state->AddAppOverride(program, state->GetHandlerSetName(), nullptr, false);
  }
  state->TakeSnapshot(false, false);
  return set;
}

void CPageBase::HideHandlerOptions(CHandlerSet* set, CWnd* caption) {
  if (!set) return;
  // Only the panels go; the handlers stay in the set, and ShowHandlerControls can create their
  // panels again.
  for (int i = 0; IHandler* handler = set->GetHandler(i); ++i) handler->DestroyConfigWindow();
  if (caption && caption->GetSafeHwnd()) caption->ShowWindow(SW_HIDE);
}

// The serial is read from the set itself, so the set must be alive when it is assigned. Null is
// stored with serial 0.
CShownSet& CShownSet::operator=(CHandlerSet* set) {
  m_set = set;
  m_serial = set ? set->GetSerial() : 0;
  return *this;
}

// Compares serials and never reads through the kept pointer, which may already be freed; the
// argument must be a live set. If a set with serial 7 is freed and one with serial 9 takes its
// address, the answer is false. Null matches only an empty record.
bool CShownSet::Is(CHandlerSet* set) const { return set ? set->GetSerial() == m_serial : !m_set; }

CHandlerSet* CPageBase::LiveSet(DeviceHandle device, ITriggerState* state, const CShownSet& shown) {
  // The device is looked up before the state is used, because the state goes with its device and
  // its pointer may be stale by then. The test of the shown set reads only the pointer's value.
  if (!shown || !state || !s_pEventMgr || !s_pEventMgr->FindDeviceByHandle(device)) return nullptr;
  // The pointer returned comes from the state and not from the record, so the caller gets a set
  // the state holds now.
  if (CHandlerSet* set = state->GetHandlerSet(); shown.Is(set)) return set;
  for (int i = 0; i < state->GetAppOverrideCount(); ++i)
    if (CHandlerSet* set = state->GetAppOverrideSet(i); set && shown.Is(set)) return set;
  return nullptr;
}

namespace {

// The maker's web host whose reach decides between online and offline help.
CStdStr<wchar_t> WebHost() {
  CRegistry key;
  CStdStr<wchar_t> host;
  if (key.OpenKey(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\Velmaris", true) == ERROR_SUCCESS)
    key.ReadStringValue(L"WebHost", host);
  return host.empty() ? CStdStr<wchar_t>(L"www.tarvello.example.com") : host;
}

// The local connection state is asked first, as it answers quickly. The second check really tries
// to reach the host and holds up the calling thread until it succeeds or fails.
bool HelpIsOnline() {
  DWORD flags = 0;
  if (!::InternetGetConnectedState(&flags, 0)) return false;
  const CStdStr<wchar_t> address = L"http://" + WebHost();
  return ::InternetCheckConnectionW(address.c_str(), FLAG_ICC_FORCE_CONNECTION, 0) != FALSE;
}

}  // namespace

// Offline, the local help page is returned even when no device is selected. Online, the address
// needs a device to name, and without one the result is empty.
CString CPageBase::OnlineHelpAddress() {
  if (!HelpIsOnline()) {
    const CFileName file(CFileName::ExeInstance, L"help\\offlinehelpsupport", L"htm");
    return CString(file.c_str());
  }
  CString base = LoadText(L"IDS_ONLINE_HELP_URL");
  CRegistry key;
  if (key.OpenKey(HKEY_LOCAL_MACHINE, L"Software\\Tarvello\\ZarAru6", true) == ERROR_SUCCESS) {
    CStdStr<wchar_t> url;
    key.ReadStringValue(L"onlineHelpUrl", url);
    base = url.c_str();
  }
  const CString name = LoadText(L"IDS_ONLINE_HELP_PARAM1");
  IDevice* device = GetCurrentDevice();
  if (!device) return CString();
  CString address;
  // The device is named by its hardware id when the feature check passes for its model, else by
  // its model id as at least seven lower-case hex digits: 300 becomes 000012c.
  if (s_pEventMgr && s_pEventMgr->CheckFeature(device->GetModelId()))
    address.Format(L"%s?%s=%s", base.GetString(), name.GetString(), device->GetUniqueHardwareId().c_str());
  else
    address.Format(L"%s?%s=%07x", base.GetString(), name.GetString(), static_cast<unsigned>(device->GetModelId()));
  return address;
}

void CPageBase::OpenOnlineHelp() {
  const CString address = OnlineHelpAddress();
  if (!s_pEventMgr) return;
  IMacro* macro = s_pEventMgr->CreateMacro(L"BrowserCommands");
  // The cast reaches a second interface of the same object, so only the macro pointer is released,
  // on the failure path as well.
  auto* handler = dynamic_cast<IHandler*>(macro);
  if (!handler) {
    if (macro) macro->Release();
    return;
  }
  handler->SetParamText(L"ActionName", L"GOTOWEBADDRESS");
  handler->SetParamText(L"URL", address);
  handler->Go(nullptr, nullptr);
  // The address is opened by the time Go returns; the object is ours.
  macro->Release();
}

void CPageBase::OpenHelpTopic(const wchar_t* topic) {
  const CFileName program(CFileName::ExeInstance, L"TarvHelp", L"exe");
  const CStdStr<wchar_t> folder = program.GetPath();
  // Both arguments are quoted because the folder may contain spaces. The folder must end in a
  // backslash, since "Help" is appended directly, and the topic comes without its extension.
  const CStdStr<wchar_t> parameters = L"\"" + folder + L"Help\\" + topic + L".htm\" \"Tarvello Help\"";
  ::ShellExecuteW(m_hWnd, L"open", program.c_str(), parameters.c_str(), nullptr, SW_SHOWMAXIMIZED);
}

// Fits the label to its text and puts the help button two blanks' width behind it, level with the
// label's top. This keeps the button next to the text whatever the length of the translation.
void CPageBase::PlaceHelpButton(int labelId, int helpButtonId, bool widenLabel) {
  HWND label = ::GetDlgItem(m_hWnd, labelId);
  if (!label) return;
  RECT rect;
  ::GetWindowRect(label, &rect);
  ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2);
  wchar_t text[512] = {};
  ::GetWindowTextW(label, text, 512);
  HDC dc = ::GetDC(label);
  // A window's device context starts with the system font, so the label's own font must be
  // selected or the measured widths would not match what is shown.
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(label, WM_GETFONT, 0, 0)));
  SIZE extent{}, blanks{};
  ::GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &extent);
  ::GetTextExtentPoint32W(dc, L"  ", 2, &blanks);
  if (rect.right - rect.left < extent.cx && widenLabel) rect.right = rect.left + extent.cx;
  // DT_CALCRECT draws nothing; it wraps the text to the label's present width and returns the
  // width actually used, so a label of several lines is measured by its widest line.
  RECT inside = {0, 0, rect.right - rect.left, rect.bottom - rect.top};
  ::DrawTextW(dc, text, -1, &inside, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_CALCRECT);
  ::SelectObject(dc, old);
  ::ReleaseDC(label, dc);
  // A check box's or radio button's text starts after its mark.
  int textEnd = rect.left + inside.right;
  if (textEnd < rect.right) {
    const DWORD style = static_cast<DWORD>(::GetWindowLongW(label, GWL_STYLE));
    // The low style bits tell an automatic check box (3) and an automatic radio button (9). With a
    // label from 10 to 200, a text width of 90 and a mark of 15 pixels, the right edge becomes 100
    // + 22 = 122.
    const bool check = (style & 3) == 3 || (style & 9) == 9;
    rect.right = textEnd + (check ? ::GetSystemMetrics(SM_CXMENUCHECK) * 3 / 2 : 0);
    textEnd = rect.right;
  }
  ::SetWindowPos(label, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (HWND help = ::GetDlgItem(m_hWnd, helpButtonId))
    ::SetWindowPos(help, nullptr, textEnd + blanks.cx, rect.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Empty parameters are passed on as null, so callers may hand over either. The page's window goes
// along with the call.
BOOL CPageBase::ShellOpen(const wchar_t* file, const wchar_t* parameters, HANDLE* process) {
  return ShellOpenWithFocus(file, parameters && *parameters ? parameters : nullptr, m_hWnd, true, process);
}

}  // namespace ornui
