// Picture buttons: COpaqueButton shows one of four pictures by its state
// (normal, pressed, mouse over, disabled) and lights up under the mouse;
// CSquareButton builds a face of any width from a left end, a middle tile
// and a right end per state, with its caption on top. Clicks reach the
// parent as BN_CLICKED.
#pragma once

#include <memory>
#include <string>

#include "Afx.h"
#include "CommonHelpers.h"
#include "Picture.h"

namespace gearconsole {

class COpaqueButton : public CButton {
  DECLARE_DYNAMIC(COpaqueButton)
 public:
  explicit COpaqueButton(bool trackHover);
  ~COpaqueButton() override;

  using CButton::Create;
  BOOL Create(const wchar_t* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // Four full paths; a file that cannot be read draws nothing. No repaint.
  void SetImages(const std::wstring& normal, const std::wstring& pressed, const std::wstring& over,
                 const std::wstring& disabled);
  void DrawItem(DRAWITEMSTRUCT* item) override;
  // The picture of the current state, in its own size, at the top left.
  virtual void DrawButton(HDC dc);

  enum State { kNormal = 0, kPressed, kOver, kDisabled };
  // Disabled, else pushed, else under the mouse, else normal.
  State CurrentState() const;
  bool IsHovered() const { return m_hover; }

  static constexpr UINT_PTR kHoverTimer = 666;

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC*) { return TRUE; }
  afx_msg void OnPaint();
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  static std::unique_ptr<cPicture> LoadPicture(const std::wstring& path);
  void EndHover();

  CDwmHelper m_dwm;
  bool m_trackHover;
  bool m_hover = false, m_pressed = false;
  // By state: normal, pressed, over, disabled.
  std::unique_ptr<cPicture> m_pictures[4];

  DECLARE_MESSAGE_MAP()
};

class CSquareButton : public COpaqueButton {
  DECLARE_DYNAMIC(CSquareButton)
 public:
  CSquareButton();
  ~CSquareButton() override;

  // The twelve "btn_main_*" pictures, Arial 14 and the caption colour 0xF0F0F0.
  CSquareButton& LoadStandardImages();
  // Left normal, pressed, over, disabled; then the middle tile's and the
  // right end's, in the same order.
  void SetImages(const std::wstring (&paths)[12]);
  CSquareButton& ClearDefaultFlag() {
    m_default = false;
    return *this;
  }
  bool IsDefaultFlagSet() const { return m_default; }
  // The width its caption needs between the two ends, never less than the
  // width it had at its first fit (its template's); no move, no repaint.
  int CaptionWidth();
  void PreSubclassWindow() override;
  void DrawItem(DRAWITEMSTRUCT* item) override;
  void DrawButton(HDC dc) override;
  // The face of the current state and the caption; nothing when a part is
  // missing.
  virtual void DrawFace(HDC dc);

 protected:
  // The font the caption is drawn in, once the standard images gave one.
  afx_msg LRESULT OnGetFont(WPARAM, LPARAM);

 private:
  bool m_default = true;
  int m_firstWidth = 0;
  HFONT m_font = nullptr;
  COLORREF m_captionColor = 0;
  // By state: the middle tile's and the right end's.
  std::unique_ptr<cPicture> m_middle[4], m_right[4];

  DECLARE_MESSAGE_MAP()
};

}  // namespace gearconsole
