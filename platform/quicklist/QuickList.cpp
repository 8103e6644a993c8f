#include "QuickList.h"

IMPLEMENT_DYNAMIC(CQuickList, CListCtrl)

void CQuickList::GetItemData(CListItemData& data) const {
  HWND parent = m_hWnd ? ::GetParent(m_hWnd) : nullptr;
  if (parent) ::SendMessageW(parent, kItemDataMessage, 0, reinterpret_cast<LPARAM>(&data));
}

BOOL CQuickList::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message != WM_NOTIFY || !lParam) return CListCtrl::OnChildNotify(message, wParam, lParam, result);
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (header->hwndFrom != m_hWnd) return CListCtrl::OnChildNotify(message, wParam, lParam, result);
  LRESULT ignored = 0;
  if (!result) result = &ignored;
  switch (header->code) {
    case LVN_GETDISPINFOW: {
      auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
      if (info->item.mask & LVIF_TEXT) {
        CListItemData data(info->item.iItem, info->item.iSubItem);
        GetItemData(data);
        m_shown = data.m_text;
        if (info->item.pszText && info->item.cchTextMax > 0) {
          wcsncpy(info->item.pszText, m_shown, static_cast<size_t>(info->item.cchTextMax) - 1);
          info->item.pszText[info->item.cchTextMax - 1] = L'\0';
        }
      }
      *result = 0;
      return TRUE;
    }
    case NM_CUSTOMDRAW: {
      auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
      if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
        return TRUE;
      }
      if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
        CListItemData data(static_cast<int>(draw->nmcd.dwItemSpec), 0);
        GetItemData(data);
        draw->clrText = data.m_colors.m_textColor;
        draw->clrTextBk = data.m_colors.m_backColor;
        *result = CDRF_DODEFAULT;
        return TRUE;
      }
      *result = CDRF_DODEFAULT;
      return TRUE;
    }
    case LVN_BEGINLABELEDITW: {
      const auto* info = reinterpret_cast<const NMLVDISPINFOW*>(lParam);
      CListItemData data(info->item.iItem, 0);
      GetItemData(data);
      // TRUE keeps the list from editing.
      *result = data.m_allowEdit ? FALSE : TRUE;
      return TRUE;
    }
    default:
      return CListCtrl::OnChildNotify(message, wParam, lParam, result);
  }
}
