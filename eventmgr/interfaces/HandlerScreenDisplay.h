// The on-screen message handler as the event manager drives it after making
// "OnScreenDisplay" by name: lines, texts, picture and font, then a show.
#pragma once

#include "ActionInterfaces.h"

namespace orn {

class IEventMgr;

class IHandlerScreenDisplay {
 public:
  virtual void AddLine(const CStdStr<wchar_t>& text, int kind) = 0;
  // The link text replaces the stored one only when it is not empty.
  virtual void SetText(const CStdStr<wchar_t>& text, const CStdStr<wchar_t>& linkText) = 0;
  virtual void SetImageFile(const CStdStr<wchar_t>& name) = 0;
  virtual void SetAutoOffMS(int& milliseconds) = 0;
  virtual int ShowWithHost(const wchar_t* argument, IEventMgr* host) = 0;
  virtual int Show(const wchar_t* argument, ITrigger* trigger) = 0;
  virtual void SetFontName(const CStdStr<wchar_t>& name) = 0;
  virtual void SetFontSize(int& size) = 0;
  virtual void SetFontColor(const CStdStr<wchar_t>& colour) = 0;
  virtual void SetFadeOutEnable(const CStdStr<wchar_t>& value) = 0;
  virtual void SetOsdModel(int value) = 0;

 protected:
  ~IHandlerScreenDisplay() = default;
};

}  // namespace orn
