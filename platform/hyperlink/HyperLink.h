// CHyperLink, the link control kit: a static control (bound by
// subclassing) drawn in link colours, underlined, with the hand cursor,
// that opens its address with the shell when it is clicked.
#pragma once

#include "Afx.h"

class CHyperLink : public CStatic {
  DECLARE_DYNAMIC(CHyperLink)
 public:
  CHyperLink();
  ~CHyperLink() override;

  // The address opened on a click; the window text when empty.
  void SetURL(const wchar_t* url) { m_url = url ? url : L""; }
  CString GetURL() const { return m_url; }
  void SetColours(COLORREF link, COLORREF visited, COLORREF hover);
  void SetUnderline(BOOL underline);
  bool IsVisited() const { return m_visited; }
  // Opens the address; false when the shell could not.
  bool Open();
  // With it set a click opens nothing and reaches the parent as the
  // control's command (STN_CLICKED) instead.
  void SetNotifyParent(bool notify) { m_notifyParent = notify; }
  // The cursor of every link over which the pointer rests; null: the hand.
  static void SetLinkCursor(HCURSOR cursor);

  void PreSubclassWindow() override;

 protected:
  HBRUSH CtlColor(CDC* dc, UINT kind);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  BOOL OnClicked();
  DECLARE_MESSAGE_MAP()

  static HCURSOR s_linkCursor;
  CString m_url;
  COLORREF m_link = RGB(0, 0, 238), m_visitedColour = RGB(85, 26, 139), m_hoverColour = RGB(0, 102, 255);
  bool m_underline = true, m_visited = false, m_over = false, m_notifyParent = false;
  CFont m_font;
  HCURSOR m_hand;
};
