// CButtonST and CWinXPButtonST, the flat button kit: an owner-drawn push
// button with colours for the pointer over it, away from it and focused,
// an icon beside its text, a pressed look that shifts the content, and an
// optional drop-down menu shown under it when it is clicked. CWinXPButtonST
// adds rounded corners. Derived classes may draw the background and the
// border themselves.
#pragma once

#include <memory>

#include "Afx.h"
#include "BCMenu.h"

class CButtonST : public CButton {
  DECLARE_DYNAMIC(CButtonST)
 public:
  enum Colour { BTNST_COLOR_BK_IN, BTNST_COLOR_FG_IN, BTNST_COLOR_BK_OUT, BTNST_COLOR_FG_OUT, BTNST_COLOR_BK_FOCUS,
                BTNST_COLOR_FG_FOCUS, BTNST_MAX_COLORS };
  enum Align { ST_ALIGN_HORIZ, ST_ALIGN_VERT, ST_ALIGN_HORIZ_RIGHT };

  CButtonST();
  ~CButtonST() override;

  // Icons for the pointer over the button and otherwise; the button owns
  // neither.
  void SetIcon(HICON in, HICON out);
  void SetAlign(Align align, BOOL repaint = TRUE);
  void SetColor(Colour which, COLORREF colour, BOOL repaint = TRUE);
  COLORREF GetColor(Colour which) const { return m_colours[which]; }
  // How far the content moves down while pressed.
  void SetPressedStyle(int shift, BOOL repaint = TRUE);
  void SetBorderColor(COLORREF colour) { m_borderColour = colour; }
  COLORREF GetBorderColor() const { return m_borderColour; }

  // The drop-down menu: a new, empty one whose commands go to the owner
  // (the old one is destroyed); null when none is attached.
  BCMenu* CreateDropDownMenu(HWND owner);
  BCMenu* GetDropDownMenu() const { return m_menu.get(); }
  void DestroyDropDownMenu() { m_menu.reset(); }

  bool IsPointerOver() const { return m_over; }

  void DrawItem(DRAWITEMSTRUCT* item) override;
  void PreSubclassWindow() override;

 protected:
  // The background and the border; pressed: the button is held or its menu
  // is open.
  virtual void OnDrawBackground(CDC* dc, const CRect& rect, bool pressed);
  virtual void OnDrawBorder(CDC* dc, const CRect& rect, bool pressed);

  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  BOOL OnClicked();

 public:
  // The menu under the button; FALSE without one.
  BOOL ShowDropDownMenu() { return OnClicked(); }

 protected:
  DECLARE_MESSAGE_MAP()

 protected:
  COLORREF m_colours[BTNST_MAX_COLORS];
  COLORREF m_borderColour;
  HICON m_iconIn = nullptr, m_iconOut = nullptr;
  Align m_align = ST_ALIGN_HORIZ;
  int m_pressedShift = 1;
  bool m_over = false;
  bool m_menuOpen = false;
  bool m_focus = false;
  std::unique_ptr<BCMenu> m_menu;
  HWND m_menuOwner = nullptr;
};

class CWinXPButtonST : public CButtonST {
  DECLARE_DYNAMIC(CWinXPButtonST)
 public:
  void SetRounded(BOOL rounded, BOOL repaint = TRUE);
  bool IsRounded() const { return m_rounded; }

 protected:
  void OnDrawBackground(CDC* dc, const CRect& rect, bool pressed) override;
  void OnDrawBorder(CDC* dc, const CRect& rect, bool pressed) override;

  bool m_rounded = false;
};
