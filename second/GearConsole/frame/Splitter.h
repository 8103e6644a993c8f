// The frame's client area: a static splitter of one row and two columns,
// the left pane in column 0 and every page view in column 1, of which one is
// shown; and the frame's plain child window, its first command target.
#pragma once

#include <map>

#include "Afx.h"

namespace gearconsole {

class TarvSplitter : public CSplitterWnd {
  DECLARE_DYNAMIC(TarvSplitter)
 public:
  TarvSplitter();
  ~TarvSplitter() override;

  // A further view of that class in the pane, shown there; its identifier
  // (1, 2, ... never reused), or -1 when it could not be made.
  int AddView(int row, int column, CRuntimeClass* viewClass, CCreateContext* context);
  // Shows the view in its own pane, hiding the one shown there; the page is
  // told it is shown again. An unknown identifier does nothing.
  void ShowView(int id);
  // Takes the pane's view out of it; its identifier, or -1 when none.
  int HideView(int row, int column);
  CWnd* GetView(int id) const;
  void GetViewPane(int id, int& row, int& column) const;
  CWnd* GetPaneView(int row, int column, int& id) const;
  void ShowViewInPane(int row, int column, int id);
  int GetCurrentViewId() const { return m_currentViewId; }

 protected:
  void OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect) override;
  void OnHScroll(UINT code, UINT position, CWnd* scrollBar);

 private:
  static int PaneKey(int row, int column) { return (row & 0xFFFF) | (column << 16); }

  int m_currentViewId = -1;
  std::map<int, int> m_paneToView;
  std::map<int, int> m_viewToPane;
  std::map<int, CWnd*> m_viewToWindow;
  int m_nextViewId = 1;

  DECLARE_MESSAGE_MAP()
};

class CChildView : public CWnd {
  DECLARE_DYNAMIC(CChildView)
 public:
  CChildView() = default;
  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;

 protected:
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
