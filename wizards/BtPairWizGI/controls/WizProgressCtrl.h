// The mouse battery page's progress bar: a bar of the wizard's colour
// painted under a transparent overlay picture (bitmap 150).
#pragma once

#include "Afx.h"
#include "AfxCtrl.h"
#include "Dib.h"

namespace btwiz {

class CWizProgressCtrl : public CProgressCtrl {
 public:
  static constexpr COLORREF kBarColour = 0xBEBE00;
  static constexpr COLORREF kOverlayTransparent = 0;

  void PreSubclassWindow() override;

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

 private:
  void LoadOverlay();

  TDib m_overlay;
  bool m_loaded = false;
};

}  // namespace btwiz
