#include "ButtonLauncher.h"

#include <new>

#include "HandlerSet.h"
#include "Wait.h"

namespace orn {

CHandlerButtonLauncher::CHandlerButtonLauncher() { DefineParamInt(L"ButtonID", 0); }

IMacro* CHandlerButtonLauncher::Create() { return new (std::nothrow) CHandlerButtonLauncher; }

int CHandlerButtonLauncher::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"HandlerButtonLauncher\"  ";
  return 1;
}

int CHandlerButtonLauncher::Go(const wchar_t* argument, ITrigger* trigger) { return Run(argument, trigger, true); }

int CHandlerButtonLauncher::Stop(const wchar_t* argument, ITrigger* trigger, int) {
  return Run(argument, trigger, false);
}

int CHandlerButtonLauncher::Run(const wchar_t* argument, ITrigger* trigger, bool press) {
  int number = 0;
  GetParamInt(L"ButtonID", number);
  if (!trigger) return 0;
  IDevice* device = trigger->GetDevice();
  if (!device) return 1;
  IButton* button = nullptr;
  for (int index = 0;; ++index) {
    button = device->GetButton(index);
    if (!button) return 1;
    if (button->GetNumber() == number) break;
  }
  ITrigger* target = button->GetTrigger();
  ITriggerState* state = target ? target->GetState(0) : nullptr;
  CHandlerSet* set = state ? state->GetHandlerSet() : nullptr;
  if (!set) return 1;
  // The target's set may hold this launcher again, or one that leads here.
  if (m_running) return 1;
  m_running = true;
  for (int index = 0; IHandler* handler = set->GetHandler(index); ++index) {
    if (press)
      handler->Go(argument, trigger);
    else
      handler->Stop(argument, trigger, 0);
  }
  m_running = false;
  return 1;
}

// ---------------------------------------------------------------------------
IMacro* CHandlerRecordGame::Create() { return new (std::nothrow) CHandlerRecordGame; }

int CHandlerRecordGame::GetClassString(CStdStr<wchar_t>& out) {
  out.Format(L"Class=\"%ls\"  ", L"HandlerRecordGame");
  return 1;
}

int CHandlerRecordGame::Go(const wchar_t*, ITrigger* trigger) {
  IDevice* device = trigger ? trigger->GetDevice() : nullptr;
  if (!dynamic_cast<IPointingDevice*>(device)) return 0;
  if (!m_host) return 1;
  m_host->NotifyGameModule();
  bool notify = false;
  m_host->GetOptionBool(L"GameModeNotification", notify, false);
  if (notify) {
    static cWave sound;
    sound.play(L"AG_MarkGame", cWave::PLAY_ONCE);
  }
  return 1;
}

}  // namespace orn
