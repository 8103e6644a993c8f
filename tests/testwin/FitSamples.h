// The controls of the label-fit check's own test, made in a window of the
// test and in one of the windows test program (kind "f"). They are in a
// font of their own, Arial of 24 pixels, so that only a measure in that
// font finds the ones that are cut.
#pragma once

#include <windows.h>

namespace zephtest {

struct FitSample {
  const wchar_t* cls;
  DWORD style;
  const wchar_t* text;
  int id;
  RECT at;
  bool fits;
};

inline constexpr FitSample kFitSamples[] = {
    {L"Static", SS_CENTER, L"Profiles List", 101, {10, 10, 70, 40}, false},
    {L"Static", SS_RIGHT, L"Button Assignments", 102, {10, 50, 90, 80}, false},
    {L"Static", SS_LEFT, L"Fits", 103, {10, 90, 300, 120}, true},
    {L"Static", SS_LEFT, L"Too low", 104, {10, 130, 300, 138}, false},
    {L"Static", SS_ETCHEDHORZ, L"A line's text is not shown", 105, {400, 10, 410, 12}, true},
    {L"Static", SS_BLACKRECT, L"Nor a rectangle's", 106, {400, 30, 410, 40}, true},
    {L"Button", BS_AUTOCHECKBOX, L"Show it", 107, {10, 150, 85, 180}, false},
    {L"Button", BS_AUTORADIOBUTTON, L"Yes", 108, {10, 190, 300, 220}, true},
    {L"Button", BS_PUSHBUTTON, L"Apply the changes", 109, {10, 230, 110, 260}, false},
    {L"Button", BS_PUSHBUTTON, L"OK", 110, {120, 230, 220, 260}, true},
    {L"Button", BS_OWNERDRAW, L"Drawn its own way", 111, {400, 50, 410, 60}, false},
    {L"Button", BS_OWNERDRAW, L"OK", 113, {400, 70, 470, 110}, true},
    {L"Button", BS_GROUPBOX, L"Program settings", 114, {310, 130, 390, 220}, false},
    {L"Button", BS_GROUPBOX, L"Set", 115, {400, 120, 470, 220}, true},
    // A combo box shows its one item, selected.
    {L"ComboBox", CBS_DROPDOWNLIST, L"A long choice", 116, {300, 230, 400, 400}, false},
    {L"ComboBox", CBS_DROPDOWNLIST, L"Aa", 117, {410, 230, 470, 400}, true},
    // Over the OK button.
    {L"Static", SS_LEFT, L"On", 112, {200, 235, 260, 265}, true},
};

// The samples as children of parent, in their font (which lives as long as
// the process).
inline void MakeFitSamples(HWND parent) {
  static HFONT font = CreateFontW(-24, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Arial");
  for (const FitSample& s : kFitSamples) {
    HWND control = CreateWindowExW(0, s.cls, s.text, WS_CHILD | WS_VISIBLE | s.style, s.at.left, s.at.top,
                                   s.at.right - s.at.left, s.at.bottom - s.at.top, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(s.id)), nullptr, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (lstrcmpiW(s.cls, L"ComboBox") == 0) {
      SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.text));
      SendMessageW(control, CB_SETCURSEL, 0, 0);
    }
  }
}

}  // namespace zephtest
