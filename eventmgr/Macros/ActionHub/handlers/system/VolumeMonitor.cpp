/*
 * A key press reads the current volume or mute state of one device, works out the next value,
 * writes it back, then shows it on screen and announces it by event. The result of opening the
 * endpoint, kept in m_endpoint, picks the back end for both the read and the write. With mixers,
 * the read also leaves the mixer open and its control selected, so it must come before the write.
 * A key release arms a timer whose tick sends the level left in m_level by the last volume press.
 * The query and by-name operations open a back end for themselves and leave m_level and m_endpoint
 * alone.
 */
#include "VolumeMonitor.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <new>

#include "ActionHubModule.h"
#include "EventNotifications.h"
#include "GlobalOsd.h"
#include "OrnXML.h"

namespace orn {

namespace {

constexpr LONG kVolumeChangedKind = 16;
constexpr LONG kMuteChangedKind = 6;
constexpr DWORD kMaximum = 65535;
// The meter has as many levels as there are volume steps in the range: 32 * 2047 = 65504, just 31
// units short of kMaximum.
constexpr int kSteps = 32;

// The library-wide volume-message switch: off at load, set from
// "ShowVolumeSettings" at each press while the on-screen switch is on.
bool g_volumeMessages = false;

enum class Action { kNone, kUp, kDown, kMute };

// Case is ignored; empty or unknown text gives kNone, which Go rejects and Stop ignores.
Action ActionOf(const CStdStr<wchar_t>& text) {
  if (_wcsicmp(text.c_str(), L"VOLUMEUP") == 0) return Action::kUp;
  if (_wcsicmp(text.c_str(), L"VOLUMEDOWN") == 0) return Action::kDown;
  if (_wcsicmp(text.c_str(), L"VOLUMEMUTE") == 0) return Action::kMute;
  return Action::kNone;
}

// Turns a string id into its text. An empty id skips the lookup and an id without a text gives an
// empty string, so the result can be used unchecked.
std::wstring CustomString(const CStdStr<wchar_t>& id) {
  if (id.empty()) return {};
  const wchar_t* text = GetXMLParser()->LoadStringW(id.c_str());
  return text ? text : L"";
}

// On when empty or not an integer 0.
bool OptionOn(IEventMgr* host, const wchar_t* name) {
  // _wtoi gives 0 for text that does not start with a number, so a value such as "no" switches the
  // option off just as "0" does.
  CStdStr<wchar_t> value;
  host->GetOptionText(name, value, false);
  return value.empty() || _wtoi(value.c_str()) != 0;
}

// Both strings are lowered in copies. An empty part is found at position 0 and so matches every
// device name.
bool NameMatches(const std::wstring& deviceName, const std::wstring& part) {
  std::wstring a = deviceName, b = part;
  for (wchar_t& c : a) c = static_cast<wchar_t>(std::towlower(c));
  for (wchar_t& c : b) c = static_cast<wchar_t>(std::towlower(c));
  return a.find(b) != std::wstring::npos;
}

// The window in the normal model, fading.
CTarvOSDModalEx* PreparedOsd() {
  CTarvOSDModalEx* osd = GetGlobalOsd();
  if (!osd) return nullptr;
  SetGlobalOsdModel(false);
  osd->SetFade(true, 125, 10);
  return osd;
}

// Clamps at the top: 64000 + 2047 = 66047 becomes 65535.
DWORD StepUp(DWORD value) { return value + kVolumeStep > kMaximum ? kMaximum : value + kVolumeStep; }
// The test comes before the subtraction because DWORD would wrap below zero. 2047 and less give 0,
// while 2048 gives 1.
DWORD StepDown(DWORD value) { return value < kVolumeStep + 1 ? 0 : value - kVolumeStep; }

}  // namespace

void cHandlerUtilTimer::Start(UINT milliseconds, ITrigger* argument) {
  m_interval = milliseconds;
  m_argument = argument;
  StartTimer(milliseconds);
}

// Stopping first makes the timer one-shot. The trigger is handed on as stored, and ShowState
// decides whether it may be used.
void cHandlerUtilTimer::TimerProc(UINT, UINT) {
  StopTimer();
  m_interval = 0;
  if (m_owner) m_owner->ShowState(m_argument);
}

// ---------------------------------------------------------------------------
CHandlerVolumeMonitor::CHandlerVolumeMonitor() : m_stateTimer(this) {
  // Every parameter starts empty, which Go takes as no text, font size 0 and, for ShowOSD,
  // allowed.
  for (const wchar_t* name : {L"Action", L"ActionString", L"ActionStringUnmute", L"ActionImageFile",
                              L"ImageFileUnmute", L"FontSize", L"FontName", L"FontColor", L"ShowOSD"})
    DefineParam(name, L"");
}

CHandlerVolumeMonitor::~CHandlerVolumeMonitor() = default;

IMacro* CHandlerVolumeMonitor::Create() {
  // The nothrow form covers a failed allocation of the object itself; the catch covers exceptions
  // from its constructor, which defines the parameters. Either way the caller gets null.
  try {
    return new (std::nothrow) CHandlerVolumeMonitor;
  } catch (...) {
    return nullptr;
  }
}

int CHandlerVolumeMonitor::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"VolumeMonitor\"  ";
  return 1;
}

