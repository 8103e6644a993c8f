// The wizard's top-level frame: no decoration of its own (the view paints
// everything), sized to the background picture, optionally kept in front,
// dragged by any point while the wizard is movable, and ending the wizard's
// loop when it is closed.
#pragma once

#include <windows.h>

#include "Afx.h"
#include "AfxFrame.h"
#include "WizardView.h"

namespace wizard {

class CWizardFrame : public CFrameWnd {
  DECLARE_DYNAMIC(CWizardFrame)
 public:
  explicit CWizardFrame(CWizardView& view) : m_view(view) {}

  CWizardView& GetView() { return m_view; }

  // Keys through the accelerator table the frame was loaded with.
  BOOL PreTranslateMessage(MSG* msg) override;
  // The view first, then the frame.
  BOOL OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) override;
  BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, CWnd* parent = nullptr,
                 CCreateContext* context = nullptr) override;

 protected:
  // Window creation: the style and extended style (the framework's client
  // edge removed), the window size from the client size of the bitmap, the
  // class without styles, cursor or brush and with that icon.
  bool PrepareWindow(CREATESTRUCTW& cs, DWORD style, bool topmost, WORD bitmapId, WORD iconId);
  // Where the window opens in the primary work area (its size, not its
  // origin): centred, or at the top right.
  static void PlaceCentred(CREATESTRUCTW& cs);
  static void PlaceTopRight(CREATESTRUCTW& cs);
  // Creates the view over the client area (the first pane); false on failure.
  bool CreateView();
  void StartForegroundTimer();
  void StopForegroundTimer();

  afx_msg void OnWizardClose();
  afx_msg void OnWizardPage(UINT id);
  afx_msg void OnClose();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnSetFocus(CWnd* oldWindow);
  afx_msg LRESULT OnNcHitTest(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnQueryNewPalette(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnPaletteChanged(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnWizardEnd(WPARAM wParam, LPARAM lParam);

  CWizardView& m_view;
  HACCEL m_hAccel = nullptr;

  DECLARE_MESSAGE_MAP()
};

}  // namespace wizard
