// A borderless text button that looks like a hyperlink: an optional small
// picture, then its caption, over a captured copy of the parent's
// background; a brighter caption and a hand cursor under the mouse.
#pragma once

#include <memory>
#include <string>

#include "Afx.h"
#include "Picture.h"

namespace gearconsole {

class CHyperButtonEx : public CButton {
  DECLARE_DYNAMIC(CHyperButtonEx)
 public:
  CHyperButtonEx();
  ~CHyperButtonEx() override;

  // False, no picture kept, when the file holds no image. No repaint.
  bool SetImage(const std::wstring& path);
  void SetFont(const wchar_t* face, int height, int weight);
  void SetNormalColor(COLORREF colour) { m_normalColor = colour; }
  void SetHoverColor(COLORREF colour) { m_hoverColor = colour; }
  // The layout's font, underline off; false, nothing changed, without one.
  bool SetLayoutFont(CFont* font);
  // The parent's painted client area (in the DC) under the button becomes
  // its background; the button takes the size of caption and picture.
  void CaptureBackground(HDC dc);

  void PreSubclassWindow() override;
  BOOL PreTranslateMessage(MSG* msg) override { return CButton::PreTranslateMessage(msg); }
  void DrawItem(DRAWITEMSTRUCT* item) override;

  bool IsHovered() const { return m_hover; }
  HFONT CaptionFont() const { return m_font; }
  bool HasBackground() const { return m_background != nullptr; }
  static constexpr UINT_PTR kHoverTimer = 1;

 protected:
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);

 private:
  HBITMAP m_background = nullptr;
  std::unique_ptr<cPicture> m_picture;
  HFONT m_font = nullptr;
  COLORREF m_normalColor = 0x8C0000, m_hoverColor = 0xFF0000, m_disabledColor;
  bool m_pressed = false, m_hover = false;
  HCURSOR m_hand;

  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
