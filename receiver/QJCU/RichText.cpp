#include "RichText.h"

#include <shellapi.h>

#include <vector>

#include "Configuration.h"

namespace qjcu {

void RtfEditCtrlNoZoom::Load(int resourceId, const std::wstring& linkMark, const std::wstring& linkTarget) {
  SetRtf(static_cast<UINT>(resourceId), linkMark, linkTarget);
  ReplaceMakerName();
}

void RtfEditCtrlNoZoom::ReplaceMakerName() {
  if (!m_hWnd || !GetConfiguration()->IsMirenkaiEnglish()) return;
  SetSel(0, -1);
  // Each search starts again at the beginning: it ends when none is left.
  while (SelectText(L"Tarvello")) ReplaceSel(L"Mirenkai", FALSE);
  SetSel(0, 0);
}

std::wstring RtfEditCtrlNoZoom::Text() const {
  if (!m_hWnd) return {};
  GETTEXTLENGTHEX length{GTL_DEFAULT, 1200};
  const LRESULT n = ::SendMessageW(m_hWnd, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
  std::vector<wchar_t> buffer(static_cast<size_t>(n > 0 ? n : 0) + 1);
  GETTEXTEX get{};
  get.cb = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  get.flags = GT_DEFAULT;
  get.codepage = 1200;
  ::SendMessageW(m_hWnd, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(buffer.data()));
  return buffer.data();
}

LRESULT RtfEditCtrlNoZoom::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Ctrl and the wheel would zoom the text: swallowed.
  if (message == WM_MOUSEWHEEL && (GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL)) return 1;
  return RtfEditCtrl::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------

bool GdiPlusBitmapCtrl::LoadPng(UINT id) { return SUCCEEDED(picture_.LoadPng(id)); }

void GdiPlusBitmapCtrl::Draw(HDC dc) {
  if (::IsRectEmpty(&drawRect_)) ::GetClientRect(m_hWnd, &drawRect_);
  if (auto* core = picture_.Core())
    core->DrawStretched(dc, drawRect_.left, drawRect_.top, drawRect_.right - drawRect_.left,
                        drawRect_.bottom - drawRect_.top, keepAspect_);
}

void GdiPlusBitmapCtrl::PaintNow() {
  if (!m_hWnd) return;
  HDC dc = ::GetDC(m_hWnd);
  Draw(dc);
  ::ReleaseDC(m_hWnd, dc);
  drawnOnce_ = true;
}

LRESULT GdiPlusBitmapCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return CStatic::WindowProc(message, wParam, lParam);
  PAINTSTRUCT paint{};
  HDC dc = ::BeginPaint(m_hWnd, &paint);
  CStatic::WindowProc(message, reinterpret_cast<WPARAM>(dc), lParam);
  if (!drawnOnce_) Draw(dc);
  ::EndPaint(m_hWnd, &paint);
  return 0;
}

// ---------------------------------------------------------------------------

void InsertLogo(RtfEditCtrlNoZoom& text, HBITMAP logo, const wchar_t* mark) {
  if (!text.m_hWnd || !logo || !text.SelectText(mark)) return;
  IRichEditOle* ole = text.GetIRichEditOle();
  if (!ole) return;
  try {
    Tarvello::Native::CImageDataObject::InsertBitmap(ole, logo);
  } catch (CException* e) {
    Log(L"InsertLogo() : the picture could not be inserted");
    e->Delete();
  }
  ole->Release();
  text.SetSel(0, 0);
}

void OpenWithShell(const std::wstring& target) {
  if (target.empty()) return;
  ::ShellExecuteW(nullptr, L"Open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace qjcu
