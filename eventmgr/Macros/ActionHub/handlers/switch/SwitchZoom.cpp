/*
 * Turns a held switch position into a series of zoom steps. Go notes the held position in the
 * class-wide state, starts the repeater once and pushes a step size and direction to the object's
 * queue. RunStep makes the step on the worker and answers a wait, which a later repeated Go hands
 * to the repeater as its delay. Stop clears the held flags and ends the repeat; the step counter
 * it sets to zero makes the next press read the settings again.
 */
#include "SwitchZoom.h"

#include <algorithm>
#include <new>

#include "ZoomRules.h"
#include "ZoomStepQueue.h"
#include "ZoomSupport.h"

namespace orn {

// Values below 5 count as 4, so a quarter is at least 1. A factor of 50 gives 12, 25, 37 and 50.
void SwitchZoomState::SetFactor(int value) {
  factor = value < 5 ? 4 : value;
  quarter = factor / 4;
  half = factor / 2;
  threeQuarter = factor * 3 / 4;
  full = factor;
}

int SwitchZoomState::NextStepSize() {
  if (acceleration == 0) return fastOutHeld ? full : quarter;
  // A small factor grows by one with each accelerated step until it reaches 20, and the four sizes
  // follow it.
  if (factor < 20) SetFactor(factor + 1);
  if (fastOutHeld) return threeQuarter;
  // The size climbs from a quarter to a half and stays there. With factor 50 and acceleration 2,
  // step 0 gives 12, step 3 gives 12 + 6 * 13 / 10 = 19, and step 5 onwards gives 25.
  const int n = stepCounter++;
  return quarter + std::min(n * acceleration, 10) * (half - quarter) / 10;
}

// Larger sizes wait less: 12 gives 244 ms, 50 gives 65 and 100 or more gives 45. When slow, 65
// doubles to 130, while 244 is over 200 and triples to 732.
int SwitchZoomWait(int stepSize, bool slow) {
  const int wait = stepSize < 50 ? 300 - std::max(stepSize, 1) * 47 / 10 : 65 + (50 - std::min(stepSize, 100)) * 2 / 5;
  if (!slow) return wait;
  return wait <= 200 ? wait * 2 : wait * 3;
}

CSwitchZoomHandler::CSwitchZoomHandler(SwitchZoomState& state, bool fiveSwitch)
    : m_zoom(state), m_five(fiveSwitch), m_dialog(nullptr, this, 1, 100) {
  DefineParamInt(L"ZoomFactor", 50);
  DefineParamInt(L"Acceleration", 0);
  DefineParamInt(L"MyButton", 0);
  DefineParamBool(L"ShowUIDlg2", true);
  m_queue = ZoomStepQueue::Create(1, &CSwitchZoomHandler::RunStep, &m_zoom, ZoomStepQueue::WhenFull::kReplace);
  if (m_five) m_zoom.slow = false;
}

CSwitchZoomHandler::~CSwitchZoomHandler() {
  // The worker ends (or is given up on) before the object it calls goes.
  m_queue.reset();
  if (m_dialog.GetSafeHwnd()) m_dialog.DestroyWindow();
}

// Matches the StartZoomSupport call in the Create functions, so objects have to end through here.
void CSwitchZoomHandler::Release() {
  EndZoomSupport();
  delete this;
}

int CSwitchZoomHandler::RunStep(void* context, int stepSize, int direction) {
  const auto* state = static_cast<const SwitchZoomState*>(context);
  // The step size does not reach the zoom itself; it only shortens or lengthens the wait, so
  // acceleration means more frequent steps.
  ZoomStep(direction * 120, state->target);
  return SwitchZoomWait(stepSize, state->slow);
}

bool CSwitchZoomHandler::ReadSettings() {
  if (m_five) m_zoom.slow = false;
  IXMLSaved* source = this;
  // The keyboard's zoom button, when the device has one, gives the settings.
  ITrigger* own = m_owner ? m_owner->GetTrigger() : nullptr;
  IDevice* device = own ? own->GetDevice() : nullptr;
  if (device) {
    bool flag = false;
    ITriggerState* state = nullptr;
    ITriggerState* second = nullptr;
    IButton* zoomButton = device->FindZoomButton(flag, state, second, nullptr);
    ITrigger* zoomTrigger = zoomButton ? zoomButton->GetTrigger() : nullptr;
    if (zoomTrigger && m_host) {
      IHandler* handler = m_host->FindTriggerHandler(zoomTrigger, L"ButtonDownUp", false);
      // The device has a zoom button but no handler to take settings from, so Go gives up with 0
      // and pushes no step.
      if (!handler) return false;
      source = handler;
      if (m_five) m_zoom.slow = true;
    }
  }
  int factor = 50, acceleration = 0;
  if (!source->GetParamInt(L"ZoomFactor", factor)) factor = 50;
  source->GetParamInt(L"Acceleration", acceleration);
  m_zoom.SetFactor(factor);
  m_zoom.acceleration = acceleration;
  return true;
}

void CSwitchZoomHandler::Push(int direction) {
  // Asking for the size also moves the acceleration on, even if the queue later replaces this step
  // with a newer one.
  const int size = m_zoom.NextStepSize();
  if (m_queue) m_queue->Push(size, direction);
}

int CSwitchZoomHandler::Go(const wchar_t* argument, ITrigger* trigger) {
  // The wait after the last step the worker made; the repeater's tick
  // that called this Go takes it up.
  if (m_queue && IsRepeating())
    if (const int wait = m_queue->TakeResult()) SetRepeatDelay(wait);
  int myButton = 0;
  GetParamInt(L"MyButton", myButton);
  int position = SwitchPosition(argument);
  m_zoom.target = nullptr;
  // With "MyButton" set, the argument number is the target window's handle, and the parameter
  // names the position instead.
  if (myButton != 0) {
    m_zoom.target = reinterpret_cast<HWND>(static_cast<INT_PTR>(position));
    position = myButton;
  }
  // The counter stays 0 without acceleration and in fast-out, so there the settings are read for
  // every step. Once it counts, they are left alone, which keeps the growth of a small factor.
  if (m_zoom.stepCounter == 0 && !ReadSettings()) return 0;

  int direction = 0;
  int comparison = 0;
  bool decided = false;
  if (position == 9) {
    m_zoom.held = true;
    direction = 1;
  } else if (m_five && position == 10) {
    m_zoom.fastOutHeld = true;
    direction = -1;
  } else if ((m_five && position == 11) || (!m_five && position == 10)) {
    m_zoom.held = true;
    direction = -1;
  } else if (m_five && (position == 12 || position == 13)) {
    // During a repeat the reset positions do nothing: the running position differs from theirs, so
    // no step is pushed either.
    if (m_zoom.repeating) {
      comparison = m_zoom.repeatingPosition;
      decided = true;
    } else {
      ZoomReset();
    }
  }
  if (!decided) {
    if (m_zoom.repeating) {
      comparison = m_zoom.repeatingPosition;
    } else if (m_zoom.held || m_zoom.fastOutHeld) {
      // Only the first held position starts the repeater; it then owns the repeat until Stop.
      CHandlerRepeater::Go(argument, trigger);
      m_zoom.repeatingPosition = position;
      m_zoom.repeating = true;
      comparison = position;
    } else {
      comparison = m_zoom.repeatingPosition;
    }
  }
  // A second position pressed during a repeat fails this test and adds no steps of its own.
  if (comparison == position) Push(direction);
  return 1;
}

int CSwitchZoomHandler::Stop(const wchar_t* argument, ITrigger*, int) {
  int position = 0;
  GetParamInt(L"MyButton", position);
  if (position == 0) position = SwitchPosition(argument);
  if (m_five) {
    if (position == 9) {
      StopTimer();
      m_zoom.held = false;
      // The next press starts the acceleration afresh and reads the settings again.
      m_zoom.stepCounter = 0;
    } else if (position == 10) {
      m_zoom.fastOutHeld = false;
    } else if (position == 11) {
      m_zoom.held = false;
      m_zoom.stepCounter = 0;
    }
    if (m_zoom.fastOutHeld) return 1;
    if (!m_zoom.held && m_zoom.repeating) {
      StopTimer();
      m_zoom.repeating = false;
    }
    return 1;
  }
  // Releasing either position ends the run, even if the other is still down.
  if (position == 9 || position == 10) {
    StopTimer();
    m_zoom.held = false;
    m_zoom.stepCounter = 0;
  } else if (m_zoom.held) {
    return 1;
  }
  if (m_zoom.repeating) {
    StopTimer();
    m_zoom.repeating = false;
  }
  return 1;
}

bool CSwitchZoomHandler::PanelShown() {
  // The panel counts as shown unless the parameter says otherwise.
  bool shown = true;
  GetParamBool(L"ShowUIDlg2", shown);
  return shown;
}

int CSwitchZoomHandler::CreateConfigWindow(CWnd* parent, int x, int y) {
  return PanelShown() ? ShowEmbeddedPanel(m_dialog, CHandlerZoomDlg::IDD, parent, x, y) : 0;
}

int CSwitchZoomHandler::DestroyConfigWindow() {
  if (PanelShown() && m_dialog.GetSafeHwnd()) m_dialog.DestroyWindow();
  return 1;
}

SwitchZoomState& CHandlerFiveSwitchZoomBtns::State() {
  // Built on first use and kept until the program ends, so a worker can still read it after its
  // object is gone.
  static SwitchZoomState state;
  return state;
}

CHandlerFiveSwitchZoomBtns::CHandlerFiveSwitchZoomBtns() : CSwitchZoomHandler(State(), true) {}

IMacro* CHandlerFiveSwitchZoomBtns::Create() {
  StartZoomSupport();
  return AsMacro(new (std::nothrow) CHandlerFiveSwitchZoomBtns);
}

SwitchZoomState& CHandlerTwoSwitchZoomBtns::State() {
  static SwitchZoomState state = [] {
    SwitchZoomState s;
    // Set once here; ReadSettings changes this flag for the five-switch class only.
    s.slow = true;
    return s;
  }();
  return state;
}

CHandlerTwoSwitchZoomBtns::CHandlerTwoSwitchZoomBtns() : CSwitchZoomHandler(State(), false) {}

IMacro* CHandlerTwoSwitchZoomBtns::Create() {
  StartZoomSupport();
  return AsMacro(new (std::nothrow) CHandlerTwoSwitchZoomBtns);
}

}  // namespace orn
