// The five common system cursors (arrow, not-allowed, hand, I-beam, wait)
// that a scroll run puts its own cursor in place of, and brings back after:
// each is saved with a private copy before the first replacement, and the
// copies go back however many replacements came between.
#pragma once

#include <windows.h>

namespace orn {

class ScrollCursorSet {
 public:
  // A fresh handle of the cursor resource `id` (SetSystemCursor takes over
  // the handle it is given); null when missing.
  using Loader = HCURSOR (*)(int id);

  ScrollCursorSet();
  ScrollCursorSet(const ScrollCursorSet&) = delete;
  ScrollCursorSet& operator=(const ScrollCursorSet&) = delete;

  // Saves each cursor and installs the resource in its place; a cursor
  // whose copy fails keeps its shape.
  void SaveAndReplace(int id, Loader load);
  // Installs the resource again without saving.
  void Replace(int id, Loader load);
  // Installs the saved copies and forgets them; nothing while the system
  // version cannot be read.
  void Restore();

  bool Disabled() const { return m_disabled; }
  bool Saved() const;

 private:
  enum Slot { kNormal = 0, kText = 1, kNo = 2, kHand = 3, kWait = 4 };
  bool m_disabled;
  HCURSOR m_saved[5] = {};
  HCURSOR m_copies[5] = {};
};

}  // namespace orn
