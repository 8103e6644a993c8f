#include "ScrollCursors.h"

#include "SystemCursor.h"

namespace orn {

namespace {

// The system cursor ids (OCR_NORMAL, OCR_NO, OCR_HAND, OCR_IBEAM, OCR_WAIT),
// which the headers give only to some translation units.
constexpr DWORD kOcrNormal = 32512, kOcrNo = 32648, kOcrHand = 32649, kOcrIbeam = 32513, kOcrWait = 32514;

// The replaced cursors in the order of replacement and restoration.
struct ReplacedCursor {
  DWORD systemId;
  int slot;
  const wchar_t* standardId;
};
const ReplacedCursor kReplaced[] = {
    {kOcrNormal, 0, IDC_ARROW}, {kOcrNo, 2, IDC_NO}, {kOcrHand, 3, IDC_HAND},
    {kOcrIbeam, 1, IDC_IBEAM},  {kOcrWait, 4, IDC_WAIT},
};

}  // namespace

ScrollCursorSet::ScrollCursorSet() : m_disabled(!CursorReplacementAllowed()) {}

bool ScrollCursorSet::Saved() const {
  for (HCURSOR copy : m_copies)
    if (copy) return true;
  return false;
}

void ScrollCursorSet::SaveAndReplace(int id, Loader load) {
  for (const ReplacedCursor& c : kReplaced) {
    m_saved[c.slot] = LoadCursorW(nullptr, c.standardId);
    m_copies[c.slot] = m_saved[c.slot] ? CopyCursor(m_saved[c.slot]) : nullptr;
    if (!m_copies[c.slot]) continue;
    if (HCURSOR cursor = load(id)) SetSystemCursorThrough(cursor, c.systemId);
  }
}

void ScrollCursorSet::Replace(int id, Loader load) {
  for (const ReplacedCursor& c : kReplaced)
    if (HCURSOR cursor = load(id)) SetSystemCursorThrough(cursor, c.systemId);
}

void ScrollCursorSet::Restore() {
  if (m_disabled) return;
  for (const ReplacedCursor& c : kReplaced) {
    if (m_copies[c.slot]) SetSystemCursorThrough(m_copies[c.slot], c.systemId);
    m_copies[c.slot] = nullptr;
    m_saved[c.slot] = nullptr;
  }
}

}  // namespace orn
