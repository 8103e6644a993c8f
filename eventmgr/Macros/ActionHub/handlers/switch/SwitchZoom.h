// The switch zoom handlers: the five-switch one zooms in (9), out fast
// (10), out (11) and back to normal size (12, 13); the two-switch one in (9)
// and out (10). While a position is held the repeater asks for a step at
// each tick; the object's own worker runs the step and then sets the wait
// before the next one from the step's size, which grows with
// "Acceleration". Steps that come while one runs replace each other.
#pragma once

#include <memory>

#include "HandlerHelpLauncher.h"
#include "HandlerRepeater.h"
#include "SwitchModel.h"
#include "ZoomHandler.h"

namespace orn {

class ZoomStepQueue;

// What one switch zoom class keeps for all of its objects.
struct SwitchZoomState {
  HWND target = nullptr;
  int factor = 50;
  int acceleration = 0;
  int quarter = 12, half = 25, threeQuarter = 37, full = 50;
  bool held = false;
  bool fastOutHeld = false;  // five-switch position 10
  bool repeating = false;
  int repeatingPosition = 0;
  int stepCounter = 0;
  bool slow = false;  // the zoom button's settings: longer waits

  void SetFactor(int value);
  // The size of the next step (counted outside fast-out when accelerating).
  int NextStepSize();
};

// The wait in ms after a step of the size; lengthened when slow.
int SwitchZoomWait(int stepSize, bool slow);

class CSwitchZoomHandler : public CHandlerRepeater, public CHandlerHelpLauncher {
 public:
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;
  void Cancel(ITrigger*) override { StopTimer(); }
  int CreateConfigWindow(CWnd* parent, int x, int y) override;
  int DestroyConfigWindow() override;
  CWnd* GetConfigWindow() override { return &m_dialog; }
  void Release() override;

 protected:
  CSwitchZoomHandler(SwitchZoomState& state, bool fiveSwitch);
  ~CSwitchZoomHandler() override;

 private:
  // On the worker: the step, answering the wait that follows it. It reads
  // only the class's state, which outlives every object.
  static int RunStep(void* state, int stepSize, int direction);
  bool ReadSettings();
  bool PanelShown();
  void Push(int direction);

  SwitchZoomState& m_zoom;
  const bool m_five;
  CHandlerZoomDlg m_dialog;
  std::unique_ptr<ZoomStepQueue> m_queue;
};

// "FiveSwitchZoom".
class CHandlerFiveSwitchZoomBtns : public CSwitchZoomHandler {
 public:
  static IMacro* Create();
  static SwitchZoomState& State();
  int GetClassString(CStdStr<wchar_t>& out) override { return SwitchClassString(out, L"FiveSwitchZoom"); }

 private:
  CHandlerFiveSwitchZoomBtns();
};

// "TwoSwitchZoom": always slow.
class CHandlerTwoSwitchZoomBtns : public CSwitchZoomHandler {
 public:
  static IMacro* Create();
  static SwitchZoomState& State();
  int GetClassString(CStdStr<wchar_t>& out) override { return SwitchClassString(out, L"TwoSwitchZoom"); }

 private:
  CHandlerTwoSwitchZoomBtns();
};

}  // namespace orn
