#include "IconListBox.h"

#include <cstdlib>

#include "WindowContext.h"

namespace orn {

namespace {
constexpr int kMinItemHeight = 32;
}

BEGIN_MESSAGE_MAP(CIconListBox, CListBox)
  ON_WM_MOUSEMOVE()
  ON_WM_LBUTTONDOWN()
  ON_WM_RBUTTONUP()
  ON_WM_KEYDOWN()
  ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

CIconListBox::CIconListBox(int fontSize) : m_fontSize(fontSize) {
  if (fontSize > 0)
    m_font = CreateFontW(fontSize, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"treubuchet ms");
}

CIconListBox::~CIconListBox() {
  if (m_font) DeleteObject(m_font);
}

int CIconListBox::AddListBoxItem(CListBox* list, const wchar_t* text, DWORD_PTR value) {
  const int index = list->AddString(text);
  if (index >= 0) list->SetItemData(index, value);
  return index;
}

IIconListOwner* CIconListBox::Owner() const {
  return dynamic_cast<IIconListOwner*>(CWnd::FromHandlePermanent(::GetParent(m_hWnd)));
}

void CIconListBox::MeasureItem(MEASUREITEMSTRUCT* item) {
  item->itemHeight = static_cast<UINT>(m_itemHeight > kMinItemHeight ? m_itemHeight : kMinItemHeight);
}

void CIconListBox::DrawItem(DRAWITEMSTRUCT* item) {
  CDC* dc = CDC::FromHandle(item->hDC);
  HGDIOBJ oldFont = m_font ? dc->SelectObject(m_font) : nullptr;
  if (static_cast<int>(item->itemID) < 0) {
    dc->DrawFocusRect(&item->rcItem);
    if (oldFont) dc->SelectObject(oldFont);
    return;
  }
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  if (selected)
    dc->FillSolidRect(&item->rcItem, ::GetSysColor(COLOR_HIGHLIGHT));
  else if (item->itemAction & ODA_SELECT)
    dc->FillSolidRect(&item->rcItem, ::GetSysColor(COLOR_WINDOW));
  if (item->itemState & ODS_FOCUS) dc->DrawFocusRect(&item->rcItem);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(::GetSysColor(selected                               ? COLOR_HIGHLIGHTTEXT
                                 : (item->itemState & ODS_DISABLED) ? COLOR_GRAYTEXT
                                                                    : COLOR_WINDOWTEXT));
  CRect text(item->rcItem.left, item->rcItem.top + 2, item->rcItem.right, item->rcItem.bottom);
  if (m_images && m_images->GetSafeHandle()) {
    if (item->itemData != static_cast<ULONG_PTR>(-1))
      m_images->Draw(dc, static_cast<int>(item->itemData), CPoint(item->rcItem.left, item->rcItem.top), ILD_NORMAL);
    IMAGEINFO info{};
    if (m_images->GetImageInfo(0, &info)) text.left += info.rcImage.right - info.rcImage.left + 2;
  }
  CString label;
  GetText(static_cast<int>(item->itemID), label);
  const UINT tabs = (GetStyle() & LBS_USETABSTOPS) ? DT_EXPANDTABS : 0;
  CRect measured = text;
  dc->DrawText(label, &measured, DT_SINGLELINE | DT_CALCRECT | tabs);
  dc->DrawText(label, &text, DT_SINGLELINE | DT_VCENTER | tabs);
  if (oldFont) dc->SelectObject(oldFont);
}

void CIconListBox::MoveToItem(int index) {
  const int count = GetCount();
  if (count <= 0) return;
  if (index < 0) index = 0;
  if (index > count - 1) index = count - 1;
  const int previous = GetCurSel();
  SetCurSel(index);
  if (index == previous) return;
  RECT item{}, client{};
  GetItemRect(index, &item);
  GetClientRect(&client);
  POINT centre{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
  if (!PtInRect(&client, centre)) return;
  ClientToScreen(&centre);
  SetCursorPos(centre.x, centre.y);
}

void CIconListBox::OnMouseMove(UINT flags, CPoint point) {
  if (std::abs(point.x - m_lastMove.x) <= 1 && std::abs(point.y - m_lastMove.y) <= 1) return;
  m_lastMove = point;
  if (m_firstMove) {
    // The first move after the list opened comes from where the pointer
    // already was: a move of one pixel brings the real one.
    m_firstMove = false;
    POINT at = point;
    ClientToScreen(&at);
    SetCursorPos(at.x + 1, at.y);
    return;
  }
  RECT client{};
  GetClientRect(&client);
  if (!PtInRect(&client, point)) return;
  m_syntheticClick = true;
  const LPARAM where = MAKELPARAM(point.x, point.y);
  PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, where);
  PostMessage(WM_LBUTTONUP, 0, where);
  (void)flags;
}

void CIconListBox::OnLButtonDown(UINT, CPoint) {
  if (m_syntheticClick)
    m_syntheticClick = false;
  else
    OnChoose();
  Default();
}

void CIconListBox::OnRButtonUp(UINT, CPoint) { OnChoose(); }

void CIconListBox::OnKeyDown(UINT key, UINT, UINT) {
  if (key == VK_ESCAPE) {
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_CLOSE);
    return;
  }
  if (key == VK_RETURN) OnChoose();
  Default();
  const int selected = GetCurSel();
  if (selected >= 0) {
    RECT item{};
    GetItemRect(selected, &item);
    POINT centre{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ClientToScreen(&centre);
    SetCursorPos(centre.x, centre.y);
  }
}

BOOL CIconListBox::OnMouseWheel(UINT, short delta, CPoint) {
  const int selected = GetCurSel();
  MoveToItem((selected < 0 ? 0 : selected) + (delta > 0 ? -1 : 1));
  return TRUE;
}

void CIconListBox::OnChoose() {
  IIconListOwner* owner = Owner();
  const int selected = GetCurSel();
  if (owner && selected >= 0) {
    if (HWND task = owner->GetTaskWindow(selected)) {
      if (IsIconic(task))
        SendMessageAbortIfHung(task, WM_SYSCOMMAND, SC_RESTORE, 0, nullptr);
      else
        SetForegroundWindow(task);
    }
  }
  if (CWnd* parent = GetParent()) parent->PostMessage(WM_CLOSE);
}

void CEjectDriveListBox::OnChoose() {
  const int selected = GetCurSel();
  if (IIconListOwner* owner = Owner(); owner && selected >= 0) owner->OnItemChosen(selected);
}

void CMenuListBox::OnChoose() {
  const int selected = GetCurSel();
  if (IIconListOwner* owner = Owner(); owner && selected >= 0) owner->OnItemChosen(selected);
}

}  // namespace orn
