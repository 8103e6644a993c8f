#include "TriggerButtonPress.h"

#include <cwchar>
#include <new>

#include "FileName.h"
#include "HandlerSet.h"
#include "TarvLog.h"

namespace orn {

namespace {

const wchar_t kLongPressEvent[] = L"ButtonLongPress";
constexpr int kBothStates = 3;  // press (1) and release (2)
constexpr ULONG kPosted = 0x10000;
constexpr ULONG kSent = 0x40000;
constexpr int kLeftButton = 1;
constexpr int kMiddleButton = 3;

// What a notification type registers for: the message, the device's
// notification kind and how the message is delivered.
struct TypeRow {
  UINT message;
  int kind;
  ULONG delivery;
};

TypeRow RowOfType(int type) {
  switch (type) {
    case 1: return {kNumberMessage, 1, kPosted};
    case 2: return {kPulseMessage, 3, kPosted};
    case 3: return {kTextMessage, 4, kSent};
    case 4: return {kValueMessage, 5, kPosted};
    case 5: return {kPulseMessage2, 7, kPosted};
    case 6: return {kSlashValueMessage, 10, kPosted};
    case 7: return {kCodeMessage, 11, kPosted};
    case 8: return {kCode7Message, 12, kPosted};
    default: return {kButtonMessage, 0, kPosted};
  }
}

// Pointing-device models whose buttons the device layer registers its own way.
bool IsSpecialModel(LONG model) {
  switch (model) {
    case 0x1000045:
    case 0x1000053:
    case 0x1000054:
    case 0x1000077:
    case 0x1000083:
      return true;
    default:
      return false;
  }
}

bool MediaCenterInstalled() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ExpandEnvironmentStringsW(L"%WINDIR%\\ehome\\ehshell.exe", path, MAX_PATH);
  return length > 0 && length <= MAX_PATH && CFileName::FileExists(path);
}

bool KeyHeld(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

// The pieces between commas, untrimmed; a text without one is one piece.
std::vector<CStdStr<wchar_t>> CutAtCommas(const std::wstring& text) {
  std::vector<CStdStr<wchar_t>> pieces;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(L',', start);
    pieces.emplace_back(text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
    if (comma == std::wstring::npos) return pieces;
    start = comma + 1;
  }
}

}  // namespace

IMacro* CTriggerButtonPress::Create() { return new (std::nothrow) CTriggerButtonPress; }

CTriggerButtonPress::CTriggerButtonPress() {
  DefineParamInt(L"RepeatDelay", 0);
  DefineParamInt(L"FirstRepeatDelay", 0);
  DefineParamInt(L"Button", -1);
  DefineParamInt(L"LongPressTime", -1);
  HideParam(L"LongPressTime");
  DefineParamInt(L"Silent", 0);
  DefineParamInt(L"EventType", 0x6000001);
  DefineParamInt(L"Type", 0);
  DefineParamInt(L"AdditionalStates", -1);
  HideParam(L"AdditionalStates");
  DefineParamText(L"Buttons", L"");
  HideParam(L"Buttons");
  DefineParamBool(L"MediaCenter", false);
  HideParam(L"MediaCenter");
}

CTriggerButtonPress::~CTriggerButtonPress() { m_timer.KillTimer(); }

void CTriggerButtonPress::Release() {
  Unregister();
  m_released = true;
  if (m_firing == 0) delete this;
}

bool CTriggerButtonPress::FireHeld(const wchar_t* eventName, const wchar_t* argument, bool pressed) {
  ++m_firing;
  CTrigger::Fire(eventName, argument, pressed);
  const bool kept = !m_released;
  if (--m_firing == 0 && m_released) delete this;
  return kept;
}

int CTriggerButtonPress::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"ButtonPress\" ";
  return 1;
}

bool CTriggerButtonPress::SupportsEvents(const wchar_t* events) {
  if (!events) return false;
  static const wchar_t* const kEvents[] = {L"ButtonDownUp", L"FirstButtonUse", L"ClearEvent", L"ButtonLongPress"};
  for (const CStdStr<wchar_t>& piece : CutAtCommas(events)) {
    bool known = false;
    for (const wchar_t* name : kEvents) known = known || _wcsicmp(piece.c_str(), name) == 0;
    if (!known) return false;
  }
  return true;
}

