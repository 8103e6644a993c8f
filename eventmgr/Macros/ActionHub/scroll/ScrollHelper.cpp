#include "ScrollHelper.h"

#include "ActionHubModule.h"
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
    {kOcrNormal, CScrollHelper::kSlotNormal, IDC_ARROW}, {kOcrNo, CScrollHelper::kSlotNo, IDC_NO},
    {kOcrHand, CScrollHelper::kSlotHand, IDC_HAND},      {kOcrIbeam, CScrollHelper::kSlotText, IDC_IBEAM},
    {kOcrWait, CScrollHelper::kSlotWait, IDC_WAIT},
};

}  // namespace

CScrollHelper::CScrollHelper() { m_cursorsDisabled = CursorReplacementAllowed() ? 0 : 1; }

CScrollHelper::~CScrollHelper() { delete m_freeScroll; }

bool CScrollHelper::SaveCursor(int slot, const wchar_t* standardId, bool fromCurrent) {
  m_saved[slot] = fromCurrent ? CurrentCursor() : LoadCursorW(nullptr, standardId);
  m_saved[5 + slot] = m_saved[slot] ? CopyCursor(m_saved[slot]) : nullptr;
  return m_saved[5 + slot] != nullptr;
}

int CScrollHelper::ReplaceSystemCursors(int id) {
  for (const ReplacedCursor& c : kReplaced) {
    if (!SaveCursor(m_slots[c.slot], c.standardId, false)) continue;
    // A fresh handle each time: SetSystemCursor takes the one it is given.
    SetSystemCursorFrom(LoadScrollCursor(id, nullptr), c.systemId);
  }
  return 0;
}

int CScrollHelper::RestoreSystemCursors() {
  if (m_cursorsDisabled) return 1;
  for (const ReplacedCursor& c : kReplaced) {
    const int slot = m_slots[c.slot];
    if (m_saved[5 + slot]) SetSystemCursorThrough(m_saved[5 + slot], c.systemId);
    m_saved[5 + slot] = nullptr;
    m_saved[slot] = nullptr;
  }
  return 1;
}

bool CScrollHelper::SetSystemCursorFrom(HCURSOR cursor, DWORD id) {
  return cursor && SetSystemCursorThrough(cursor, id);
}

HCURSOR CScrollHelper::LoadScrollCursor(int id, const wchar_t* fileName) {
  return fileName ? LoadCursorFromFileW(fileName) : LoadLibraryCursor(id);
}

bool CScrollHelper::CreateFreeScroll() {
  if (!m_freeScroll) m_freeScroll = new CFreeScrollMacro;
  return m_freeScroll != nullptr;
}

bool CScrollHelper::InitFreeScroll(HWND window) {
  if (IsFullScreenTopmostWindow(window) || IsMozillaWindow(window)) return false;
  m_targetWindow = window;
  GetCursorPos(&m_cursorPoint);
  if (!m_freeScroll) return false;
  m_freeScroll->Configure({1, 0, m_locatorSetting});
  m_freeScroll->SetOption(1);
  m_freeScroll->SetOption2(0);
  return m_freeScroll->Locate(m_targetWindow, m_cursorPoint) == 1;
}

}  // namespace orn
