// The heading of a settings section: its caption, a short underlined link
// ("(more info)") that alone reacts to the mouse and posts a click to the
// parent, and a rule to the right of the link.
#pragma once

#include <string>

#include "Afx.h"

namespace gearconsole {

class CSectionHyperlink : public CButton {
  DECLARE_DYNAMIC(CSectionHyperlink)
 public:
  CSectionHyperlink();
  ~CSectionHyperlink() override;

  // The setters take effect at the next paint.
  void SetColors(COLORREF normal, COLORREF hover, COLORREF pressed) {
    m_normal = normal;
    m_hoverColor = hover;
    m_pressedColor = pressed;
  }
  void HideSectionLine() { m_rule = false; }
  void SetWrapCaption() { m_wrap = true; }
  void SetLinkText(const std::wstring& text) { m_linkText = text; }
  // The rule ends 40 pixels left of x; repaints.
  void SetLineLength(int x);
  // Caption and link fonts from the font's description (the link's
  // underlined); false, nothing changed, without a font or when the caption
  // font cannot be made.
  bool SetLayoutFont(CFont* font);

  void PreSubclassWindow() override;
  void DrawItem(DRAWITEMSTRUCT* item) override;

  const RECT& LinkRect() const { return m_link; }
  bool IsHovered() const { return m_hover; }
  bool IsPressed() const { return m_pressed; }
  HFONT CaptionFont() const { return m_captionFont; }
  HFONT LinkFont() const { return m_linkFont; }
  const std::wstring& LinkText() const { return m_linkText; }
  static constexpr UINT_PTR kHoverTimer = 666, kHoverTimer2 = 667, kPressTimer = 668;

 protected:
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }

 private:
  bool m_rule = true, m_wrap = false;
  int m_ruleEnd = 400;
  bool m_pressed = false, m_hover = false;
  RECT m_link{};
  HFONT m_captionFont, m_linkFont;
  COLORREF m_normal = 0x0A0C9B, m_hoverColor = 0x96E1ED, m_pressedColor = 0x193264;
  std::wstring m_linkText = L"(more info)";

  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
