/*
 * Carries out simple button actions by injecting keyboard and mouse input or sending a window-size
 * command. The handlers take their setting from the named parameters and act only in the matching
 * press state, 1 for Execute and 2 for Stop; otherwise they return 0. Only the mouse button
 * handler needs both calls: Execute presses and Stop releases, so the button stays down in
 * between.
 */
#include "BuiltinHandlers.h"

#include "KeyStrokes.h"
#include "WindowSize.h"

namespace velmarisii {

void TapKey(BYTE key, BYTE modifier) {
  if (modifier) keybd_event(modifier, 0, 0, 0);
  keybd_event(key, 0, 0, 0);
  // Blocks the calling thread while the key is down. The modifier goes down first and up last, so
  // the key's whole stroke falls within it.
  Sleep(30);
  keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
  if (modifier) keybd_event(modifier, 0, KEYEVENTF_KEYUP, 0);
}

int CKeystrokeHandler::Execute(ActionContext* context) {
  if (!context || context->pressState != 1) return 0;
  std::wstring keys;
  GetParamString(context->parameters, L"KeyName", keys);
  datalib::SendKeys(keys.c_str());
  return 1;
}

int CSysMenuHandler::Execute(ActionContext* context) {
  if (!context || context->pressState != 1) return 0;
  std::wstring windowSize;
  GetParamString(context->parameters, L"WindowSize", windowSize);
  keyinput::SendWindowSizeCommand(GetForegroundWindow(), windowSize.c_str());
  return 1;
}

int CMouseButtonHandler::Execute(ActionContext* context) {
  if (!context || context->pressState != 1) return 0;
  return Button(context, true);
}

int CMouseButtonHandler::Stop(ActionContext* context) {
  if (!context || context->pressState != 2) return 0;
  return Button(context, false);
}

// An unknown name does nothing and still returns 1. "DoubleClick" acts on the press alone, so its
// release falls through as well.
int CMouseButtonHandler::Button(ActionContext* context, bool pressed) {
  std::wstring name;
  GetParamString(context->parameters, L"ButtonName", name);
  const auto is = [&](const wchar_t* value) { return _wcsicmp(name.c_str(), value) == 0; };
  if (is(L"PrimaryButton")) {
    mouse_event(pressed ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
  } else if (is(L"SecondaryButton")) {
    mouse_event(pressed ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP, 0, 0, 0, 0);
  } else if (is(L"MiddleButton")) {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = pressed ? MOUSEEVENTF_MIDDLEDOWN : MOUSEEVENTF_MIDDLEUP;
    SendInput(1, &input, sizeof input);
  } else if (is(L"DoubleClick") && pressed) {
    // Both clicks are complete down and up pairs sent without a pause, leaving no button held for
    // Stop to release.
    for (int click = 0; click < 2; ++click) {
      mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
      mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    }
  }
  return 1;
}

}  // namespace velmarisii
