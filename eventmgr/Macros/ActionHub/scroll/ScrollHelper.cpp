#include "ScrollHelper.h"

#include "ActionHubModule.h"
#include "SystemCursor.h"

namespace orn {

namespace {

HCURSOR LoadFromLibrary(int id) { return LoadLibraryCursor(id); }

}  // namespace

CScrollHelper::CScrollHelper() = default;

CScrollHelper::~CScrollHelper() { delete m_freeScroll; }

int CScrollHelper::ReplaceSystemCursors(int id) {
  m_cursors.SaveAndReplace(id, &LoadFromLibrary);
  return 0;
}

int CScrollHelper::RestoreSystemCursors() {
  m_cursors.Restore();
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
