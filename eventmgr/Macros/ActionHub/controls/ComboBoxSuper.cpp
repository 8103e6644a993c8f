#include "ComboBoxSuper.h"

#include <new>

namespace orn {

namespace {
constexpr int kColumnWidth = 50;
constexpr COLORREF kSeparator = RGB(192, 192, 192);
constexpr UINT kTextFormat = DT_SINGLELINE | DT_VCENTER;
}  // namespace

BEGIN_MESSAGE_MAP(CComboBoxSuper, CComboBox)
  ON_WM_DELETEITEM()
END_MESSAGE_MAP()

CComboBoxSuper::CComboBoxSuper() : m_columnWidths(100, kColumnWidth) {}
CComboBoxSuper::~CComboBoxSuper() = default;

void CComboBoxSuper::SetColumnCount(int n) {
  m_columnWidths.resize(n > 0 ? static_cast<size_t>(n) : 0, kColumnWidth);
  if (m_hWnd) Invalidate(TRUE);
}

ComboItemRecord* CComboBoxSuper::GetItemRecord(int index) {
  if (index < 0 || index >= GetCount()) return nullptr;
  if (auto* record = static_cast<ComboItemRecord*>(GetItemDataPtr(index))) return record;
  auto* record = new (std::nothrow) ComboItemRecord;
  SetItemDataPtr(index, record);
  return record;
}

void CComboBoxSuper::SetItemValue(int index, UINT_PTR value) {
  if (ComboItemRecord* record = GetItemRecord(index)) record->userValue = value;
}

UINT_PTR CComboBoxSuper::GetItemValue(int index) {
  ComboItemRecord* record = GetItemRecord(index);
  return record ? record->userValue : 0;
}

void CComboBoxSuper::SetItemBold(int index, int bold) {
  ComboItemRecord* record = GetItemRecord(index);
  if (!record) return;
  record->bold = bold;
  Invalidate(TRUE);
}

void CComboBoxSuper::OnDeleteItem(int controlId, LPDELETEITEMSTRUCT item) {
  if (item && item->itemData) {
    delete reinterpret_cast<ComboItemRecord*>(item->itemData);
    item->itemData = 0;
  }
  CComboBox::OnDeleteItem(controlId, item);
}

void CComboBoxSuper::DrawItem(DRAWITEMSTRUCT* item) {
  const int count = GetCount();
  if (count <= 0 || static_cast<int>(item->itemID) < 0 || static_cast<int>(item->itemID) >= count) return;
  const int index = static_cast<int>(item->itemID);
  CDC* dc = CDC::FromHandle(item->hDC);
  auto* record = reinterpret_cast<ComboItemRecord*>(item->itemData);
  if (reinterpret_cast<UINT_PTR>(record) == static_cast<UINT_PTR>(CB_ERR)) record = nullptr;
  CString text;
  GetLBText(index, text);
  const COLORREF oldText = dc->GetTextColor();
  const COLORREF oldBack = dc->GetBkColor();

  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  if (selected) {
    dc->SetTextColor(::GetSysColor(COLOR_HIGHLIGHTTEXT));
    dc->SetBkColor(::GetSysColor(COLOR_HIGHLIGHT));
    dc->FillSolidRect(&item->rcItem, ::GetSysColor(COLOR_HIGHLIGHT));
  } else {
    dc->FillSolidRect(&item->rcItem, dc->GetBkColor());
  }
  CRect inner(item->rcItem.left + 1, item->rcItem.top, item->rcItem.right - 1, item->rcItem.bottom);

  const bool images = m_images && m_images->GetSafeHandle() && m_drawImages;
  if (images && record && record->imageIndex != -1)
    m_images->Draw(dc, record->imageIndex, CPoint(inner.left, inner.top), ILD_NORMAL);
  if (images) {
    IMAGEINFO info{};
    if (m_images->GetImageInfo(0, &info)) inner.left += info.rcImage.right - info.rcImage.left;
  }

  CFont bold;
  CFont* oldFont = nullptr;
  if (record) {
    if (record->bold) {
      LOGFONTW font{};
      if (CFont* current = dc->GetCurrentFont(); current && current->GetLogFont(&font)) {
        font.lfWeight = FW_BOLD;
        if (bold.CreateFontIndirect(&font)) oldFont = dc->SelectObject(&bold);
      }
    }
    if (!selected || record->textColor != 0) dc->SetTextColor(record->textColor);
  }

  const int columns = static_cast<int>(m_columnWidths.size());
  if (columns < 2) {
    dc->DrawText(text, &inner, kTextFormat);
  } else {
    CPen pen(PS_SOLID, 1, kSeparator);
    CPen* oldPen = dc->SelectObject(&pen);
    int offset = 0;
    for (int i = 0; i < columns; ++i) {
      const bool last = i == columns - 1;
      const int width = m_columnWidths[static_cast<size_t>(i)];
      if (!last) {
        dc->MoveTo(inner.left + offset + width, inner.top);
        dc->LineTo(inner.left + offset + width, inner.bottom);
      }
      CRect column(inner.left + offset + 1, inner.top, last ? inner.right : inner.left + offset + width, inner.bottom);
      if (i == 0) {
        dc->DrawText(text, &column, kTextFormat);
      } else if (record) {
        auto found = record->columnTexts.find(i);
        if (found != record->columnTexts.end()) dc->DrawText(found->second, &column, kTextFormat);
      }
      offset += width;
    }
    dc->SelectObject(oldPen);
  }

  if (oldFont) dc->SelectObject(oldFont);
  bold.DeleteObject();
  dc->SetTextColor(oldText);
  dc->SetBkColor(oldBack);
}

}  // namespace orn