int CHandlerVolumeMonitor::Go(const wchar_t* argument, ITrigger* trigger) {
  CStdStr<wchar_t> actionText, textId, unmuteId, image, unmuteImage, fontSizeText, fontName, colour, show;
  GetParam(L"Action", actionText);
  GetParam(L"ActionString", textId);
  GetParam(L"ActionStringUnmute", unmuteId);
  GetParam(L"ActionImageFile", image);
  GetParam(L"ImageFileUnmute", unmuteImage);
  GetParam(L"FontSize", fontSizeText);
  GetParam(L"FontName", fontName);
  GetParam(L"FontColor", colour);
  GetParam(L"ShowOSD", show);
  std::wstring text = CustomString(textId);
  const int fontSize = fontSizeText.empty() ? 0 : _wtoi(fontSizeText.c_str());

  CHandlerRepeater::Go(argument, trigger);

  cVolumeEndpoint& endpoint = m_control.Endpoint();
  // Kept in a member because ReadDefaultDevice and WriteDefaultDevice choose their back end by it,
  // so it has to be set before either is called.
  m_endpoint = endpoint.Open(false) ? 1 : 0;
  if (!m_endpoint && cVolumeControl::MixerCount() == 0) return 0;
  const Action action = ActionOf(actionText);
  if (action == Action::kNone || !trigger) {
    endpoint.Close();
    return 0;
  }
  // Without a host the position stays 0 and both library-wide switches keep the values of an
  // earlier press.
  int position = 0;
  if (IEventMgr* host = trigger->GetHost()) {
    const bool onScreen = OptionOn(host, L"ShowKeyboardSettings");
    SetOnScreenSwitch(onScreen);
    if (onScreen) g_volumeMessages = OptionOn(host, L"ShowVolumeSettings");
    CStdStr<wchar_t> where;
    host->GetOptionText(L"OSDWindowPosition", where, false);
    position = where.empty() ? 0 : _wtoi(where.c_str());
  }
  IDevice* device = trigger->GetDevice();
  // The device's slot answers true while messages are allowed.
  const bool messages = m_messageFlag && (!device || device->HasNoOSD()) && OnScreenSwitch() &&
                        g_volumeMessages && show != L"0";

  if (action == Action::kUp || action == Action::kDown) {
    DWORD value = 0;
    const bool read = ReadDefaultDevice(false, value);
    // A failed read changes, shows and announces nothing, yet the press still returns 1.
    if (read) {
      DWORD next = 0;
      if (action == Action::kDown) {
        next = StepDown(value);
        // This is (next + 200) * 32 / 65535 written in terms of the old value. From 65535, next is
        // 63488 and the level 63688 * 32 / 65535 = 31. A nonzero next means value is at least
        // 2048, so the subtraction cannot wrap.
        m_level = next == 0 ? 0 : static_cast<int>(((value - 1847) * kSteps) / kMaximum);
      } else {
        next = StepUp(value);
        // The level of the new volume plus 200.
        m_level = next == kMaximum ? kSteps : static_cast<int>(((value + 2247) * kSteps) / kMaximum);
      }
      WriteDefaultDevice(false, next);
      // With messages off the volume has still changed and m_level is still set, so the release
      // can report it.
      if (CTarvOSDModalEx* osd = messages ? PreparedOsd() : nullptr)
        osd->DisplayMeter(m_level, kSteps, text, std::wstring(), image.c_str(), fontName.c_str(), fontSize,
                          colour.c_str(), position, nullptr);
    }
    m_control.CloseMixer();
    endpoint.Close();
    if (read && m_host)
      SendEventNotification(m_host, std::make_unique<cEventNotification>(kVolumeChangedKind, CStdStr<wchar_t>()));
    return 1;
  }

  DWORD muted = 0;
  if (ReadDefaultDevice(true, muted)) {
    // The state is toggled, so an unmuted device (0) becomes muted. The image and text loaded
    // above are those for muting and are replaced when the press unmutes.
    const bool nowMuted = muted == 0;
    if (!nowMuted) {
      image = unmuteImage;
      text = CustomString(unmuteId);
    }
    WriteDefaultDevice(true, nowMuted ? 1 : 0);
    if (IDisplayDevice* display = device ? device->GetChildDisplayDevice() : nullptr)
      SendEventNotification(display->GetEventMgr(),
                            std::make_unique<cEventNotification>(kMuteChangedKind,
                                                                 CStdStr<wchar_t>(nowMuted ? L"TRUE" : L"FALSE")));
    if (CTarvOSDModalEx* osd = messages ? PreparedOsd() : nullptr)
      osd->DisplayText(text, std::wstring(), image.c_str(), fontName.c_str(), fontSize, colour.c_str(), position,
                       nullptr);
  }
  m_control.CloseMixer();
  endpoint.Close();
  return 1;
}

