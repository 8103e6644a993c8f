// CTextProgressCtrl, the text progress-bar kit: a progress bar (bound by
// subclassing) painted by the object in its own bar and background colours,
// that can write its position as a percentage over the bar and run a
// marquee (a block gliding through the bar) on a window timer.
#pragma once

#include "Afx.h"
#include "AfxCtrl.h"

class CTextProgressCtrl : public CProgressCtrl {
 public:
  CTextProgressCtrl();
  ~CTextProgressCtrl() override;

  void SetBarColor(COLORREF colour);
  void SetBgColor(COLORREF colour);
  void SetTextColor(COLORREF colour);
  COLORREF GetBarColor() const { return m_bar; }
  COLORREF GetBgColor() const { return m_background; }
  // "%d%%" of the position within the range, centred over the bar.
  void SetShowPercent(BOOL show);
  BOOL GetShowPercent() const { return m_showPercent; }
  // The percentage text as drawn now ("" while not shown or in a marquee).
  CString GetPercentText() const;
  // The marquee block, in percent of the range.
  void SetMarqueeOptions(int blockPercent);
  // Starts (one step every interval ms) or stops the marquee.
  void SetMarquee(BOOL on, UINT intervalMs);
  BOOL IsMarquee() const { return m_marquee; }

 protected:
  afx_msg void OnPaint();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  afx_msg LRESULT OnSetPos(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  static constexpr UINT_PTR kMarqueeTimer = 0x5450;
  COLORREF m_bar;
  COLORREF m_background;
  COLORREF m_text;
  BOOL m_showPercent = FALSE;
  BOOL m_marquee = FALSE;
  int m_blockPercent = 10;
  int m_marqueeAt = 0;  // block start, percent of the range
};
