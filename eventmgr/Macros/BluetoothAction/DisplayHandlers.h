// The screen actions of a device with a display: each handler hands one
// numbered notification to the host's notification manager, whose display
// subscriber drives the screen. "ClearScreen" 4, "DisReset" 5, "MuteIcon" 6
// ("TRUE" for the argument "On" without case, "FALSE" for any other),
// "UpdateDateTime" 7. A trigger without a display device gets nothing.
#pragma once

#include "Handler.h"

namespace orn {

class CDisplayNotificationHandler : public CHandler {
 public:
  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // Always 1.
  int Go(const wchar_t* argument, ITrigger* trigger) override;

 protected:
  CDisplayNotificationHandler(const wchar_t* className, LONG number) : m_className(className), m_number(number) {}
  // The notification's text for the argument; false: nothing is sent.
  virtual bool TextFor(const wchar_t* argument, CStdStr<wchar_t>& text);

 private:
  const wchar_t* m_className;
  LONG m_number;
};

class CHandlerClearScreen : public CDisplayNotificationHandler {
 public:
  CHandlerClearScreen() : CDisplayNotificationHandler(L"ClearScreen", 4) {}
};

class CHandlerDisplayReset : public CDisplayNotificationHandler {
 public:
  CHandlerDisplayReset() : CDisplayNotificationHandler(L"DisReset", 5) {}
};

class CHandlerMuteIcon : public CDisplayNotificationHandler {
 public:
  CHandlerMuteIcon() : CDisplayNotificationHandler(L"MuteIcon", 6) {}

 protected:
  // Nothing without an argument.
  bool TextFor(const wchar_t* argument, CStdStr<wchar_t>& text) override;
};

class CHandlerUpdateDateTime : public CDisplayNotificationHandler {
 public:
  CHandlerUpdateDateTime() : CDisplayNotificationHandler(L"UpdateDateTime", 7) {}
};

}  // namespace orn
