// The pointing device's buttons and profiles: firing a button's trigger,
// applying a profile's settings, and the profile of the program in front.
#include <cwchar>

#include "DeviceLock.h"
#include "EventMgr.h"
#include "Names.h"
#include "PointingDevice.h"
#include "ProfileTranslator.h"

namespace velmarisii {

namespace {

int IntSetting(const datalib::CProfileXml& profile, const wchar_t* name, int fallback) {
  int value = 0;
  return profile.GetIntParam(name, value) ? value : fallback;
}

}  // namespace

bool CPointingDevice::FireButton(int button, int state) {
  DeviceLock lock(m_mutex, 5000);
  if (!lock.Held()) return !lock.TimedOutOrAbandoned();
  ITrigger* trigger = m_profileTable.FindButtonTrigger(button);
  if (!trigger) trigger = m_independentTable.FindButtonTrigger(button);
  if (trigger && (state == 1 || state == 2)) trigger->Fire(kButtonDownUp, L"", state == 1);
  return true;
}

bool CPointingDevice::ClearProfile() {
  m_profileTable.ReleaseAll();
  m_services.ClearButtons(&m_profile);
  return true;
}

bool CPointingDevice::ApplyProfileSettings(const text& name) {
  if (name.empty()) return false;
  SetProfileName(name);
  ClearProfile();
  // A profile that cannot be loaded leaves the document as it was.
  m_services.GetProfile(name, &m_profile, 1);
  const int speedX = IntSetting(m_profile, kSpeedX, 25);
  const int speedY = IntSetting(m_profile, kSpeedY, 25);
  const int acceleration = IntSetting(m_profile, kAcceleration, 1);
  const int wheel = IntSetting(m_profile, kVertScrollSpeed, 1);
  const int useOs = IntSetting(m_profile, kUseOSDrivers, 0);
  SetUseOsDrivers(useOs != 0);
  SetSpeed(speedX, speedY);
  SetAcceleration(acceleration);
  SetWheelSpeed(static_cast<unsigned>(wheel));
  m_profileTable.Build(m_profile);
  return true;
}

bool CPointingDevice::ActivateProgramProfile(const text& program) {
  DeviceLock lock(m_mutex, 5000);
  if (!lock.Held()) return !lock.TimedOutOrAbandoned();
  text name = program;
  if (m_chooser.ChooseProfile(name, m_applicationProfileName)) {
    if (m_translator) {
      CStdStr<wchar_t> profile(m_applicationProfileName.c_str());
      m_translator->Activate(CProfileTranslator::ApplicationTriggered, profile, 0);
    }
    ApplyProfileSettings(m_applicationProfileName);
  }
  return true;
}

void CPointingDevice::OnForegroundChange(const wchar_t* program, INT_PTR duid) {
  // The desktop window manager, this program, the application switcher and
  // the desktop search keep the profile of the program before them.
  for (const wchar_t* kept : {L"dwm.exe", L"velmarisII.exe", L"tarvappswitcher.exe", L"tsearch.exe"})
    if (_wcsicmp(program, kept) == 0) return;
  if (!g_pointingEventMgr) return;
  if (auto* pointing = dynamic_cast<IPointingDevice*>(g_pointingEventMgr->FindDevice(static_cast<QD_DUID>(duid))))
    pointing->ActivateProgramProfile(program);
}

}  // namespace velmarisii
