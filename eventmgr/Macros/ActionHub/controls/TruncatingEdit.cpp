/*
 * Keeps the whole text in m_fullText and treats the window's text as a view of it, whole or
 * compacted depending on the focus. Text typed by the user is taken over when the focus leaves or
 * when GetFullText is called during editing, and the textModified receivers hear of it if it
 * differs. The dialog exchange functions at the end read and set the text through the same class.
 */
#include "TruncatingEdit.h"

#include <cwctype>

#include <shlwapi.h>

namespace orn {

IMPLEMENT_DYNAMIC(TruncatingEdit, CEdit)

BEGIN_MESSAGE_MAP(TruncatingEdit, CEdit)
  ON_CONTROL_REFLECT(EN_SETFOCUS, OnSetFocusReflect)
  ON_CONTROL_REFLECT(EN_KILLFOCUS, OnKillFocusReflect)
END_MESSAGE_MAP()

TruncatingEdit::TruncatingEdit(const CString& text) : m_fullText(text) {}

TruncatingEdit::~TruncatingEdit() {
  // The tooltip is owned here; its window goes before its object.
  if (m_toolTip && m_toolTip->m_hWnd) m_toolTip->DestroyWindow();
  delete m_toolTip;
}

CString TruncatingEdit::GetFullText() {
  if (m_hWnd && ::GetFocus() == m_hWnd) TakeWindowText();
  return m_fullText;
}

void TruncatingEdit::SetFullText(const CString& text, bool raise) {
  // ShortenedText reads m_fullText, so it is set first. Before the window exists, this assignment
  // is all that happens to the text.
  m_fullText = text;
  if (EnsureToolTip()) m_toolTip->UpdateTipText(m_fullText, this);
  if (m_hWnd) SetWindowText(ShortenedText());
  if (raise) textModified(m_fullText);
}

BOOL TruncatingEdit::PreTranslateMessage(MSG* msg) {
  // The tooltip sees the edit's mouse messages only because they are relayed to it here.
  if (m_toolTip && m_toolTip->m_hWnd) m_toolTip->RelayEvent(msg);
  return CEdit::PreTranslateMessage(msg);
}

void TruncatingEdit::TakeWindowText() {
  CString shown;
  GetWindowText(shown);
  // Leaving the edit without a change raises no event.
  if (shown == m_fullText) return;
  m_fullText = shown;
  textModified(m_fullText);
}

CString TruncatingEdit::ShortenedText() {
  RECT format{};
  GetRect(&format);
  wchar_t buffer[MAX_PATH * 4] = {};
  // PathCompactPathW changes its buffer in place, so it gets a copy. Text beyond 1039 characters
  // is cut from the copy only.
  lstrcpynW(buffer, m_fullText, MAX_PATH * 4);
  HDC dc = ::GetDC(m_hWnd);
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(WM_GETFONT)));
  PathCompactPathW(dc, buffer, static_cast<UINT>(format.right - format.left));
  ::SelectObject(dc, old);
  ::ReleaseDC(m_hWnd, dc);
  return CString(buffer);
}

bool TruncatingEdit::EnsureToolTip() {
  if (m_toolTip) return true;
  if (!m_hWnd) return false;
  auto* tip = new CToolTipCtrl;
  if (!tip->Create(GetParent(), TTS_ALWAYSTIP) || !tip->AddTool(this, L"")) {
    if (tip->m_hWnd) tip->DestroyWindow();
    delete tip;
    return false;
  }
  tip->Activate(TRUE);
  // Stored only after both creation and AddTool succeeded, so a later call tries again after a
  // failure.
  m_toolTip = tip;
  return true;
}

void TruncatingEdit::OnSetFocusReflect() { SetWindowText(m_fullText); }

void TruncatingEdit::OnKillFocusReflect() {
  // Must come before the shortening, or the compacted text would be taken over as the full one.
  TakeWindowText();
  SetWindowText(ShortenedText());
}

void DDX_TruncatingText(CDataExchange* dx, int id, CString& text) {
  HWND control = dx->PrepareEditCtrl(id);
  auto* edit = dynamic_cast<TruncatingEdit*>(CWnd::FromHandlePermanent(control));
  TruncatingEdit passing;
  const bool attached = !edit && passing.Attach(control);
  if (!edit) edit = &passing;
  if (dx->m_bSaveAndValidate)
    text = edit->GetFullText();
  else if (edit->m_hWnd)
    edit->SetFullText(text, false);
  // Without Detach the destructor of the local object would destroy the dialog's control.
  if (attached) passing.Detach();
}

void DDX_RequireText(CDataExchange* dx, int id, const wchar_t* message) {
  if (!dx->m_bSaveAndValidate) return;
  HWND control = dx->PrepareEditCtrl(id);
  wchar_t text[1041] = {};
  ::GetWindowTextW(control, text, 1041);
  // Blanks alone are no text: they would be trimmed to nothing when read.
  for (const wchar_t* c = text; *c; ++c)
    if (!iswspace(*c)) return;
  if (message) {
    CWinApp* app = AfxGetApp();
    ::MessageBoxW(::GetParent(control), message, app ? app->m_pszAppName : nullptr, MB_OK | MB_ICONWARNING);
  }
  // Fail throws, which ends the dialog's whole exchange.
  dx->Fail();
}

}  // namespace orn
