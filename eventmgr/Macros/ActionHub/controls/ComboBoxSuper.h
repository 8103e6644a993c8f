// The owner-drawn combo box whose items carry a colour, an image, texts of
// further columns separated by grey lines, a bold flag and a value of the
// owner's. Create it owner-drawn (fixed) with its strings kept.
#pragma once

#include <map>
#include <vector>

#include "Afx.h"

namespace orn {

// One item's record, owned by the control from its first use until the
// item is deleted.
struct ComboItemRecord {
  ComboItemRecord() { ++s_live; }
  ~ComboItemRecord() { --s_live; }
  ComboItemRecord(const ComboItemRecord&) = delete;
  ComboItemRecord& operator=(const ComboItemRecord&) = delete;

  COLORREF textColor = 0;
  int imageIndex = -1;  // -1: no image
  std::map<int, CString> columnTexts;  // columns 1 and up
  int bold = 0;
  UINT_PTR userValue = 0;

  // Records alive in the process: each is freed exactly once.
  static long Live() { return s_live; }

 private:
  static inline long s_live = 0;
};

class CComboBoxSuper : public CComboBox {
 public:
  CComboBoxSuper();
  ~CComboBoxSuper() override;

  // n column widths; new ones are 50 pixels. Redraws the whole control.
  void SetColumnCount(int n);
  // The item's record, made on first use; null outside the list or when
  // no memory is left (the item's data is then null).
  ComboItemRecord* GetItemRecord(int index);
  void SetItemValue(int index, UINT_PTR value);
  UINT_PTR GetItemValue(int index);
  void SetItemBold(int index, int bold);
  void SetImageList(CImageList* images) { m_images = images; }

  void DrawItem(DRAWITEMSTRUCT* item) override;

 protected:
  afx_msg void OnDeleteItem(int controlId, LPDELETEITEMSTRUCT item);

  std::vector<int> m_columnWidths;
  CImageList* m_images = nullptr;
  int m_drawImages = 1;

  DECLARE_MESSAGE_MAP()
};

}  // namespace orn
