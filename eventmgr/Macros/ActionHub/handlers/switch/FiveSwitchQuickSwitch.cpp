#include "FiveSwitchQuickSwitch.h"

#include <new>

#include "ExclusiveInput.h"
#include "Flip3D.h"
#include "QuickSwitch.h"

namespace orn {

namespace {

int g_uses = 0;
CHandlerFiveSwitchQuickSwitch* g_instance = nullptr;
CHandlerQuickSwitch* g_classic = nullptr;

}  // namespace

IMacro* CHandlerFiveSwitchQuickSwitch::Create() {
  if (g_uses == 0) new (std::nothrow) CHandlerFiveSwitchQuickSwitch;  // becomes the instance
  if (!g_instance) return nullptr;
  ++g_uses;
  return static_cast<IMacro*>(static_cast<IHandler*>(g_instance));
}

CHandlerFiveSwitchQuickSwitch::CHandlerFiveSwitchQuickSwitch() {
  DefineParamInt(L"ZoomFactor", 50);
  DefineParamInt(L"Acceleration", 0);
  DefineParamInt(L"MyButton", 0);
  g_instance = this;
}

CHandlerFiveSwitchQuickSwitch::~CHandlerFiveSwitchQuickSwitch() {
  if (g_classic) {
    CHandlerQuickSwitch* classic = g_classic;
    g_classic = nullptr;
    classic->Release();
  }
  if (FiveSwitchFlipActive()) {
    EndFlip();
    // Refused (the owner is now another device's button): the flip mode
    // ends with the object all the same, and the handler base's destructor
    // drops its exclusive-input registration.
    FiveSwitchFlipActive() = false;
  }
  if (g_instance == this) g_instance = nullptr;
}

void CHandlerFiveSwitchQuickSwitch::Release() {
  if (g_uses == 0) return;
  if (g_uses == 1) {
    g_uses = 0;
    delete this;
    return;
  }
  --g_uses;
  m_owner = nullptr;
}

int CHandlerFiveSwitchQuickSwitch::UseCount() { return g_uses; }

CHandlerQuickSwitch* CHandlerFiveSwitchQuickSwitch::Classic() { return g_classic; }

void CHandlerFiveSwitchQuickSwitch::Cancel(ITrigger* trigger) {
  if (trigger) m_owner = trigger->GetButton();
}

int CHandlerFiveSwitchQuickSwitch::Position(const wchar_t* argument) {
  int position = 0;
  GetParamInt(L"MyButton", position);
  return position != 0 ? position : SwitchPosition(argument);
}

int CHandlerFiveSwitchQuickSwitch::Go(const wchar_t* argument, ITrigger* trigger) {
  if (trigger) m_owner = trigger->GetButton();
  const int position = Position(argument);
  return CHandler3DFlip::CompositionOn() ? GoFlip(position, argument, trigger) : GoClassic(position, argument, trigger);
}

void CHandlerFiveSwitchQuickSwitch::Turn(int amount, const wchar_t* argument, ITrigger* trigger) {
  CHandlerRepeater::Go(argument, trigger);
  mouse_event(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(amount), 0);
  // A nudge of the pointer makes the flip follow the wheel.
  mouse_event(MOUSEEVENTF_MOVE, 1, 0, 0, 0);
  mouse_event(MOUSEEVENTF_MOVE, static_cast<DWORD>(-1), 0, 0, 0);
}

int CHandlerFiveSwitchQuickSwitch::GoFlip(int position, const wchar_t* argument, ITrigger* trigger) {
  if (CHandler3DFlip::FlipActive()) return 1;
  bool opened = false;
  if (!FiveSwitchFlipActive()) {
    FiveSwitchFlipActive() = true;
    if (trigger)
      if (IDevice* device = trigger->GetDevice()) m_flipDevice = device->GetHandle();
    SendFlipKeys();
    Sleep(50);
    SetExclusiveHook(this, 1);
    opened = true;
  }
  if (position == 9 || position == 10) {
    Turn(120, argument, trigger);
  } else if (position == 11) {
    Turn(-120, argument, trigger);
  } else if ((position == 12 || position == 13) && !opened) {
    EndFlip();
  }
  return 1;
}

int CHandlerFiveSwitchQuickSwitch::GoClassic(int position, const wchar_t* argument, ITrigger* trigger) {
  if (!g_classic) {
    IMacro* made = m_host ? m_host->CreateMacro(L"QuickSwitchClassic") : nullptr;
    g_classic = dynamic_cast<CHandlerQuickSwitch*>(made);
    if (!g_classic) {
      if (made) made->Release();
      return 0;
    }
    g_classic->Stop(L"", nullptr, 0);
    return 1;
  }
  if (!g_classic->IsListOpen()) {
    g_classic->Stop(L"", nullptr, 0);
    return 1;
  }
  if (position == 9)
    Turn(120, argument, trigger);
  else if (position == 11)
    Turn(-120, argument, trigger);
  else if (position == 12 || position == 13)
    g_classic->Stop(L"", nullptr, 0);
  return 1;
}

int CHandlerFiveSwitchQuickSwitch::Stop(const wchar_t* argument, ITrigger* trigger, int) {
  const int position = Position(argument);
  if (CHandler3DFlip::CompositionOn()) {
    if (!trigger) return EndFlip();
    // 10 turns the flip as 9 does, so its release ends the repeat too.
    if (position == 9 || position == 10 || position == 11) StopTimer();
    return 0;
  }
  if (position == 9 || position == 11) StopTimer();
  return 1;
}

int CHandlerFiveSwitchQuickSwitch::EndFlip() {
  if (GetOwnerDeviceHandle() != m_flipDevice) return 1;
  RemoveExclusiveHook();
  StopTimer();
  FiveSwitchFlipActive() = false;
  Sleep(500);
  m_flipDevice = 0;
  return 1;
}

}  // namespace orn