// The one device of a press: the default playback endpoint, or mixer 0
// (never the speakerphone), whose wave-out line is first raised off its
// floor when the volume is to change.
bool CHandlerVolumeMonitor::ReadDefaultDevice(bool mute, DWORD& value) {
  if (m_endpoint) {
    std::wstring name;
    value = m_control.Endpoint().GetValue(name, 0, mute);
    // The result code is tested because a value of 0 is also a valid volume or mute state.
    return SUCCEEDED(m_control.Endpoint().LastResult());
  }
  if (!m_control.OpenMixer(0)) return false;
  if (!mute) m_control.RaiseWaveOutFloor();
  // The speakers control is selected after the wave-out line has been dealt with, so that it is
  // the one read here and written later by WriteDefaultDevice.
  return m_control.SelectControl(kSpeakersLine, mute ? kMuteControl : kVolumeControl) &&
         m_control.GetControlValue(value);
}

void CHandlerVolumeMonitor::WriteDefaultDevice(bool mute, DWORD value) {
  if (m_endpoint)
    m_control.Endpoint().SetValue(0, value, mute);
  else
    m_control.SetControlValue(value);
}

int CHandlerVolumeMonitor::Stop(const wchar_t*, ITrigger* trigger, int) {
  StopTimer();
  CStdStr<wchar_t> actionText;
  GetParam(L"Action", actionText);
  const Action action = ActionOf(actionText);
  if ((action == Action::kUp || action == Action::kDown) && trigger) {
    IDevice* device = trigger->GetDevice();
    // The handle is saved now because the device may be gone when the timer fires. 0 stands for no
    // device, and ShowState then sends nothing if there is a host.
    m_stateDevice = device ? device->GetHandle() : 0;
    // Another release within 500 ms starts the wait again, so a quick series of presses is
    // reported once, with its final level.
    m_stateTimer.Start(500, trigger);
  }
  return 1;
}

void CHandlerVolumeMonitor::ShowState(ITrigger* trigger) {
  // The device may have gone, with its trigger, since the release: with a
  // host it is found again by its handle.
  IDevice* device = m_host ? (m_stateDevice ? m_host->FindDeviceByHandle(m_stateDevice) : nullptr)
                           : trigger ? trigger->GetDevice() : nullptr;
  if (!device) return;
  // Integer division rounds down: level 31 gives 96 percent, level 32 gives 100.
  const LONG percent = std::min(m_level * 100 / kSteps, 100);
  SendEventNotification(device->GetEventMgr(), MakeInformation(kVolumeLevelInformation, percent, device->GetHandle()));
}

void CHandlerVolumeMonitor::SetAction(const CStdStr<wchar_t>& action) { SetParam(L"Action", action); }

int CHandlerVolumeMonitor::Run(const wchar_t*, ITrigger* trigger, int messageFlag) {
  // The flag outlives this call: a later Go, repeated presses included, uses it too. 0 suppresses
  // the on-screen window but not the volume change or the events.
  m_messageFlag = messageFlag;
  return Go(nullptr, trigger);
}

// The three queries leave the endpoint back end open, with the callback
// registered, until the next operation reopens it.
int CHandlerVolumeMonitor::GetVolume(int& level) {
  cVolumeEndpoint& endpoint = m_control.Endpoint();
  if (endpoint.Open(false)) {
    std::wstring name;
    const DWORD value = endpoint.GetValue(name, 0, false);
    if (FAILED(endpoint.LastResult())) return 0;
    // Levels are whole steps, rounded down: 65535 / 2047 gives 32. On failure level is left as it
    // was.
    level = static_cast<int>(value / kVolumeStep);
    return 1;
  }
  DWORD value = 0;
  if (!ReadFirstMixer(kVolumeControl, value)) return 0;
  level = static_cast<int>(value / kVolumeStep);
  return 1;
}

