// "LockPopup": a short-lived pop-up with the new state of a lock key, one
// line of bold black text in a light grey box at the bottom right of the
// screen, beside the taskbar, on top without taking the focus; it closes
// after its visible time or at a mouse click. Each handler has its own.
#pragma once

#include <windows.h>

#include "Afx.h"
#include "Handler.h"

namespace orn {

class CLockPopupWnd : public CWnd {
 public:
  CLockPopupWnd();
  ~CLockPopupWnd() override;

  // Shows the text, or puts it into the window already shown (re-sized and
  // re-placed, its time counted afresh). Nothing with a visible time of 0.
  void Show(const wchar_t* text);
  // Sizes the window to its text with the text height as margin, its
  // bottom right corner at the free area's beside the taskbar.
  void Layout();
  int TextHeight() const { return m_textHeight; }

  static constexpr UINT_PTR kTimerId = 101;

 protected:
  afx_msg LRESULT OnCreateMessage(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnTimerMessage(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnPaintMessage(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnButtonDown(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  CFont m_font;
  int m_textHeight = 0;
  int m_visibleTime = 0;
};

class CHandlerLockPopup : public CHandler {
 public:
  CHandlerLockPopup() = default;
  ~CHandlerLockPopup() override;

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // The argument is a lock-key change code; false for a null trigger.
  int Go(const wchar_t* argument, ITrigger* trigger) override;

  CLockPopupWnd& Popup() { return m_popup; }

 private:
  CLockPopupWnd m_popup;
};

}  // namespace orn
