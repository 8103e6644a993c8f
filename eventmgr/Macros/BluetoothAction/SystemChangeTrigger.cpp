/*
 * Receives system broadcasts in a hidden window and turns them into host events. The window's
 * message handlers call the trigger's Fire, which lets a change through only when OnParamsLoaded
 * has set its flag. Mute changes arrive as one message by two routes, the endpoint callback or the
 * mixer, and are compared with the last known state before they fire. OnInitComplete reports the
 * first mute state directly to the host, past the watch flags.
 */
#include "SystemChangeTrigger.h"

#include <cwchar>

#include "HandlerVolumeMonitor.h"
#include "OSInfo.h"

namespace orn {

namespace {

// In the order of the watch flags.
const wchar_t* const kChanges[5] = {L"DateTime", L"WinIni", L"SystemColors", L"SystemParameters", L"VolumeMute"};
constexpr UINT kMixerControlChange = 0x3D1;  // MM_MIXM_CONTROL_CHANGE

}  // namespace

// ---------------------------------------------------------------------------
BEGIN_MESSAGE_MAP(CSystemMonitoringWindow, CHiddenWnd)
ON_MESSAGE(WM_TIMECHANGE, OnTimeChange)
ON_MESSAGE(WM_WININICHANGE, OnWinIniChange)
ON_MESSAGE(WM_SYSCOLORCHANGE, OnSysColorChange)
ON_MESSAGE(kMixerControlChange, OnMixerControlChange)
END_MESSAGE_MAP()

CSystemMonitoringWindow::CSystemMonitoringWindow() = default;

CSystemMonitoringWindow::~CSystemMonitoringWindow() {
  // The window goes first, so its mixer messages stop before the reader they are answered from is
  // freed.
  if (GetSafeHwnd()) DestroyWindow();
  m_mixer.reset();
}

bool CSystemMonitoringWindow::Start(CTriggerSystemChange* trigger) {
  if (!Create(kSystemMonitorWindowClass, nullptr)) return false;
  m_trigger = trigger;
  const OSVERSIONINFOW version = ReportedWindowsVersion();
  m_endpointMode = version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 6;
  if (m_endpointMode) {
    // No reading is taken here; OnInitComplete may replace this 0 through SetLastMute.
    m_lastMute = 0;
    return true;
  }
  m_mixer = std::make_unique<CMixerMuteReader>();
  m_mixer->OpenForMute(GetSafeHwnd());
  // A failed open reads as not muted, so the window still starts, with 0 stored, and the trigger
  // keeps its other events.
  m_lastMute = m_mixer->GetMute() ? 1 : 0;
  return true;
}

LRESULT CSystemMonitoringWindow::OnTimeChange(WPARAM, LPARAM) {
  if (m_trigger) m_trigger->Fire(L"DateTime", nullptr, true);
  return 0;
}

LRESULT CSystemMonitoringWindow::OnWinIniChange(WPARAM, LPARAM) {
  if (m_trigger) m_trigger->Fire(L"WinIni", nullptr, true);
  return 0;
}

LRESULT CSystemMonitoringWindow::OnSysColorChange(WPARAM, LPARAM) {
  if (m_trigger) m_trigger->Fire(L"SystemColors", nullptr, true);
  return 0;
}

LRESULT CSystemMonitoringWindow::OnMixerControlChange(WPARAM wParam, LPARAM) {
  if (!m_trigger) return 0;
  // Any control's change leads to a new reading; only a new state fires.
  LONG state = 0;
  if (m_endpointMode)
    state = static_cast<LONG>(wParam);
  else if (m_mixer)
    state = m_mixer->GetMute() ? 1 : 0;
  // With 0 stored, the states 1, 1, 0 fire On once and then Off once.
  if (state == m_lastMute) return 0;
  m_lastMute = state;
  m_trigger->Fire(L"VolumeMute", state ? L"On" : L"Off", true);
  return 0;
}

// ---------------------------------------------------------------------------
CTriggerSystemChange::CTriggerSystemChange() {
  DefineParam(L"ChangeMonitored", L"");
  m_monitor.Start(this);
}

CTriggerSystemChange::~CTriggerSystemChange() {
  if (m_monitor.GetSafeHwnd()) m_monitor.Shutdown();
}

int CTriggerSystemChange::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"SystemChanges\"  ";
  return 1;
}

int CTriggerSystemChange::OnParamsLoaded() {
  CStdStr<wchar_t> monitored;
  GetParam(L"ChangeMonitored", monitored);
  // This is a substring search, so any separator will do and "xxDateTimexx" sets the first flag.
  // Flags are only set here, so a second load adds to the first.
  for (int i = 0; i < 5; ++i)
    if (monitored.find(kChanges[i]) != CStdStr<wchar_t>::npos) m_watch[i] = true;
  return 1;
}

bool CTriggerSystemChange::SupportsEvents(const wchar_t* events) {
  if (!events) return false;
  for (const wchar_t* change : kChanges)
    if (wcscmp(events, change) == 0) return true;
  return false;
}

int CTriggerSystemChange::OnInitComplete() {
  bool muted = false;
  const OSVERSIONINFOW version = ReportedWindowsVersion();
  if (version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion == 6) {
    IMacro* macro = m_host ? m_host->CreateMacro(L"VolumeMonitor") : nullptr;
    if (auto* monitor = dynamic_cast<IHandlerVolumeMonitor*>(macro)) {
      muted = monitor->IsMuted() != 0;
      // Handing the state to the window makes a first endpoint message with the same value no
      // change.
      m_monitor.SetLastMute(muted ? 1 : 0);
    }
    // Released even when the cast fails, since the object exists whatever its interface.
    if (macro) macro->Release();
  } else {
    CMixerMuteReader mixer;
    mixer.OpenForMute(nullptr);
    muted = mixer.GetMute();
    mixer.Close();
  }
  if (m_host) m_host->OnTriggerEvent(this, L"VolumeMute", L"On", muted);
  return 1;
}

void CTriggerSystemChange::Fire(const wchar_t* eventName, const wchar_t* argument, bool pressed) {
  if (!m_host || !eventName) return;
  for (int i = 0; i < 5; ++i)
    if (m_watch[i] && _wcsicmp(eventName, kChanges[i]) == 0) {
      m_host->OnTriggerEvent(this, eventName, argument, pressed);
      return;
    }
}

}  // namespace orn
