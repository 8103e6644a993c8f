// What a look at a page or dialog checks, of this process or of the
// program's: every visible label's, box's and push button's text fits its
// control, and no two visible controls overlap. A control's own font handle
// means nothing outside its process, so a look at the program's windows
// measures in the font their templates name (TemplateFont).
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "DesktopKit.h"
#include "TestSupport.h"

namespace gctest {

// The dialogs' template font, "MS Shell Dlg" at 8 points, made here.
class TemplateFont {
 public:
  TemplateFont() {
    HDC screen = GetDC(nullptr);
    const int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    font_ = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Shell Dlg");
  }
  ~TemplateFont() { DeleteObject(font_); }
  TemplateFont(const TemplateFont&) = delete;
  TemplateFont& operator=(const TemplateFont&) = delete;
  HFONT Get() const { return font_; }

 private:
  HFONT font_;
};

// font: the one to measure in; the control's own when null (this process).
inline void CheckLayout(HWND window, const char* what, HFONT font = nullptr) {
  using zephtest::Narrow;
  using zephtest::WindowText;
  std::vector<HWND> controls;
  for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (IsWindowVisible(c)) controls.push_back(c);
  for (size_t i = 0; i < controls.size(); ++i) {
    RECT a{};
    GetWindowRect(controls[i], &a);
    wchar_t cls[32] = {};
    GetClassNameW(controls[i], cls, 32);
    const LONG style = GetWindowLongW(controls[i], GWL_STYLE);
    const int kind = style & BS_TYPEMASK;
    const bool button = wcscmp(cls, L"Button") == 0, label = wcscmp(cls, L"Static") == 0;
    const bool box = button && (kind == BS_AUTOCHECKBOX || kind == BS_AUTORADIOBUTTON || kind == BS_CHECKBOX);
    // (An owner-drawn button draws its caption its own way.)
    const bool push = button && (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON);
    const std::wstring text = WindowText(controls[i]);
    if ((label && !(style & SS_ICON)) || box || push) {
      HDC dc = GetDC(controls[i]);
      HGDIOBJ old = SelectObject(dc, font ? font : reinterpret_cast<HFONT>(SendMessageW(controls[i], WM_GETFONT, 0, 0)));
      RECT need{0, 0, a.right - a.left - (box ? 18 : 0), 0};
      const bool oneLine = push && !(style & BS_MULTILINE);
      DrawTextW(dc, text.c_str(), -1, &need, DT_CALCRECT | (oneLine ? DT_SINGLELINE : DT_WORDBREAK) | DT_NOPREFIX);
      SelectObject(dc, old);
      ReleaseDC(controls[i], dc);
      // A button's caption keeps clear of its edges.
      EXPECT_LE(need.right, a.right - a.left - (box ? 16 : 0) - (push ? 6 : 0)) << what << ": " << Narrow(text);
      EXPECT_LE(need.bottom, a.bottom - a.top + 1) << what << ": " << Narrow(text) << " is cut below";
    }
    for (size_t k = i + 1; k < controls.size(); ++k) {
      RECT b{}, both{};
      GetWindowRect(controls[k], &b);
      EXPECT_FALSE(IntersectRect(&both, &a, &b)) << what << ": " << Narrow(text) << " overlaps "
                                                   << Narrow(WindowText(controls[k])) << " ("
                                                   << GetDlgCtrlID(controls[i]) << ", " << GetDlgCtrlID(controls[k])
                                                   << ")";
    }
  }
}

}  // namespace gctest