int CHandlerVolumeMonitor::SetVolume(int level) {
  // The inverse of GetVolume: level 16 becomes 32752, which reads back as 16. Negative levels
  // count as 0.
  const DWORD value = level <= 0 ? 0 : static_cast<DWORD>(level) * kVolumeStep;
  cVolumeEndpoint& endpoint = m_control.Endpoint();
  if (endpoint.Open(false)) {
    endpoint.SetValue(0, value, false);
    return 1;
  }
  const UINT count = cVolumeControl::MixerCount();
  // Unlike a key press, which uses mixer 0, this sets every mixer that opens and has the control.
  // The result tells that mixers exist, not that one was set.
  for (UINT index = 0; index < count; ++index) {
    if (!m_control.OpenMixer(index)) continue;
    m_control.RaiseWaveOutFloor();
    if (m_control.SelectControl(kSpeakersLine, kVolumeControl)) m_control.SetControlValue(std::min(value, kMaximum));
    m_control.CloseMixer();
  }
  return count > 0 ? 1 : 0;
}

int CHandlerVolumeMonitor::IsMuted() {
  cVolumeEndpoint& endpoint = m_control.Endpoint();
  if (endpoint.Open(false)) {
    std::wstring name;
    // A failed read gives 0 and is therefore reported as not muted.
    return endpoint.GetValue(name, 0, true) ? 1 : 0;
  }
  DWORD muted = 0;
  return ReadFirstMixer(kMuteControl, muted) && muted ? 1 : 0;
}

// The speakers control of the first accepted mixer that has it.
bool CHandlerVolumeMonitor::ReadFirstMixer(DWORD controlType, DWORD& value) {
  const UINT count = cVolumeControl::MixerCount();
  for (UINT index = 0; index < count; ++index) {
    const bool read = m_control.OpenMixer(index) && m_control.SelectControl(kSpeakersLine, controlType) &&
                      m_control.GetControlValue(value);
    // Closed after each attempt, successful or not, so no selected control is left over for a
    // later write.
    m_control.CloseMixer();
    if (read) return true;
  }
  return false;
}

DWORD CHandlerVolumeMonitor::StepDeviceVolume(const std::wstring& name, bool up) {
  cVolumeEndpoint& endpoint = m_control.Endpoint();
  if (endpoint.Open(false)) {
    std::wstring deviceName;
    const DWORD value = endpoint.GetValue(deviceName, 0, false);
    DWORD next = 0;
    // Once the endpoint has opened, a name that does not match ends the operation with 0; the
    // mixers are not tried. A step down from 2047 or less also returns 0, though it was written.
    if (SUCCEEDED(endpoint.LastResult()) && NameMatches(deviceName, name)) {
      next = up ? StepUp(value) : StepDown(value);
      endpoint.SetValue(0, next, false);
    }
    endpoint.Close();
    return next;
  }
  if (!m_control.OpenMixerByName(name)) return 0;
  m_control.RaiseWaveOutFloor();
  DWORD value = 0;
  if (!m_control.SelectControl(kSpeakersLine, kVolumeControl) || !m_control.GetControlValue(value)) {
    m_control.CloseMixer();
    return 0;
  }
  const DWORD next = up ? StepUp(value) : StepDown(value);
  m_control.SetControlValue(next);
  m_control.CloseMixer();
  return next;
}

DWORD CHandlerVolumeMonitor::StepDeviceVolumeUp(const std::wstring& name) { return StepDeviceVolume(name, true); }

DWORD CHandlerVolumeMonitor::StepDeviceVolumeDown(const std::wstring& name) { return StepDeviceVolume(name, false); }

int CHandlerVolumeMonitor::ToggleDeviceMute(const std::wstring& name, DWORD componentType) {
  cVolumeEndpoint& endpoint = m_control.Endpoint();
  if (endpoint.Open(componentType == kMicrophoneLine)) {
    std::wstring deviceName;
    DWORD muted = endpoint.GetValue(deviceName, 0, true);
    // When the name does not match, nothing is written and the unchanged mute state is returned. A
    // failed read returns 0.
    if (SUCCEEDED(endpoint.LastResult()) && NameMatches(deviceName, name)) {
      muted = muted ? 0 : 1;
      endpoint.SetValue(0, muted, true);
    }
    endpoint.Close();
    return muted ? 1 : 0;
  }
  if (!m_control.OpenMixerByName(name)) return 0;
  DWORD muted = 0;
  // On the mixers componentType picks the line to mute, for instance the microphone instead of the
  // speakers. A missing line or control returns 0, the same as unmuted.
  if (!m_control.SelectControl(componentType, kMuteControl) || !m_control.GetControlValue(muted)) {
    m_control.CloseMixer();
    return 0;
  }
  muted = muted ? 0 : 1;
  m_control.SetControlValue(muted);
  m_control.CloseMixer();
  return static_cast<int>(muted);
}

}  // namespace orn
