// The library's cursors through the resource chain of its modules.
#include "Afx.h"
#include "SystemCursor.h"

namespace orn {

HCURSOR LoadLibraryCursor(int id) {
  HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(id), RT_GROUP_CURSOR);
  // Not shared, so that every call gives a fresh handle.
  return module ? static_cast<HCURSOR>(LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE))
                : nullptr;
}

}  // namespace orn
