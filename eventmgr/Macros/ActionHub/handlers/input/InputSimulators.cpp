/*
 * Turns button presses into synthetic keyboard and mouse input. The key handler does its work in
 * Go alone. The mouse handler sends Go and Stop through Act, so a held button maps to a held mouse
 * button, while the named sequences run in full on the press. The locker and the switcher state
 * are shared by all handlers of this code.
 */
#include "InputSimulators.h"

#include <cwchar>
#include <new>

#include "SendKeys.h"

namespace orn {

namespace {

// Never null: SetLocker replaces null with LockWorkStation, so Lock can call it untested.
CHandlerKeyStrokeSimulator::LockFn g_locker = &LockWorkStation;

// The first "WinSwitch" press keeps Alt down until the next one, by any
// "MouseButton" handler of the library.
bool g_switcherHeld = false;

void Key(BYTE vk, bool up) { keybd_event(vk, 0, up ? KEYEVENTF_KEYUP : 0, 0); }

// Both offsets are zero, so the event happens where the pointer already is.
void Mouse(DWORD flags) { mouse_event(flags, 0, 0, 0, 0); }

void MouseInput(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof(input));
}

}  // namespace

CHandlerKeyStrokeSimulator::CHandlerKeyStrokeSimulator() { DefineParamText(L"KeyName", L""); }

IMacro* CHandlerKeyStrokeSimulator::Create() { return new (std::nothrow) CHandlerKeyStrokeSimulator; }

CHandlerKeyStrokeSimulator::LockFn CHandlerKeyStrokeSimulator::SetLocker(LockFn locker) {
  const LockFn previous = g_locker;
  g_locker = locker ? locker : &LockWorkStation;
  return previous;
}

BOOL CHandlerKeyStrokeSimulator::Lock() { return g_locker(); }

int CHandlerKeyStrokeSimulator::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"KeyStroke\"  ";
  return 1;
}

int CHandlerKeyStrokeSimulator::Go(const wchar_t*, ITrigger*) {
  CStdStr<wchar_t> keys;
  GetParam(L"KeyName", keys);
  // The whole text must match, in either case: "*L" locks too, but "*la" is typed through
  // SendKeys.
  if (_wcsicmp(keys.c_str(), L"*l") == 0)
    Lock();
  else
    SendKeys(keys.c_str());
  return 1;
}

// ---------------------------------------------------------------------------
CHandlerMouseButtonSimulator::CHandlerMouseButtonSimulator() { DefineParamText(L"ButtonName", L""); }

IMacro* CHandlerMouseButtonSimulator::Create() { return new (std::nothrow) CHandlerMouseButtonSimulator; }

int CHandlerMouseButtonSimulator::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"MouseButton\"";
  return 1;
}

int CHandlerMouseButtonSimulator::Go(const wchar_t*, ITrigger*) {
  Act(true);
  return 1;
}

// Lets go of what Go pressed. Without this call a simulated primary, secondary or middle button
// would stay down.
int CHandlerMouseButtonSimulator::Stop(const wchar_t*, ITrigger*, int) {
  Act(false);
  return 1;
}

void CHandlerMouseButtonSimulator::Act(bool pressed) {
  CStdStr<wchar_t> name;
  GetParam(L"ButtonName", name);
  const wchar_t* n = name.c_str();
  if (_wcsicmp(n, L"PrimaryButton") == 0) {
    Mouse(pressed ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
  } else if (_wcsicmp(n, L"SecondaryButton") == 0) {
    Mouse(pressed ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP);
  } else if (_wcsicmp(n, L"MiddleButton") == 0) {
    MouseInput(pressed ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP);
  } else if (!pressed) {
    // The sequences below happen on the press alone.
  } else if (_wcsicmp(n, L"DoubleClick") == 0) {
    Mouse(MOUSEEVENTF_LEFTDOWN);
    Mouse(MOUSEEVENTF_LEFTUP);
    // Two full clicks with a short gap, well inside the time Windows allows for a double click.
    Sleep(3);
    Mouse(MOUSEEVENTF_LEFTDOWN);
    Mouse(MOUSEEVENTF_LEFTUP);
  } else if (_wcsicmp(n, L"StartMenu") == 0) {
    // Ctrl+Esc opens the start menu. Ctrl must go down first and up last so that Esc arrives while
    // it is held.
    Key(VK_CONTROL, false);
    Key(VK_ESCAPE, false);
    Key(VK_ESCAPE, true);
    Key(VK_CONTROL, true);
  } else if (_wcsicmp(n, L"WinSwitch") == 0) {
    // Windows shows the switcher for as long as Alt is down. The first press opens it with
    // Alt+Tab, and the second releases Alt, which activates the selected window.
    if (!g_switcherHeld) {
      Key(VK_MENU, false);
      Key(VK_TAB, false);
      Key(VK_TAB, true);
      g_switcherHeld = true;
    } else {
      Key(VK_MENU, true);
      g_switcherHeld = false;
    }
  }
}

}  // namespace orn
