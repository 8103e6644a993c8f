// The built-in handlers that have landed: mouse buttons, the keystroke
// handler and the handlers that accept presses and do nothing.
#pragma once

#include "Handler.h"

namespace velmarisii {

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
