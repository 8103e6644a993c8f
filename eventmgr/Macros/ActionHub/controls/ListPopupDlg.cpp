/*
 * Opens, sizes and closes a pop-up list dialog. Opening has two halves around the filling of the
 * list: BeginOpening creates the controls and subclasses the list, EndOpening selects the first
 * line and then either shows the window through PlaceListPopup or posts WM_CLOSE. Cancel and
 * WM_CLOSE both end in DestroyWindow, after which PostNcDestroy deletes the object, so it has to
 * be allocated with new.
 */
#include "ListPopupDlg.h"

#include <algorithm>
#include <cwchar>

#include "ActionHubModule.h"

namespace orn {

void PlaceListPopup(CWnd* dialog, CListBox* list, int titleWidth) {
  RECT item{};
  list->GetItemRect(0, &item);
  // h is the height of a line and v its width, both taken from item 0.
  const int h = item.bottom - item.top, v = item.right - item.left;
  const int n = list->GetCount();
  RECT client{};
  ::GetClientRect(dialog->m_hWnd, &client);
  POINT pointer{};
  GetCursorPos(&pointer);
  MONITORINFO monitor{sizeof(monitor)};
  GetMonitorInfoW(MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST), &monitor);
  const int areaLeft = monitor.rcWork.left, areaTop = monitor.rcWork.top;
  const int areaRight = monitor.rcWork.right, areaBottom = monitor.rcWork.bottom;
  const int px = pointer.x, py = pointer.y;

  titleWidth = std::min(titleWidth, (areaRight - areaLeft - 10) / 2);
  const int width = std::max(titleWidth, static_cast<int>(client.right - client.left));
  const int height = std::min(h * (n + 1), areaBottom - areaTop - 10);
  // The outer max is applied last, so the left margin wins when both cannot be kept. With a work
  // area from 0 to 1920, a width of 300, v = 280 and the pointer at 1900, the wish is 1760, the
  // limit 1610, and left becomes 1610.
  const int left = std::max(std::min(px - v / 2, areaRight - width - 10), areaLeft + 10);
  const int top = std::max(std::min(py - h, areaBottom - height - 10), areaTop + 10);
  ::SetWindowPos(dialog->m_hWnd, HWND_TOPMOST, left, top, width, height, SWP_SHOWWINDOW);
  // The window may have been pushed away from the pointer by the limits above, so the pointer
  // follows it.
  SetCursorPos(left + v / 2, top + h);
  ::InvalidateRect(dialog->m_hWnd, nullptr, TRUE);
  ::UpdateWindow(dialog->m_hWnd);
  // The NT family from version 5 on lets the library's thread take the
  // foreground directly.
  ::SetForegroundWindow(dialog->m_hWnd);
}

BEGIN_MESSAGE_MAP(CListPopupDlg, ornxml::CXMLDialog)
ON_WM_CLOSE()
ON_WM_SIZE()
ON_CONTROL(LBN_DBLCLK, CListPopupDlg::IDC_LIST, OnListDoubleClick)
ON_CONTROL(LBN_KILLFOCUS, CListPopupDlg::IDC_LIST, OnListLostFocus)
END_MESSAGE_MAP()

CListPopupDlg::CListPopupDlg(CWnd* parent, CIconListBox& list)
    : CXMLDialog(GetXMLParser(), IDD, parent), m_listBox(list) {}

void CListPopupDlg::BeginOpening(const wchar_t* captionId) {
  // The base call comes first because SubclassDlgItem needs the list's window to exist.
  CXMLDialog::OnInitDialog();
  const wchar_t* caption = m_custom.LoadStringW(captionId);
  if (caption && *caption) ::SetWindowTextW(m_hWnd, caption);
  m_listBox.SubclassDlgItem(IDC_LIST, this);
}

int CListPopupDlg::TextWidth(HWND window, const wchar_t* text) {
  HDC dc = GetDC(window);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
  SelectObject(dc, old);
  ReleaseDC(window, dc);
  return size.cx;
}

int CListPopupDlg::TitleWidth() {
  wchar_t title[256] = {};
  ::GetWindowTextW(m_hWnd, title, 256);
  // Multiplying before dividing keeps the tenth in integer arithmetic: 105 gives 1155 / 10 = 115.
  return *title ? TextWidth(m_hWnd, title) * 11 / 10 : 15 * TextWidth(m_hWnd, L"A");
}

void CListPopupDlg::EndOpening(int titleWidth) {
  m_listBox.SetImageList(&m_images);
  m_listBox.SetCurSel(0);
  ::SetFocus(m_listBox.m_hWnd);
  const int iconSize = GetSystemMetrics(SM_CXSMICON);
  HICON icon = static_cast<HICON>(
      LoadImageW(GetModuleInstance(), MAKEINTRESOURCEW(IDI_LIST), IMAGE_ICON, iconSize, iconSize, LR_SHARED));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  // The close is posted, not carried out here, because DestroyWindow would delete this object
  // while its opening is still running.
  if (m_listBox.GetCount() == 0)
    PostMessage(WM_CLOSE);
  else
    PlaceListPopup(this, &m_listBox, titleWidth);
}

void CListPopupDlg::OnSize(UINT, int cx, int cy) {
  // WM_SIZE can arrive before the list is subclassed, when its handle is still null.
  if (m_listBox.m_hWnd) ::MoveWindow(m_listBox.m_hWnd, 0, 0, cx, cy, TRUE);
}

}  // namespace orn
