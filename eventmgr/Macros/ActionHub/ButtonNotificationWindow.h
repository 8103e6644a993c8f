// The hidden window a button trigger registers with its device: the device
// layer delivers each notification for the trigger's buttons to it as a
// window message, and the window turns the message into a trigger event.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

#include "HiddenWnd.h"
#include "StdStr.h"

namespace orn {

class CTriggerButtonPress;

// The messages a trigger registers for, by its notification type.
constexpr UINT kButtonMessage = WM_USER + 0x64;  // press and release of one button
constexpr UINT kNumberMessage = WM_USER + 0x65;
constexpr UINT kPulseMessage = WM_USER + 0x66;
constexpr UINT kTextMessage = WM_USER + 0x67;  // sent, with a text record
constexpr UINT kValueMessage = WM_USER + 0x68;
constexpr UINT kPulseMessage2 = WM_USER + 0x69;
constexpr UINT kMultiButtonMessage = WM_USER + 0x6A;
constexpr UINT kSlashValueMessage = WM_USER + 0x6B;
constexpr UINT kCodeMessage = WM_USER + 0x6C;
constexpr UINT kCode7Message = WM_USER + 0x6D;

// lParam of kButtonMessage when the device layer acknowledges a
// registration; wParam then carries the registration handle.
constexpr LPARAM kRegistrationAcknowledged = 0xFFF5FFF5;

// What wParam of kTextMessage points to; valid during the sent message.
struct ButtonTextRecord {
  BYTE reserved[24];
  const wchar_t* text;
  LONG count;  // characters
};
static_assert(offsetof(ButtonTextRecord, text) == 24, "device layer record");
static_assert(offsetof(ButtonTextRecord, count) == 32, "device layer record");

class CButtonNotificationWindow : public CHiddenWnd {
 public:
  CButtonNotificationWindow() = default;

  using CHiddenWnd::Create;
  // 0 when the trigger is null or the window cannot be made.
  int Create(CTriggerButtonPress* trigger, int button);
  // The same for a trigger of several buttons; the list is taken over and
  // the caller's copy is left empty in every case.
  int CreateMulti(CTriggerButtonPress* trigger, std::vector<int>& buttons);

  afx_msg LRESULT OnWindowsButtonEvent(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnMultiButtonEvent(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnButtonNumberEvent(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnButtonPulseEvent(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnButtonTextEvent(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnButtonValueEvent(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnButtonSlashValueEvent(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnButtonCodeEvent(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnButtonCode7Event(WPARAM wParam, LPARAM lParam);

 private:
  // The button and state of a button parameter as the trigger's device
  // class packs them; false for a device of another class.
  bool Decode(WPARAM wParam, int& button, int& state) const;
  void Report(const CStdStr<wchar_t>& argument, bool pressed);

  CTriggerButtonPress* m_trigger = nullptr;
  int m_button = 0;
  std::vector<int> m_buttons;

  DECLARE_MESSAGE_MAP()
};

}  // namespace orn