int CTriggerButtonPress::OnParamsLoaded() {
  GetParamInt(L"RepeatDelay", m_repeatDelay);
  GetParamInt(L"FirstRepeatDelay", m_firstRepeatDelay);
  GetParamInt(L"Button", m_button);
  GetParamInt(L"LongPressTime", m_longPressTime);
  GetParamInt(L"Silent", m_silent);
  GetParamInt(L"EventType", m_eventType);
  GetParamInt(L"Type", m_type);

  CStdStr<wchar_t> text;
  GetParam(L"AdditionalStates", text);
  unsigned int mask = 0;
  m_additionalStates = swscanf(text.c_str(), L"%x", &mask) == 1 ? static_cast<int>(mask) : -1;

  // A reload replaces the list rather than repeating its buttons.
  m_buttons.clear();
  text.clear();
  GetParam(L"Buttons", text);
  if (text.GetLength() > 1) {
    for (CStdStr<wchar_t>& piece : CutAtCommas(text)) {
      if (piece.Trim().empty()) break;
      const int button = _wtoi(piece.c_str());
      if (button > 0) m_buttons.push_back(button);
    }
  }
  return 1;
}

int CTriggerButtonPress::OnParamsSaving() {
  SetParamInt(L"RepeatDelay", m_repeatDelay);
  SetParamInt(L"FirstRepeatDelay", m_firstRepeatDelay);
  SetParamInt(L"Button", m_button);
  SetParamInt(L"Silent", m_silent);
  SetParamInt(L"Type", m_type);
  return 1;
}

bool CTriggerButtonPress::HasHandlerSet(const wchar_t* name) {
  for (int i = 0;; ++i) {
    ITriggerState* state = GetState(i);
    if (!state) return false;
    IHandlerSet* set = state->GetHandlerSet();
    const wchar_t* setName = set ? set->GetName() : nullptr;
    if (setName && _wcsicmp(setName, name) == 0) return true;
  }
}

void CTriggerButtonPress::TakeBackMapping(IPointingDevice* pointing) {
  if (!m_remapped || !pointing) return;
  pointing->SetButtonMapping(m_button, m_button);
  m_remapped = false;
}

int CTriggerButtonPress::OnInitComplete() {
  if (m_silent) return 1;
  IDevice* device = GetDevice();
  if (!device) return 0;
  if (!m_buttons.empty()) return RegisterMulti(device);

  auto* keyboard = dynamic_cast<IKeyboardDevice*>(device);
  auto* pointing = dynamic_cast<IPointingDevice*>(device);
  bool mediaCenter = false;
  GetParamBool(L"MediaCenter", mediaCenter);
  if ((keyboard && mediaCenter && HasHandlerSet(L"MediaCenterSet") && MediaCenterInstalled()) ||
      HasHandlerSet(L"Unsupported") || HasHandlerSet(L"UnknownFeature") || HasHandlerSet(L"GenericButton")) {
    Unregister();
    return 0;
  }
  if (HasHandlerSet(L"GenericMouseButton") || HasHandlerSet(L"kNavGenericScrollSet")) {
    Unregister();
    TakeBackMapping(pointing);
    return 0;
  }
  if (pointing) {
    const int target =
        HasHandlerSet(L"LeftMouseButton") ? kLeftButton : HasHandlerSet(L"MiddleMouseButton") ? kMiddleButton : 0;
    if (target) {
      Unregister();
      pointing->SetButtonMapping(m_button, target);
      m_remapped = true;
      return 0;
    }
  }

  if (m_registration) return 0;
  TakeBackMapping(pointing);
  if (!m_window.GetSafeHwnd() && !m_window.Create(this, m_button)) return 0;

  const TypeRow row = RowOfType(m_type);
  const bool special = row.kind == 0 && pointing && IsSpecialModel(device->GetModelId());
  const CStdStr<wchar_t> model = device->GetModelIdText();
  TARVLOG(logINFO, L"OnInitComplete") << L"Registering button " << m_button << L" device =" << model.c_str();
  m_registration = device->RegisterNotificationMessage(m_button, kBothStates, m_window.GetSafeHwnd(), row.message,
                                                       row.delivery, row.kind, special, m_eventType);
  TARVLOG(logINFO, L"OnInitComplete") << L"DONE Registering button " << m_button << L" device =" << model.c_str();
  if (m_firstRepeatDelay == 0) m_firstRepeatDelay = m_repeatDelay;
  return 1;
}

int CTriggerButtonPress::RegisterMulti(IDevice* device) {
  if (!m_registrations.empty()) return 0;
  if (!m_window.GetSafeHwnd()) {
    std::vector<int> buttons = m_buttons;
    if (!m_window.CreateMulti(this, buttons)) return 0;
  }
  if (m_firstRepeatDelay == 0) m_firstRepeatDelay = m_repeatDelay;
  const CStdStr<wchar_t> model = device->GetModelIdText();
  for (int button : m_buttons) {
    if (button <= 0) continue;
    TARVLOG(logINFO, L"RegisterMulti") << L"Registering multi button " << button << L" device =" << model.c_str();
    m_registrations.push_back(device->RegisterNotificationMessage(button, kBothStates, m_window.GetSafeHwnd(),
                                                                  kMultiButtonMessage, kPosted, 0, true,
                                                                  m_eventType));
    TARVLOG(logINFO, L"RegisterMulti") << L"DONE Registering multi button " << button << L" device ="
                                       << model.c_str();
  }
  return 1;
}

