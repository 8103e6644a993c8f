// Input as a user gives it, for the tests of windows: the pointer moved to a
// control's place and its button pressed and released there, keys typed and
// chords pressed, all through SendInput, so that the input takes the path a
// user's does (hit testing, activation, focus, capture, the keyboard state).
// The tests then wait for what should react (PumpUntil, WaitForWindow);
// nothing here sleeps.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace zephtest {

// The screen point at the centre of the window's part that is on the screen.
POINT ScreenCentre(HWND window);

struct ClickHow {
  std::optional<POINT> at;  // a point of the control's client area; its centre when unset
  bool right = false;       // the secondary button
  bool twice = false;       // a double click
  std::vector<WORD> held;   // keys held down through the click (VK_CONTROL, VK_SHIFT); the
                            // control's thread, another process's, is held still meanwhile
  DWORD waitMs = kLongWaitMs;
};

// Clicks the control (a window of any process) as a user's mouse does: waits
// until it is visible and is what WindowFromPoint finds at the place (it or
// a child of it: a combo box's edit; past static controls and group boxes,
// which let the pointer through), moves the pointer there and sends the
// button down and up (a click soon after the last one at its place goes a
// few pixels beside it, so as not to make a double click of the two). This
// thread's messages are pumped meanwhile. Fails, naming what sits at the
// place instead, when the control never gets there; nothing is pressed then.
::testing::AssertionResult ClickControl(HWND control, const ClickHow& how = {});
// The same for the control with this identifier among the dialog's children
// (waited for too).
::testing::AssertionResult ClickDlgItem(HWND dialog, int id, const ClickHow& how = {});

// For a dialog of this thread: clicks its button as ClickDlgItem does, then
// runs this thread's messages until the dialog has handled the button's
// BN_CLICKED command (whatever modal loop the command runs, it has ended).
// Fails when the click cannot be given or the command does not come in time.
::testing::AssertionResult ClickAndHandle(HWND dialog, int id, const ClickHow& how = {});

// Types the text into whatever has the keyboard focus: the keys of the
// keyboard layout where it has them (Shift, Ctrl and Alt pressed as a user
// does), Unicode input for the other characters. While a key with its
// modifiers is given, another process's thread of the foreground window is
// held still, as ClickControl's with keys held; PressChord does the same.
void TypeText(const std::wstring& text);
// Types the text as its characters (Unicode input), with no key of the
// layout and no modifier: for text whose keys do not matter, such as a file
// name, which a Shift released under it would change.
void TypeCharacters(const std::wstring& text);
// Presses the keys in order and releases them in reverse (a chord:
// {VK_CONTROL, 'S'}, {VK_MENU, VK_F4}, {VK_SHIFT, VK_HOME}); keys of the
// extended block (arrows, Home, Delete, ...) carry the extended flag.
void PressChord(std::initializer_list<WORD> keys);

// A file dialog (open or save) answered as a user does: what its file-name
// box holds erased, the path typed as characters (TypeCharacters), then
// Enter once the box holds it;
// succeeds once the dialog has gone. With yesToQuestion, a question the
// dialog asks then (to replace a file that exists) is answered by a click on
// its Yes; an empty path takes the name the box holds. A failure says what
// the box holds, where the keys go and which windows the dialog owns (a box
// of its own, with its message).
::testing::AssertionResult GiveFileName(HWND dialog, const std::wstring& path, bool yesToQuestion = false);

// Waits, pumping this thread's messages, until a visible top-level window of
// the process with this title (and class, when given) exists; null when time
// is up. A pid of 0 takes any process.
HWND WaitForWindow(DWORD pid, const std::wstring& title, const wchar_t* className = nullptr,
                   DWORD timeoutMs = kLongWaitMs);
// Waits, pumping, until the dialog has a visible child with this identifier.
HWND WaitForDlgItem(HWND dialog, int id, DWORD timeoutMs = kLongWaitMs);

// The basic events, each press released again by the caller or at once.
void KeyDown(WORD vk);
void KeyUp(WORD vk);
void PressKey(WORD vk);
void MoveCursor(POINT at);
void MouseButtons(DWORD flags);  // MOUSEEVENTF_* flags in one event
void Click(POINT at, bool right = false);
// The primary button pressed at a point of the control's client area, moved
// to another in steps and released there, the press given as ClickControl
// gives its click (the control there, the pointer there). Before the press
// and after each step the X pointer is brought to the place and the window's
// thread has taken the crossing that brings it (a low-level mouse hook sees
// the move it makes of it), so that no crossing it had pending moves the
// drag back while the button is held; fails as ClickControl does, or when
// no window's thread takes the pointer's arrival.
::testing::AssertionResult DragControl(HWND control, POINT from, POINT to);
void Wheel(int delta);
// Returns once the window's thread has handled what the X server had told
// it (the pointer's moves, crossings and focus events): a cursor or state
// read afterwards belongs to the input given so far.
void SettleInput(HWND window);

// Puts the pointer at `at` with SetCursorPos, always reaching the X pointer:
// Wine warps it only when its own record of the position differs, and the
// two can disagree (another process's X events applied late, or a warp that
// raced an injected move), after which GetCursorPos soon reports the X
// pointer again. A step beside `at` first makes the record differ.
void PlaceCursor(POINT at);

}  // namespace zephtest
