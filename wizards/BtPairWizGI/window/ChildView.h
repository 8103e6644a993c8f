// The Bluetooth wizard's view over the shared wizard view: its twenty
// pages, the caption drawn with raised and lowered characters, the logo of
// the channel, and the host's commands (WM_USER) turned into page changes,
// page updates and pop-ups.
#pragma once

#include "GuiCommandBlock.h"
#include "WizardView.h"

namespace btwiz {

class CChildView : public wizard::CWizardView {
 public:
  static constexpr int kPageCount = 20;

  CChildView(HWND hostWindow, UINT hostMessage, GuiCommandBlock* block);
  ~CChildView() override;

  // One line; "^" raises and "_" lowers the character after it, a doubled
  // mark stands for itself. align: 0 left, 1 centre, 2 right.
  static void DrawMarkedText(CDC* dc, const wchar_t* text, const RECT* rect, int align);
  // The bitmap resource of the logo as the settings choose it.
  static WORD ChooseLogo();

 protected:
  afx_msg int OnCreate(CREATESTRUCTW* create);
  afx_msg void OnDestroy();
  afx_msg LRESULT OnUser(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnApp(WPARAM wParam, LPARAM lParam);
  void PaintCaption(CDC& dc) override;
  DECLARE_MESSAGE_MAP()
};

}  // namespace btwiz
