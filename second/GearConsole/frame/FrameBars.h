// The bars at the top and bottom of the main window and its left column,
// as plain views on their templates that name the frame's pages (their own
// drawing and controls come with their own parts).
#pragma once

#include "PageBase.h"

namespace gearconsole {

class CTarvNavigationBar : public CDialogBar {
  DECLARE_DYNAMIC(CTarvNavigationBar)
 public:
  CTarvNavigationBar() = default;
  // Invalidates the whole bar with erasing.
  void RedrawAll() {
    if (m_hWnd) Invalidate(TRUE);
  }
};

class CTarvBottomPanel : public CDialogBar {
  DECLARE_DYNAMIC(CTarvBottomPanel)
 public:
  CTarvBottomPanel() = default;
};

class TarvLeftPane : public CPageBaseFormView {
  DECLARE_DYNCREATE(TarvLeftPane)
 public:
  TarvLeftPane();
  // Names the frame's pages after its buttons.
  void OnInitialUpdate() override;
};

}  // namespace gearconsole
