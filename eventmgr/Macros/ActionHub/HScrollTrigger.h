// The trigger behind "HorizontalScrollNotifications": one per pointing
// device with analog tilt. The device layer calls it on its own thread with
// each tilt amount; it posts the amount to its window, whose thread hands
// it as "*<amount>" to the horizontal-scroll handler running on the device
// (the device's scroll receiver). While one notification waits, further
// ones of every such trigger are dropped.
#pragma once

#include <windows.h>

#include "HiddenWnd.h"
#include "Trigger.h"

namespace orn {

class CTriggerHorizontalScroll;

class CHScrollNotifyWnd : public CTimerWnd {
 public:
  static constexpr UINT kEventMessage = WM_USER + 0x70;
  static constexpr UINT kStopMessage = WM_USER + 0x71;
  explicit CHScrollNotifyWnd(CTriggerHorizontalScroll* trigger) : m_trigger(trigger) {}

 protected:
  LRESULT OnHScrollEvent(WPARAM wParam, LPARAM lParam);
  LRESULT OnHScrollStop(WPARAM wParam, LPARAM lParam);
  CTriggerHorizontalScroll* m_trigger;
  DECLARE_MESSAGE_MAP()
};

class CTriggerHorizontalScroll : public CTrigger {
 public:
  static IMacro* Create();

  void Release() override;
  int GetClassString(CStdStr<wchar_t>& out) override;
  bool SupportsEvents(const wchar_t* events) override;
  int OnInitComplete() override;
  IDevice* GetDevice() override { return nullptr; }
  int SetDisabled(bool) override { return 0; }
  int IsDisabled() override { return 0; }
  int UnusedA() override { return 0; }
  int UnusedB() override { return 0; }

  HWND Window() const { return m_window.GetSafeHwnd(); }
  // On the window's thread: the amount to the device's scroll receiver.
  void OnHScrollEvent(int amount);
  void OnHScrollStop();

 private:
  CTriggerHorizontalScroll();
  ~CTriggerHorizontalScroll() override;
  static ULONG Callback(ULONGLONG context, DeviceEventRecord* record);
  IHandler* Receiver() const;

  CHScrollNotifyWnd m_window;
  RegistrationHandle m_registration = 0;
};

}  // namespace orn
