// Owner-drawn list boxes of the pop-up choosers: the item under the pointer
// is selected as the pointer moves, a click, Enter or a right-button
// release chooses it, the wheel steps through the items and Escape closes
// the parent. The choice goes to the parent through IIconListOwner.
#pragma once

#include "Afx.h"

namespace orn {

// What a chooser's parent dialog offers its list.
class IIconListOwner {
 public:
  virtual ~IIconListOwner() = default;
  // The window of the task list's entry; null when there is none.
  virtual HWND GetTaskWindow(int index) = 0;
  // The entry chosen in a drive or menu list.
  virtual void OnItemChosen(int index) = 0;
};

class CIconListBox : public CListBox {
 public:
  // A positive size makes the list's font of that height.
  explicit CIconListBox(int fontSize = 0);
  ~CIconListBox() override;

  // Adds the text and stores the value as its item data; the index, or the
  // list box's negative error (no data stored).
  static int AddListBoxItem(CListBox* list, const wchar_t* text, DWORD_PTR value);
  void SetImageList(CImageList* images) { m_images = images; }
  void SetItemHeight(int height) { m_itemHeight = height; }

  void DrawItem(DRAWITEMSTRUCT* item) override;
  void MeasureItem(MEASUREITEMSTRUCT* item) override;

  // Restores or brings forward the task window of the selected entry, then
  // closes the parent.
  virtual void OnChoose();

 protected:
  IIconListOwner* Owner() const;
  // Selects the item and puts the pointer on its centre.
  void MoveToItem(int index);

  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg void OnRButtonUp(UINT flags, CPoint point);
  afx_msg void OnKeyDown(UINT key, UINT repeat, UINT flags);
  afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);

  HFONT m_font = nullptr;
  int m_fontSize;
  int m_itemHeight = 0;
  CImageList* m_images = nullptr;
  bool m_syntheticClick = false;
  bool m_firstMove = true;
  POINT m_lastMove{-10000, -10000};

  DECLARE_MESSAGE_MAP()
};

// The drive list of the eject handler's dialog.
class CEjectDriveListBox : public CIconListBox {
 public:
  using CIconListBox::CIconListBox;
  void OnChoose() override;
};

// The list of the menu handler's list window.
class CMenuListBox : public CIconListBox {
 public:
  using CIconListBox::CIconListBox;
  void OnChoose() override;
};

}  // namespace orn
