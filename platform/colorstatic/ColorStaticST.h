// CColorStaticST, the colour-static kit: a static control (bound by
// subclassing) with its own text and background colours, whose text colour
// can blink between two colours.
#pragma once

#include "Afx.h"
#include "AfxSheet.h"

class CColorStaticST : public CStatic {
 public:
  enum { ST_FLS_SLOW = 2000, ST_FLS_NORMAL = 1000, ST_FLS_FAST = 500 };

  CColorStaticST();
  ~CColorStaticST() override;

  void SetTextColor(COLORREF colour);
  COLORREF GetTextColor() const { return m_textColour; }
  // The background behind the text; without one the parent's colouring
  // shows.
  void SetBkColor(COLORREF colour);
  void SetBlinkTextColors(COLORREF first, COLORREF second);
  // Alternates the text between the two blink colours every elapse ms;
  // stopping brings back the plain text colour.
  void StartTextBlink(BOOL start, UINT elapse = ST_FLS_NORMAL);
  bool IsBlinking() const { return m_blinking; }
  // The colour the text is drawn in now.
  COLORREF CurrentTextColor() const;

 protected:
  HBRUSH CtlColor(CDC* dc, UINT kind);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  static constexpr UINT_PTR kBlinkTimer = 0x5354;
  COLORREF m_textColour;
  COLORREF m_blink[2];
  bool m_blinking = false;
  bool m_second = false;
  bool m_hasBk = false;
  HBRUSH m_bkBrush = nullptr;
  COLORREF m_bkColour = 0;
};
