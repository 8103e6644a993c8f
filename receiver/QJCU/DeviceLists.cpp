/*
 * Shows device names either as hand-made rows of icon and text or as items of a list view. A
 * DeviceListControl holds one such list, and its flag decides where lines are added, counted and
 * read back. FillFinishLists refills two of them, then places and shows them, in that order
 * because both steps depend on the line counts. PrepareCandidateArea and AddCandidateLine make the
 * same choice for controls the caller owns and keep no state, so both need the same count.
 */
#include "DeviceLists.h"

#include "Device.h"

namespace qjcu {

namespace {

enum : int { kRowHeight = 18, kIconLeft = 0, kIconSize = 12, kTextIndent = 20 };
constexpr UINT kRowStatic = 0xFFFF;

RECT InParent(HWND window) {
  RECT r{};
  ::GetWindowRect(window, &r);
  ::MapWindowPoints(nullptr, ::GetParent(window), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// A changed border style takes effect only once the frame is recalculated, hence SWP_FRAMECHANGED;
// the other flags keep place, size and z-order.
void SetBorder(HWND window, bool border) {
  LONG style = ::GetWindowLongW(window, GWL_STYLE);
  style = border ? (style | WS_BORDER) : (style & ~WS_BORDER);
  ::SetWindowLongW(window, GWL_STYLE, style);
  ::SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
}

void AppendListItem(CListCtrl& list, const std::wstring& text) {
  list.InsertItem(list.GetItemCount(), text.c_str());
  // The width is measured at the time of the call, so it is set again after each insertion.
  ListView_SetColumnWidth(list.m_hWnd, 0, LVSCW_AUTOSIZE_USEHEADER);
}

}  // namespace

DeviceListControl::~DeviceListControl() {
  Clear();
  // The list view belongs to the dialog template, so it is only detached here, while the rows,
  // created by AddLine, are destroyed by Clear.
  if (listView_.m_hWnd) listView_.UnsubclassWindow();
}

BOOL DeviceListControl::OnInitDialog() {
  CDialog::OnInitDialog();
  if (HWND list = GetDlgItem(kList)) listView_.SubclassWindow(list);
  listView_.InsertColumn(0, L"");
  SetBorder(listView_.m_hWnd, true);
  listView_.ShowWindow(useListView_ ? SW_SHOW : SW_HIDE);
  return TRUE;
}

LRESULT DeviceListControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CTLCOLORSTATIC) {
    ::SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
    return reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH));
  }
  // Claims the erasing is done but paints nothing, so whatever lies behind the rows shows through.
  if (message == WM_ERASEBKGND) return TRUE;
  return CDialog::WindowProc(message, wParam, lParam);
}

void DeviceListControl::SetHeading(const std::wstring& text, int iconId) {
  SetDlgItemText(kHeading, text.c_str());
  iconId_ = iconId;
  // Rows take the icon when they are added, so the heading comes before the lines and empties the
  // list.
  Clear();
}

void DeviceListControl::UseListView() {
  // Nothing resets this flag, Clear included: once switched, the control stays a list view even
  // when refilled with few lines.
  useListView_ = true;
  listView_.ShowWindow(SW_SHOW);
}

void DeviceListControl::AddLine(const std::wstring& text) {
  if (useListView_) {
    AppendListItem(listView_, text);
    return;
  }
  HWND heading = GetDlgItem(kHeading);
  const RECT h = InParent(heading);
  // With the heading's bottom at 40, the third row (two already there) starts at 40 + 2 * 18 = 76;
  // its picture spans 80 to 94 and its text 76 to 94.
  const int y = h.bottom + kRowHeight * static_cast<int>(rows_.size());
  DeviceItem row{std::make_unique<GdiPlusBitmapCtrl>(), std::make_unique<CStatic>()};
  row.picture->Create(L"", 0x50000907, RECT{h.left + kIconLeft, y + 4, h.left + kIconSize, y + 18}, this, kRowStatic);
  row.picture->LoadPng(static_cast<UINT>(iconId_));
  row.text->Create(text.c_str(), 0x50000200, RECT{h.left + kTextIndent, y, h.right, y + kRowHeight}, this, kRowStatic);
  // A control created by hand does not take over the dialog's font, so the row borrows the
  // heading's, which stays the heading's to free.
  row.text->SendMessage(WM_SETFONT, ::SendMessageW(heading, WM_GETFONT, 0, 0), TRUE);
  rows_.push_back(std::move(row));
}