int CTriggerButtonPress::Unregister() {
  // The release of a press under way can no longer come: its repeats end.
  CloseTimer();
  m_repeating = 0;
  IDevice* device = GetDevice();
  bool undone = false;
  for (RegistrationHandle handle : m_registrations) {
    if (!handle) continue;
    if (device) device->UnregisterButtonEvent(handle);
    undone = true;
  }
  m_registrations.clear();
  if (m_registration) {
    if (device) device->UnregisterButtonEvent(m_registration);
    m_registration = 0;
    undone = true;
  }
  if (m_window.GetSafeHwnd()) {
    m_window.Shutdown();
    undone = true;
  }
  return undone ? 1 : 0;
}

int CTriggerButtonPress::SetDisabled(bool disabled) {
  if (!disabled) {
    m_silent = 0;
    return OnInitComplete();
  }
  m_silent = 1;
  Unregister();
  return 1;
}

int CTriggerButtonPress::IsDisabled() { return m_silent; }

void CTriggerButtonPress::SaveEvent(const wchar_t* eventName, const wchar_t* argument) {
  m_savedEvent = eventName;
  m_savedArgument = argument;
}

void CTriggerButtonPress::StartTimer(int periodMs) {
  if (!m_timer.GetSafeHwnd()) m_timer.Create(nullptr, nullptr);
  m_timer.StartTimer(periodMs, &CTriggerButtonPress::OnTimer, reinterpret_cast<long long>(this));
}

void CTriggerButtonPress::CloseTimer() {
  m_timer.KillTimer();
  if (m_timer.GetSafeHwnd()) m_timer.Shutdown();
}

void CTriggerButtonPress::OnTimer(long long trigger) { reinterpret_cast<CTriggerButtonPress*>(trigger)->TimerFired(); }

void CTriggerButtonPress::TimerFired() {
  if (m_longPressTime > 0) {
    m_timer.KillTimer();
    m_longPressReported = 1;
    FireHeld(kLongPressEvent, L"LongPressStart", true);
    return;
  }
  if (!m_repeating) {
    m_repeating = 1;
    if (m_repeatDelay != m_firstRepeatDelay) {
      // Without a repeat period the first repeat is the only one.
      if (m_repeatDelay > 0)
        m_timer.StartTimer(m_repeatDelay, &CTriggerButtonPress::OnTimer, reinterpret_cast<long long>(this));
      else
        m_timer.KillTimer();
    }
  }
  FireHeld(m_savedEvent.c_str(), m_savedArgument.c_str(), true);
}

void CTriggerButtonPress::Fire(const wchar_t* eventName, const wchar_t* argument, bool pressed) {
  if (pressed) {
    m_modifiers = 0;
    if (m_additionalStates > 0) {
      if ((m_additionalStates & 2) && KeyHeld(VK_CONTROL)) m_modifiers += 2;
      if ((m_additionalStates & 4) && KeyHeld(VK_MENU)) m_modifiers += 4;
    }
  }

  if (m_longPressTime > 0) {
    if (pressed) {
      m_longPressReported = 0;
      SaveEvent(eventName, argument);
      StartTimer(m_longPressTime);
      return;
    }
    CloseTimer();
    if (m_longPressReported) {
      FireHeld(kLongPressEvent, L"LongPressUp", false);
    } else if (FireHeld(m_savedEvent.c_str(), m_savedArgument.c_str(), true)) {
      // A short press: both halves now, one right after the other.
      FireHeld(eventName, argument, false);
    }
    return;
  }

  if (m_firstRepeatDelay != 0) {
    if (pressed) {
      SaveEvent(eventName, argument);
      m_repeating = 0;
      StartTimer(m_firstRepeatDelay);
    } else {
      CloseTimer();
      m_repeating = 0;
    }
  }
  Report(eventName, argument, pressed);
}

void CTriggerButtonPress::Report(const wchar_t* eventName, const wchar_t* argument, bool pressed) {
  if (m_modifiers > 0) {
    const CStdStr<wchar_t> name(CStdStr<wchar_t>(eventName) + std::to_wstring(m_modifiers));
    FireHeld(name.c_str(), argument, pressed);
    return;
  }
  if (!FireHeld(eventName, argument, pressed)) return;
  if (IDevice* device = GetDevice()) device->UpdateTimeStamp(true);
}

}  // namespace orn
