// The plain built-in handlers: mouse buttons, the keystroke handler, the
// window-size commands and the handlers that accept presses and do
// nothing.
#pragma once

#include "Handler.h"

namespace velmarisii {

// A key pressed with keybd_event, held 30 ms, released; with a modifier
// (VK_MENU, VK_CONTROL) held around it.
void TapKey(BYTE key, BYTE modifier = 0);

// "KeyName": the text typed into the program in front on a press.
class CKeystrokeHandler : public CHandler {
 public:
  int Execute(ActionContext* context) override;
};

// "ButtonName": a standard mouse button held while the button is, or a
// double click on the press.
class CMouseButtonHandler : public CHandler {
 public:
  int Execute(ActionContext* context) override;
  int Stop(ActionContext* context) override;

 private:
  static int Button(ActionContext* context, bool pressed);
};

// "WindowSize": the foreground window maximised, restored or minimised
// through its system menu.
class CSysMenuHandler : public CHandler {
 public:
  int Execute(ActionContext* context) override;
};

// "HandlerSensitivity", "SensitivityCycle", "DisplayBattery", "HandlerBlank".
class cBlankHandler : public CHandler {
 public:
  int Execute(ActionContext*) override { return 1; }
};

// "HighRes".
class cHighresHandler : public CHandler {
 public:
  int Execute(ActionContext*) override { return 1; }
};

}  // namespace velmarisii
