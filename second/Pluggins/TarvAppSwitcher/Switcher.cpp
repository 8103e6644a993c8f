// TarvAppSwitcher: a list of the application windows at the mouse cursor;
// the one picked comes to the foreground.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <map>
#include <string>

#include "ProcessImage.h"
#include "RawInputEvent.h"
#include "WindowHelpers.h"
#include "StringParser.h"
#include "SwitcherRules.h"

namespace {

constexpr int kDialogId = 129;
constexpr int kListId = 1001;
constexpr size_t kTitleMax = 254;

struct Switcher {
  std::wstring title = L"Application Switcher";
  HWND dialog = nullptr;
  HWND list = nullptr;
  std::map<HWND, int> windows;  // window -> list position
  int listed = 0;
  int widestTitle = 0;
  HIMAGELIST images = nullptr;
};
Switcher g;

SIZE OuterSize(HWND window) {
  RECT r = {};
  GetWindowRect(window, &r);
  return {r.right - r.left, r.bottom - r.top};
}

// The list fills the dialog's outer size from the client origin, with one
// column as wide as the list.
void FitListToDialog() {
  const SIZE size = OuterSize(g.dialog);
  SetWindowPos(g.list, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  ListView_SetColumnWidth(g.list, 0, OuterSize(g.list).cx);
}

void ResizeDialog(SIZE size) {
  SetWindowPos(g.dialog, nullptr, 0, 0, size.cx, size.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
}

// The list has the dialog's outer size, so that its last rows can hang
// below the client area while the list no longer scrolls: true when the
// last row ends inside it.
bool LastRowShows() {
  const int count = ListView_GetItemCount(g.list);
  RECT row = {};
  if (count == 0 || !ListView_GetItemRect(g.list, count - 1, &row, LVIR_BOUNDS)) return true;
  MapWindowPoints(g.list, g.dialog, reinterpret_cast<POINT*>(&row), 2);
  RECT client = {};
  GetClientRect(g.dialog, &client);
  return row.bottom <= client.bottom;
}

void GrowToFit(const wchar_t* title) {
  // Taller while the list scrolls or its last row is cut by the dialog's
  // lower edge, as long as the dialog still grows.
  while ((GetWindowLongW(g.list, GWL_STYLE) & WS_VSCROLL) || !LastRowShows()) {
    const SIZE before = OuterSize(g.dialog);
    ResizeDialog({before.cx, before.cy + 30});
    if (OuterSize(g.dialog).cy <= before.cy) break;
    FitListToDialog();
  }
  const int width = ListView_GetStringWidth(g.list, title);
  if (width > g.widestTitle) {
    g.widestTitle = width;
    const SIZE size = OuterSize(g.dialog);
    ResizeDialog({size.cx + appswitcher::TitleGrowth(width), size.cy});
    FitListToDialog();
  }
}

void AppendListItem(const wchar_t* title, int image) {
  LVITEMW item = {};
  item.mask = LVIF_TEXT | LVIF_IMAGE;
  item.iItem = g.listed;
  item.pszText = const_cast<wchar_t*>(title);
  item.iImage = image;
  ListView_InsertItem(g.list, &item);
}

BOOL CALLBACK ListWindowProc(HWND window, LPARAM) {
  if (!IsWindow(window) || !IsWindowVisible(window)) return TRUE;
  if (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return TRUE;
  if (GetWindow(window, GW_OWNER)) return TRUE;
  wchar_t title[260] = {};
  GetWindowTextW(window, title, 260);
  // Also skips every window with an empty title.
  if (wcsstr(L"Program Manager", title)) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == GetCurrentProcessId()) return TRUE;
  const std::wstring image = tarvtools::GetProcessImagePath(pid);
  if (image.empty()) return TRUE;
  HICON icon = ExtractIconW(GetModuleHandleW(nullptr), image.c_str(), 0);
  if (!icon || icon == reinterpret_cast<HICON>(1)) return TRUE;
  g.windows[window] = g.listed;
  const int index = ImageList_AddIcon(g.images, icon);
  DestroyIcon(icon);
  AppendListItem(title, index);
  GrowToFit(title);
  ++g.listed;
  return TRUE;
}

void InitSwitcherList() {
  LVCOLUMNW column = {};
  column.mask = LVCF_WIDTH | LVCF_TEXT;
  column.cx = OuterSize(g.list).cx;
  column.pszText = const_cast<wchar_t*>(L"");
  ListView_InsertColumn(g.list, 0, &column);
  g.images = ImageList_Create(32, 32, ILC_COLOR32 | ILC_MASK, 0, 0);
  ListView_SetImageList(g.list, g.images, LVSIL_SMALL);
  ListView_SetExtendedListViewStyle(g.list, LVS_EX_FULLROWSELECT | LVS_EX_TRACKSELECT);
}

void Select(int item) {
  ListView_SetItemState(g.list, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void PositionAtCursor() {
  POINT cursor = {};
  GetCursorPos(&cursor);
  RECT work = {};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const POINT at = appswitcher::PlaceAtCursor(OuterSize(g.dialog), cursor, work);
  SetWindowPos(g.dialog, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
  Select(0);
  SetWindowLongW(g.list, GWL_STYLE, GetWindowLongW(g.list, GWL_STYLE) | LVS_NOSCROLL);
  tarvtools::ForceForegroundWindow(g.dialog);
}

void EndSwitcher() { PostQuitMessage(0); }

void ActivateListedWindow(int position) {
  for (const auto& [window, at] : g.windows) {
    if (at != position) continue;
    if (IsIconic(window)) tarvtools::SendMessageWithTimeout(window, WM_SYSCOMMAND, SC_RESTORE, 0, nullptr);
    tarvtools::ForceForegroundWindow(window);
    break;
  }
  EndSwitcher();
}

// True when an item was chosen.
bool ChooseSelected() {
  const int selected = ListView_GetNextItem(g.list, -1, LVNI_SELECTED);
  if (selected < 0) return false;
  ActivateListedWindow(selected);
  return true;
}

void OnSwitcherRawInput(HRAWINPUT input) {
  using appswitcher::InputAction;
  const InputAction action = appswitcher::DecideInput(tarvtools::ReadRawEvent(input));
  switch (action) {
    case InputAction::End:
      EndSwitcher();
      break;
    case InputAction::SelectAbove:
    case InputAction::SelectBelow: {
      const int selected = ListView_GetNextItem(g.list, -1, LVNI_SELECTED);
      const int target = appswitcher::WheelTarget(selected, ListView_GetItemCount(g.list), action);
      if (target != selected) Select(target);
      break;
    }
    case InputAction::EndUnlessInFront:
      if (GetForegroundWindow() != g.dialog) EndSwitcher();
      break;
    case InputAction::None:
      break;
  }
}

INT_PTR CALLBACK SwitcherDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG: {
      g.dialog = dialog;
      g.list = GetDlgItem(dialog, kListId);
      OleInitialize(nullptr);
      INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
      InitCommonControlsEx(&controls);
      InitSwitcherList();
      SetWindowTextW(dialog, g.title.c_str());
      tarvtools::RegisterInputSink(dialog);
      EnumWindows(ListWindowProc, 0);
      if (g.listed < 2) {
        EndDialog(dialog, 0);  // nothing to switch to
        return TRUE;
      }
      PositionAtCursor();
      ShowScrollBar(g.list, SB_BOTH, FALSE);
      return TRUE;
    }
    case WM_COMMAND:
      return wp == 1 && ChooseSelected();
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lp);
      if (header->idFrom == kListId && header->code == static_cast<UINT>(NM_CLICK)) ChooseSelected();
      return FALSE;
    }
    case WM_INPUT:
      OnSwitcherRawInput(reinterpret_cast<HRAWINPUT>(lp));
      return FALSE;
    case WM_CLOSE:
      g.windows.clear();
      EndSwitcher();
      EndDialog(dialog, 0);
      return TRUE;
  }
  return FALSE;
}

struct CloseRequest {
  const std::wstring* title;
  std::wstring image;
};

// Only a switcher closes a switcher: another program's window with the same
// title is left alone.
BOOL CALLBACK CloseOpenSwitcher(HWND window, LPARAM lp) {
  const CloseRequest& request = *reinterpret_cast<const CloseRequest*>(lp);
  wchar_t title[kTitleMax + 2] = {};
  GetWindowTextW(window, title, kTitleMax + 2);
  if (*request.title == title && tarvtools::WindowRunsImage(window, request.image))
    PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  {
    CStringParser parser;
    if (ParseProgramArguments(commandLine, parser) > 0) g.title = std::wstring(parser.Get(0)).substr(0, kTitleMax);
  }
  CreateMutexW(nullptr, TRUE, L"TARV_APP_SWITCHER");  // held until the process ends
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    const CloseRequest request = {&g.title, tarvtools::OwnImagePath()};
    EnumWindows(CloseOpenSwitcher, reinterpret_cast<LPARAM>(&request));
    return 0;
  }
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&controls);
  DialogBoxParamW(instance, MAKEINTRESOURCEW(kDialogId), nullptr, SwitcherDlgProc, 0);
  return 0;
}