void DeviceListControl::Clear() {
  for (DeviceItem& row : rows_) {
    if (row.picture->m_hWnd) row.picture->DestroyWindow();
    if (row.text->m_hWnd) row.text->DestroyWindow();
  }
  rows_.clear();
  // The lines of the list view too: a list refilled would list them twice.
  if (listView_.m_hWnd) listView_.DeleteAllItems();
}

int DeviceListControl::GetLineCount() const {
  return useListView_ ? listView_.GetItemCount() : static_cast<int>(rows_.size());
}

std::vector<std::wstring> DeviceListControl::Lines() const {
  std::vector<std::wstring> out;
  if (useListView_) {
    for (int i = 0; i < listView_.GetItemCount(); ++i) out.push_back(listView_.GetItemText(i, 0).str());
    return out;
  }
  for (const DeviceItem& row : rows_) {
    // Holds 255 characters and the terminator; a longer row text comes back cut.
    wchar_t text[256] = {};
    ::GetWindowTextW(row.text->m_hWnd, text, 256);
    out.push_back(text);
  }
  return out;
}

void FillFinishLists(DeviceListControl& paired, DeviceListControl& unpaired,
                     const std::vector<ListedCandidate>& candidates, const std::vector<ListedDevice>& present,
                     POINT origin) {
  paired.Clear();
  unpaired.Clear();
  size_t left = 0;
  for (const ListedCandidate& c : candidates) left += c.status != 1;
  // Decided before the first line is added, since rows do not move over to the list view: six
  // unpaired lines stay rows, seven go to the list.
  if (left > kMostTextLines) unpaired.UseListView();
  for (const ListedCandidate& c : candidates)
    if (c.status != 1) unpaired.AddLine(c.device.kind + L" " + c.device.name);
  const std::wstring again = LoadText(246);
  // The present devices decide what is listed; a candidate with the same serial, the first one
  // found, only decides the suffix.
  for (const ListedDevice& d : present) {
    const ListedCandidate* candidate = nullptr;
    for (const ListedCandidate& c : candidates)
      if (c.device.serial == d.serial) {
        candidate = &c;
        break;
      }
    std::wstring line = d.kind + L" " + d.name;
    if (candidate && candidate->status == 1) line += L" (" + again + L")";
    paired.AddLine(line);
  }
  // Placed without resizing.
  paired.SetWindowPos(nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  POINT next = origin;
  // Read after the paired list has been moved: from x 30 and 200 wide it ends at 230, so the other
  // starts at 250. An empty paired list takes no room.
  if (paired.GetLineCount() != 0) next.x = InParent(paired.m_hWnd).right + 20;
  unpaired.SetWindowPos(nullptr, next.x, next.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  paired.ShowWindow(paired.GetLineCount() != 0 ? SW_SHOW : SW_HIDE);
  unpaired.ShowWindow(unpaired.GetLineCount() != 0 ? SW_SHOW : SW_HIDE);
}

void PrepareCandidateArea(HWND text, CListCtrl& list, size_t count) {
  // Both controls are emptied, whichever is chosen, so a changed choice leaves no old lines
  // behind.
  list.DeleteAllItems();
  ::SetWindowTextW(text, L"");
  const bool asText = count <= kMostTextLines;
  ::ShowWindow(list.m_hWnd, asText ? SW_HIDE : SW_SHOW);
  ::ShowWindow(text, asText ? SW_SHOW : SW_HIDE);
  SetBorder(list.m_hWnd, !asText);
}

void AddCandidateLine(HWND text, CListCtrl& list, const std::wstring& line, size_t count) {
  // The count is the total expected, not the lines so far: with seven, even the first goes to the
  // list.
  if (count > kMostTextLines) {
    AppendListItem(list, line);
    return;
  }
  const int n = ::GetWindowTextLengthW(text);
  std::wstring all(static_cast<size_t>(n) + 1, L'\0');
  // The length asked for beforehand may be too large, so the string is cut to what was really
  // copied, which also drops the terminator.
  all.resize(static_cast<size_t>(::GetWindowTextW(text, all.data(), n + 1)));
  all += line + L"\r\n";
  ::SetWindowTextW(text, all.c_str());
}

}  // namespace qjcu
