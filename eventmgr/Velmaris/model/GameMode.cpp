// Game mode: the game manager of GameAssist.dll watches the foreground
// program; while a listed game is in front the participating mice give up
// the office settings that disturb games (speed, acceleration, swap, the
// triggers of qualifying sets) and their resolution buttons step the
// resolution. The add-game button marks the program in front as a game.
#include <memory>

#include "EventMgr.h"
#include "GameLoader.h"
#include "HandlerSet.h"
#include "TarvLog.h"

namespace velmaris {

namespace {

// Both numbers are given to RegisterForResolutionButtons along with m_gameWindow. They must differ
// from each other and from 0x061E, which SuggestOnArrival registers for the add-game button at the
// same window.
constexpr UINT kResolutionUpMessage = 0x061C;
constexpr UINT kResolutionDownMessage = 0x061D;

// Whether a trigger state's set is one game mode switches off.
bool Qualifies(IPointingDevice& device, ITriggerState& state) {
  CHandlerSet* set = state.GetHandlerSet();
  // A state without a set, or a set without a name, is treated as having an empty name. It then
  // qualifies unless the device keeps its other triggers.
  const Text name = set && set->GetName() ? set->GetName() : L"";
  if (device.GetGameModeKeepKeypress() && name == L"KeystrokeAssignment") return false;
  // With this switch on, just the two sensitivity sets still qualify; a KeystrokeAssignment state
  // is refused here even when the keypress switch is off.
  if (device.GetGameModeKeepOther() && name != L"SensitivityIncrease" && name != L"SensitivityDecrease") return false;
  return true;
}

// Disables or enables the triggers whose states run qualifying sets;
// buttons 1 and 2 are left out when enabling.
void SetQualifyingTriggers(IPointingDevice& device, bool disabled) {
  for (int i = 0; IButton* button = device.GetButton(i); ++i) {
    if (!disabled && (button->GetNumber() == 1 || button->GetNumber() == 2)) continue;
    ITrigger* trigger = button->GetTrigger();
    if (!trigger) continue;
    // SetDisabled acts on the whole trigger, so one qualifying state is enough to switch it,
    // together with its states that do not qualify.
    for (int s = 0; ITriggerState* state = trigger->GetState(s); ++s)
      if (Qualifies(device, *state)) trigger->SetDisabled(disabled);
  }
}

}  // namespace

// Gives null before LoadGameSupport and after UnloadGameSupport, so each caller tests the result
// before using it.
IGameManager* CEventMgr::GameManagerOrNull() { return m_gameLoader ? m_gameLoader->GetGameManager() : nullptr; }

void CEventMgr::LoadGameSupport() {
  // The loader object stays after the first call whatever Load achieved, so another attempt at
  // loading needs UnloadGameSupport first.
  if (m_gameLoader) return;
  m_gameLoader = std::make_unique<CGameDllLoader>();
  m_gameLoader->Load(L"GameAssist.dll");
}

void CEventMgr::UnloadGameSupport() {
  if (m_gameLoader) m_gameLoader->Unload();
  m_gameLoader.reset();
}

int CEventMgr::SetGameModeEnabled(bool enabled) {
  // The option is stored before the manager is looked for, so the choice holds even when 0 is
  // returned for want of a manager.
  SetOptionBool(L"GameModeEnabledSetting", enabled);
  IGameManager* manager = GameManagerOrNull();
  if (!manager) return 0;
  return enabled ? manager->EnableHook() : manager->DisableHook();
}

void CEventMgr::NotifyGameModule() {
  if (IGameManager* manager = GameManagerOrNull()) manager->AddCurrentAppAsGame();
}

void CEventMgr::MarkForegroundAppAsPotentialGame() {
  if (IGameManager* manager = GameManagerOrNull()) manager->MarkCurrentAppAsPotentialGame();
}

void CEventMgr::EnterGameMode() {
  // The event is set before the option is tested, so it follows the game in front even while game
  // mode is switched off.
  if (m_gameEvent) SetEvent(m_gameEvent);
  if (!IsGameModeEnabled()) return;
  for (IDevice* device : m_devices) {
    if (device->GetDeviceClass() != kPointingDevice) continue;
    auto* pointing = dynamic_cast<IPointingDevice*>(device);
    if (!pointing || !pointing->GetGameParticipate()) continue;
    int flag = 0;
    // Speed and acceleration are touched just on devices where this call succeeds; the flag it
    // fills in is not used.
    if (pointing->GetMouseDriverType(flag)) {
      if (!pointing->GetGameModeKeepSpeed()) pointing->SetSpeed(50, 50);
      if (!pointing->GetGameModeKeepAcceleration()) pointing->SetAcceleration(0);
    }
    // LeaveGameMode asks IsButtonSwapOn again to decide whether to swap back, so that answer must
    // survive ApplyButtonSwap(false).
    if (!pointing->GetGameModeKeepRightLeft() && pointing->IsButtonSwapOn()) pointing->ApplyButtonSwap(false);
    SetQualifyingTriggers(*pointing, true);
    if (pointing->GetResolutionCount() > 0)
      pointing->RegisterForResolutionButtons(m_gameWindow, kResolutionUpMessage, kResolutionDownMessage);
  }
}

void CEventMgr::LeaveGameMode() {
  if (m_gameEvent) ResetEvent(m_gameEvent);
  if (!IsGameModeEnabled()) return;
  for (IDevice* device : m_devices) {
    if (device->GetDeviceClass() != kPointingDevice) continue;
    auto* pointing = dynamic_cast<IPointingDevice*>(device);
    if (!pointing || !pointing->GetGameParticipate()) continue;
    SetQualifyingTriggers(*pointing, false);
    if (!pointing->GetGameModeKeepRightLeft() && pointing->IsButtonSwapOn()) pointing->ApplyButtonSwap(true);
    int flag = 0;
    if (pointing->GetMouseDriverType(flag)) {
      // EnterGameMode set plain values without noting the old ones, so the way back is the
      // device's stored settings, behind the same keep switches.
      if (!pointing->GetGameModeKeepAcceleration()) pointing->ApplyStoredAcceleration();
      if (!pointing->GetGameModeKeepSpeed()) pointing->ApplyStoredSpeed();
    }
    if (pointing->GetResolutionCount() > 0) pointing->UnregisterResolutionButtons();
  }
}

void CEventMgr::SuggestOnArrival(IPointingDevice& pointing) {
  // Without a user interface the driver type stays off and nothing is
  // suggested.
  if (!IsUIEnabled()) return;
  pointing.RegisterAddGameButton(m_gameWindow, 0x061E);
  bool suggested = false;
  // A missing option counts as not yet suggested. Once it is stored as true, the driver type is
  // left alone on later arrivals.
  if (!GetOptionBool(L"OSSwitchHasBeenSuggested", suggested, false) || !suggested) {
    bool useVelmaris = false;
    if (pointing.GetGameDeviceSuggestOS()) {
      SetOptionBool(L"OSSwitchHasBeenSuggested", true);
      pointing.SetMouseDriverType(false, false);
      if (IsUIEnabled()) pointing.SetAcceleration(0);
    } else if (GetOptionBool(L"GameModeSpeedUseVelmaris", useVelmaris, false)) {
      // GetOptionBool leaves its output untouched when the option is missing, so the false set
      // here is the default.
      bool coHabitation = false;
      GetOptionBool(L"CursorCoHabitation", coHabitation, false);
      // Choosing the Velmaris driver does not mark the suggestion as made, so the type is set
      // again on the next arrival; the other choice marks it and is applied once.
      if (useVelmaris) {
        pointing.SetMouseDriverType(true, coHabitation);
      } else {
        SetOptionBool(L"OSSwitchHasBeenSuggested", true);
        pointing.SetMouseDriverType(false, coHabitation);
        if (IsUIEnabled()) pointing.SetAcceleration(0);
      }
    } else {
      pointing.SetMouseDriverType(true, true);
    }
  }
  bool gamingSuggested = false;
  // The stored answer is tested first, so the device is not asked again once game mode has been
  // switched on this way.
  if ((!GetOptionBool(L"GamingSwitchHasBeenSuggested", gamingSuggested, false) || !gamingSuggested) &&
      pointing.GetGameDeviceSuggestGameMode()) {
    SetOptionBool(L"GamingSwitchHasBeenSuggested", true);
    SetGameModeEnabled(true);
  }
}

}  // namespace velmaris
