// Compiled into the test support library and into the hook module, so that
// a window of the test's process and one of another program are measured by
// the same code.
#include "LabelFitMeasure.h"

#include <wchar.h>

namespace zephtest {
namespace {

// A check box's or radio button's box and the gap before its text.
constexpr int kBoxRoom = 16;
// A push button's caption keeps clear of its edges and focus frame.
constexpr int kPushMargin = 6;
// A group box's caption starts inside the frame's corner and keeps a gap
// to the frame's line at each end.
constexpr int kGroupMargin = 18;
// A combo box's field: its border, the focus frame and the text's inset on
// both sides, beside the drop-down button.
constexpr int kComboMargin = 8;

FitKind KindOf(const wchar_t* cls, LONG style) {
  if (_wcsicmp(cls, L"Static") == 0) {
    switch (style & SS_TYPEMASK) {
      case SS_LEFT:
      case SS_CENTER:
      case SS_RIGHT:
      case SS_SIMPLE:
      case SS_LEFTNOWORDWRAP:
        return FitKind::label;
      default:  // icons, bitmaps, frames, rectangles, etched lines, owner-drawn
        return FitKind::none;
    }
  }
  if (_wcsicmp(cls, L"Button") == 0) {
    if (style & (BS_ICON | BS_BITMAP)) return FitKind::none;
    switch (style & BS_TYPEMASK) {
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_RADIOBUTTON:
      case BS_3STATE:
      case BS_AUTO3STATE:
      case BS_AUTORADIOBUTTON:
        return FitKind::box;
      case BS_PUSHBUTTON:
      case BS_DEFPUSHBUTTON:
        return FitKind::push;
      case BS_OWNERDRAW:
        return FitKind::drawn;
      case BS_GROUPBOX:
        return FitKind::group;
      default:
        return FitKind::none;
    }
  }
  // A combo box that draws its items without keeping their texts has no
  // text to measure.
  if (_wcsicmp(cls, L"ComboBox") == 0)
    return (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) && !(style & CBS_HASSTRINGS) ? FitKind::none
                                                                                                : FitKind::combo;
  return FitKind::none;
}

void Measure(HWND control, FitRecord& r, const wchar_t* text) {
  const bool multiline = r.kind == FitKind::label ? (r.style & SS_TYPEMASK) != SS_SIMPLE &&
                                                        (r.style & SS_TYPEMASK) != SS_LEFTNOWORDWRAP
                         : r.kind == FitKind::drawn || r.kind == FitKind::combo ? false
                                                                                : (r.style & BS_MULTILINE) != 0;
  // A label shows '&' as it stands only with SS_NOPREFIX; a button never
  // does, unless it draws its caption itself; a combo box's items are
  // shown as they stand.
  const bool prefix = r.kind == FitKind::label ? !(r.style & SS_NOPREFIX)
                                               : r.kind != FitKind::drawn && r.kind != FitKind::combo;
  r.room = r.client;
  if (r.kind == FitKind::box) r.room.cx -= kBoxRoom;
  if (r.kind == FitKind::push) r.room.cx -= kPushMargin;
  if (r.kind == FitKind::group) r.room.cx -= kGroupMargin;
  if (r.kind == FitKind::combo) {
    COMBOBOXINFO info{sizeof info};
    // The field beside the button, less the focus frame and the text's
    // inset; the list below is as wide as the box or wider.
    if (GetComboBoxInfo(control, &info)) {
      r.room.cx = info.rcItem.right - info.rcItem.left - kComboMargin / 2;
    } else {
      r.room.cx -= GetSystemMetrics(SM_CXVSCROLL) + kComboMargin;
    }
  }
  HDC dc = GetDC(control);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  RECT need{0, 0, r.room.cx > 0 ? r.room.cx : 1, 0};
  DrawTextW(dc, text, -1, &need,
            DT_CALCRECT | DT_EXPANDTABS | (multiline ? DT_WORDBREAK : DT_SINGLELINE) | (prefix ? 0 : DT_NOPREFIX));
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  r.need = {need.right - need.left, need.bottom - need.top};
}

}  // namespace

int MeasureChildren(HWND parent, FitResults& out) {
  int n = 0, visible = 0;
  // A control placed wholly outside its parent's client area shows nothing.
  RECT shown{};
  GetClientRect(parent, &shown);
  MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&shown), 2);
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    RECT at{}, both{};
    GetWindowRect(c, &at);
    if (!IsWindowVisible(c) || !IntersectRect(&both, &at, &shown)) continue;
    if (++visible > kMaxFitRecords) continue;
    FitRecord& r = out.records[n++];
    r = FitRecord{};
    r.id = GetDlgCtrlID(c);
    r.style = GetWindowLongW(c, GWL_STYLE);
    GetWindowRect(c, &r.window);
    RECT client{};
    GetClientRect(c, &client);
    r.client = {client.right, client.bottom};
    GetClassNameW(c, r.cls, static_cast<int>(sizeof r.cls / sizeof r.cls[0]));
    // The whole text is measured, however long; the record keeps its start.
    const int length = static_cast<int>(SendMessageW(c, WM_GETTEXTLENGTH, 0, 0));
    wchar_t* text = new wchar_t[length + 1]();
    r.length = static_cast<int>(SendMessageW(c, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text)));
    wcsncpy(r.text, text, sizeof r.text / sizeof r.text[0] - 1);
    r.kind = text[0] ? KindOf(r.cls, r.style) : FitKind::none;
    if (r.kind != FitKind::none) Measure(c, r, text);
    delete[] text;
  }
  out.count = n;
  out.visible = visible;
  return n;
}

void FitMappingName(DWORD pid, LPARAM request, wchar_t (&name)[64]) {
  swprintf(name, 64, L"Local\\ZephLabelFit.%lu.%lld", static_cast<unsigned long>(pid),
           static_cast<long long>(request));
}

}  // namespace zephtest
