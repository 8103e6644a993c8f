// The small controls the pages put on their dialogs by subclassing: the
// help button behind a caption, the list of buttons, programs and music
// lists, the coloured label, and the rising picture of the orientation page.
#pragma once

#include "Afx.h"
#include "AfxList.h"
#include "DibButton.h"
#include "TransparentBitmap.h"

namespace ornui {

class CHelpButton : public CHovButton {
 public:
  ~CHelpButton() override = default;
  void PreSubclassWindow() override;
};

class CQEListCtrl : public CListCtrl {
 public:
  CQEListCtrl() = default;
  ~CQEListCtrl() override;

  void PreSubclassWindow() override;
  int GetFocusedItem() const;
  // The first selected item, else the focused one, else -1.
  int GetCurrentItem() const;
  // One item selected and focused; an index past the end clears them all.
  BOOL SelectItem(int index);
  int AutoSizeColumns();
  void EnsureSmallImageList(int type);

 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
  DECLARE_MESSAGE_MAP()

  void KeepSelection();
  CImageList m_images;
};

class CKLabel : public CStatic {
  DECLARE_DYNAMIC(CKLabel)
 public:
  CKLabel();
  ~CKLabel() override = default;
  void SetTextColor(COLORREF colour) { m_colour = colour; }
  COLORREF GetTextColor() const { return m_colour; }
  // Lines broken at words within the label, instead of one line.
  void SetWordWrap(bool wrap) { m_wordWrap = wrap; }
  virtual void DrawItem(DRAWITEMSTRUCT* item);
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  DECLARE_MESSAGE_MAP()

  COLORREF m_colour;
  bool m_wordWrap = false;
};

class CSkyStatic : public CStatic {
 public:
  CSkyStatic();
  ~CSkyStatic() override;

  void ResetAnimation();
  // Moves the layer up; true once it reached the top.
  bool StepUp(int pixels);
  int Rewind();
  void SetHighlight(int on) { m_highlight = on != 0; }
  int GetDistance() const { return m_distance; }
  RECT MovingLayer() const { return m_moving; }
  RECT UpperLayer() const { return m_upper; }
  RECT LowerLayer() const { return m_lower; }
  bool IsHighlighted() const { return m_highlight; }

 protected:
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

  CBitmap m_layer, m_layerLit, m_top, m_topMark;
  CTransparentBitmap m_drawing;
  RECT m_drawRect{}, m_upper{}, m_moving{}, m_lower{};
  int m_distance = 0;
  bool m_highlight = false;
};

}  // namespace ornui
