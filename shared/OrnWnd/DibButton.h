// Owner-drawn image buttons drawn through GDI+: a two-state button with an
// optional caption, and a three-state button with hover and a hand cursor.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include "Afx.h"
#include "OrnWndApi.h"

class ORNWND_API CDibButton : public CButton {
  DECLARE_DYNAMIC(CDibButton)
 public:
  CDibButton();
  ~CDibButton() override;

  // Normal and pressed image; FALSE as soon as one cannot be made (the
  // second is then not tried).
  BOOL SetDibs(HINSTANCE module, WORD normalId, WORD pressedId);
  BOOL SetDibs(HINSTANCE module, WORD normalId, WORD pressedId, CString caption);
  BOOL SetDibs(HBITMAP normal, HBITMAP pressed);  // the bitmaps stay the caller's
  BOOL SetDibs(HBITMAP normal, HBITMAP pressed, CString caption);
  BOOL SetDibs(const wchar_t* normalFile, const wchar_t* pressedFile);
  BOOL SetDibs(const wchar_t* normalFile, const wchar_t* pressedFile, CString caption);
  void SetTextColor(COLORREF color) { m_textColor = color; }
  // Sizes the button to the normal image.
  void Resize();

  void DrawItem(DRAWITEMSTRUCT* item) override;

 protected:
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnSetFocus(CWnd* oldWindow);
  afx_msg void OnKillFocus(CWnd* newWindow);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnSize(UINT type, int width, int height);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 protected:
  template <class Make>
  BOOL SetImages(Make make);
  void DeleteImages();

  Gdiplus::Bitmap* m_pNormal = nullptr;
  Gdiplus::Bitmap* m_pPressed = nullptr;
  Gdiplus::Graphics* m_pGraphics = nullptr;  // of the button's window
  CString m_caption;
  bool m_tracking = false;  // the left button went down on the button
  bool m_pressed = false;   // drawn pressed
  bool m_focus = false;
  bool m_initialized = false;
  COLORREF m_textColor;

 private:
  BOOL Init();
};

class ORNWND_API CHovButton : public CBitmapButton {
  DECLARE_DYNAMIC(CHovButton)
 public:
  CHovButton();
  ~CHovButton() override;

  // The three images from files, in this order; true when all exist.
  bool SetDibs(const wchar_t* normalFile, const wchar_t* pressedFile, const wchar_t* hoverFile, bool handCursor);
  void Resize();

  void DrawItem(DRAWITEMSTRUCT* item) override;

 protected:
  void SetDefaultCursor();
  void DeleteImages();

  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseHover(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg BOOL OnSetCursor(CWnd* window, UINT hitTest, UINT message);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 protected:
  bool m_hover = false;
  bool m_handCursor = false;
  bool m_tracking = false;
  HCURSOR m_hCursor = nullptr;  // owned
  Gdiplus::Image* m_pNormal = nullptr;
  Gdiplus::Image* m_pPressed = nullptr;
  Gdiplus::Image* m_pHover = nullptr;
  bool m_initialized = false;

 private:
  BOOL Init();
};
