// "DPISwitcher": a mouse button switches the mouse's pointer resolution
// between a high and a low level, lighting the device's level indicator for
// 1500 ms after the last press. The first handler on a mouse sets the high
// level when its parameters are loaded; the event manager's refresh writes
// the current level again. The panel has one slider per level in hundreds.
#pragma once

#include "Handler.h"
#include "HiddenWnd.h"
#include "OrnXML.h"

namespace orn {

class CHandlerDPISwitcher;

class CHandlerDPISwitcherDialog : public ornxml::CXMLDialog {
 public:
  enum { IDD = 15123, IDC_HIGH = 17102, IDC_LOW = 17103 };
  CHandlerDPISwitcherDialog(CWnd* parent, CHandlerDPISwitcher* handler);

  BOOL OnInitDialog() override;

 protected:
  // Either slider within 1 to 15 writes both levels at once.
  LRESULT OnHScroll(WPARAM wParam, LPARAM lParam);

  CHandlerDPISwitcher* m_handler;

  DECLARE_MESSAGE_MAP()
};

class CHandlerDPISwitcher : public HandlerWithConfigDlg<CHandlerDPISwitcherDialog, CHandlerDPISwitcher> {
 public:
  CHandlerDPISwitcher();
  ~CHandlerDPISwitcher() override;
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // Flips the level (also without a pointing device) and applies it with
  // the indicator.
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  void Refresh() override;
  int OnParamsLoaded() override;

  bool IsHigh() const { return m_level; }
  bool IndicatorTimerRunning() const { return m_timer.IsTimerRunning(); }

 private:
  // The device's handle, or 0 without a pointing device.
  DeviceHandle ApplyLevel(ITrigger* trigger, bool high, bool indicator);
  static void OnIndicatorTimer(long long handle);

  bool m_level = true;
  CTimerWnd m_timer;
};

}  // namespace orn
