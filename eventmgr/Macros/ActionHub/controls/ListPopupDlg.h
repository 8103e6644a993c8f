// The pop-up lists of the task switcher, the context menu and the drive
// eject (dialog 15015 with its one owner-drawn list 15031): opened beside
// the pointer, closed when the list loses the focus, on Escape or when an
// entry is chosen; each deletes itself once its window is gone.
#pragma once

#include "IconListBox.h"
#include "OrnXML.h"

namespace orn {

// Sizes a list pop-up to its entries (one line more than there are, never
// closer than 10 pixels to the work area's edges, no wider than the title
// allows: half the work area), puts it top-most beside the pointer, the
// pointer on its first line, and brings it to the foreground.
void PlaceListPopup(CWnd* dialog, CListBox* list, int titleWidth);

class CListPopupDlg : public ornxml::CXMLDialog, public IIconListOwner {
 public:
  enum { IDD = 15015, IDC_LIST = 15031, IDI_LIST = 15104 };

  HWND GetTaskWindow(int) override { return nullptr; }
  void OnItemChosen(int) override {}

 protected:
  // The dialog's own list box, subclassed at the start of its opening.
  CListPopupDlg(CWnd* parent, CIconListBox& list);

  // The base's opening, the caption from that text when it is not empty,
  // and the list subclassed.
  void BeginOpening(const wchar_t* captionId);
  // The caption's width times 1.1, or 15 times the width of "A" without one.
  int TitleWidth();
  static int TextWidth(HWND window, const wchar_t* text);
  // Line 0 selected with the focus, the icon set; closed at once without
  // lines, else placed with this title width and shown.
  void EndOpening(int titleWidth);

  // Enter and a double click.
  virtual void ChooseSelected() = 0;

  void OnOK() override { ChooseSelected(); }
  void OnCancel() override { DestroyWindow(); }
  void PostNcDestroy() override { delete this; }
  afx_msg void OnClose() { DestroyWindow(); }
  afx_msg void OnSize(UINT type, int cx, int cy);
  void OnListDoubleClick() { ChooseSelected(); }
  void OnListLostFocus() { PostMessage(WM_CLOSE); }

  CIconListBox& m_listBox;
  CImageList m_images;

  DECLARE_MESSAGE_MAP()
};

}  // namespace orn
