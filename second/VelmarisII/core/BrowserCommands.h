// "BrowserCommands": back and forward in whatever program is in front, by
// its file name: browser history, the next or previous message, page,
// sheet, slide or picture; the word processor and the presentation program
// are steered through their automation objects.
#pragma once

#include "Handler.h"

namespace velmarisii {

class CBrowserCommandsHandler : public CHandler {
 public:
  // Looks the two office programs' classes up once.
  CBrowserCommandsHandler();
  // "ActionName" "BACK" (any case) goes back, anything else forward; 1.
  int Execute(ActionContext* context) override;

 private:
  void Route(const ActionContext& context, bool forward);
  void WordProcessor(HWND foreground, bool forward);
  void Presentation(HWND foreground, bool forward);

  CLSID m_wordClass{};
  CLSID m_presentationClass{};
};

}  // namespace velmarisii
