// How one zoom step is said to the program in front: the generic Ctrl with
// a wheel notch, or the program table's keys and wheel forms. A step takes
// d: a positive amount zooms in, 0 or less out; a wheel event carries d.
#pragma once

#include <windows.h>

#include <string>

namespace pluggins {
namespace zoom {

using Step = void (*)(int d);

void Generic(int d);
void PlainWheel(int d);
void KeypadPlusMinus(int d);
void CtrlKeypadPlusMinus(int d);
void CtrlPlusMinus(int d);
void LeftRightArrows(int d);
void UpDownArrows(int d);
// "^=" or "^-" through the keystroke interpreter, only with an English
// layout at the last press.
void KeystrokeString(int d);
// By the class of the foreground window's top window and the Windows
// version.
void PictureViewer(int d);
// By the class under the pointer and the browser's "Version".
void Browser(int d);

// The program table's step for a program file name (ignoring case); the
// generic step for any other.
Step StepFor(const std::wstring& program);

// Whether the active keyboard layout's primary language is English, kept
// for the library at each press.
bool ReadEnglishLayout();
void SetEnglishLayout(bool english);
bool EnglishLayout();

// Where the layout name comes from (GetKeyboardLayoutNameW); returns the
// previous source.
using LayoutNameSource = BOOL(WINAPI*)(LPWSTR name);
LayoutNameSource SetLayoutNameSource(LayoutNameSource source);

}  // namespace zoom
}  // namespace pluggins
