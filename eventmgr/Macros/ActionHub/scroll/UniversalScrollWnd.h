// The anchor window the automatic-scroll and zoom handlers show at the
// cursor: one instance for the library, counted by references. It paints
// its picture and swallows the clicks and keys that reach it.
#pragma once

#include "AnchorWindow.h"

namespace orn {

class CUniversalScrollWnd : public CAnchorWindow {
 public:
  CUniversalScrollWnd();
  LRESULT OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
};

// The shared instance with one more reference; null (and no reference)
// when it cannot be made.
CUniversalScrollWnd* AcquireUniversalScrollWnd();
// Drops a reference of the shared instance, deleting it with the last;
// other pointers are ignored. Answers the pointer given.
CUniversalScrollWnd* ReleaseUniversalScrollWnd(CUniversalScrollWnd* window);

}  // namespace orn
