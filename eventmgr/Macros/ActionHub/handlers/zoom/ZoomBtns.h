// "ZoomBtns": dedicated zoom keys. A press zooms the program in front by
// "ActionName" steps (0: back to normal size); 500 ms after the last
// release of a stepping key the level goes to the device's displays.
#pragma once

#include "Handler.h"
#include "VolumeMonitor.h"

namespace orn {

struct IHandlerZoomBtns {
  virtual void SetActionName(int steps) = 0;
  virtual int Go(const wchar_t* argument, ITrigger* trigger) = 0;
};

class CHandlerZoomBtns : public CHandler, public IHandlerZoomBtns {
 public:
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // The argument text is the browser rules' target window, as a number.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;
  int CreateConfigWindow(CWnd*, int, int) override { return 0; }
  int DestroyConfigWindow() override { return 0; }
  CWnd* GetConfigWindow() override { return nullptr; }
  void ShowState(ITrigger* trigger) override;
  void SetActionName(int steps) override;

  // The library's one level timer; it exists only when a handler was made
  // while the zoom support was stopped.
  static bool HasStateTimer();

 private:
  CHandlerZoomBtns();
  ~CHandlerZoomBtns() override;
  int Steps();
};

}  // namespace orn
