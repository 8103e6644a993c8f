// What the connection wizards share: their commands and messages, the
// places of their frame's parts, and the wizard's own message loop.
#pragma once

#include <windows.h>

namespace wizard {

// Commands of the wizard frame (accelerators Alt+0 .. Alt+9 of its table).
constexpr UINT ID_WIZARD_CLOSE = 32771;
constexpr UINT ID_WIZARD_PAGE_0 = 32772;
constexpr UINT ID_WIZARD_PAGE_LAST = ID_WIZARD_PAGE_0 + 9;
// Ends RunModalLoop: posted to the thread, or to the wizard's frame, which
// then ends the loop (the frame's close posts it so, as a thread message
// would be dropped by a nested loop running then: a move, a menu, a box).
constexpr UINT WM_WIZARD_END = 0xBFFF;

constexpr UINT kCloseButtonId = 5;
constexpr UINT kForegroundTimer = 100;
constexpr UINT kForegroundPeriodMs = 500;

// Client coordinates of the view.
constexpr RECT kCloseButtonRect = {658, 6, 682, 30};
constexpr POINT kLogoOrigin = {18, 10};
constexpr POINT kPageOrigin = {13, 108};
constexpr RECT kTitleRect = {518, 118, 678, 137};
constexpr RECT kInfoRect = {531, 158, 668, 407};

// Pumps the thread's messages through the framework (idle work while the
// queue is empty) until WM_WIZARD_END has been dispatched, or with
// endOnAltF4 also a WM_SYSKEYDOWN of F4, or EndModalLoop has been called.
// WM_QUIT is posted again for the loop outside, and ends it too.
void RunModalLoop(bool endOnAltF4);

// Ends the RunModalLoop this thread runs (none: nothing) once the message
// being handled returns: for a WM_WIZARD_END that a nested loop dispatched
// to a window in the wizard loop's stead.
void EndModalLoop();

// Brings the window to the front over another process's window: this
// thread's input joined to that window's thread for the moment.
void ForceForeground(HWND window);

}  // namespace wizard
