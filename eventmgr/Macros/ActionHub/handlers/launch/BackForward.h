// "BackForward": back and forward by the program in front. The mail and
// office programs that know their own previous and next item get the press
// through one shared "AppOverrides" handler, every other program through
// one shared "BrowserCommands" handler; the pair lives while any
// "BackForward" handler does.
#pragma once

#include "Handler.h"

namespace orn {

class CHandlerAppOverrides;
class CHandlerBrowserCommands;

class CHandlerBackForward : public CHandler {
 public:
  // Counts the handler and makes whichever of the pair is missing.
  CHandlerBackForward();
  // The last one deletes the pair.
  ~CHandlerBackForward() override;
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // The shared handler's result; 0 without it.
  int Go(const wchar_t* argument, ITrigger* trigger) override;

  static CHandlerBrowserCommands* SharedBrowser();
  static CHandlerAppOverrides* SharedOverrides();
  static int Users();
};

}  // namespace orn
