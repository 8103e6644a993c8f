#include "HotKeyEdit.h"

#include <imm.h>

namespace orn {

IMPLEMENT_DYNAMIC(HotKeyEdit, CEdit)

BEGIN_MESSAGE_MAP(HotKeyEdit, CEdit)
  ON_WM_HELPINFO()
  ON_WM_KEYDOWN()
  ON_WM_SYSKEYDOWN()
  ON_WM_KEYUP()
  ON_WM_SYSKEYUP()
  ON_MESSAGE(WM_PASTE, OnPaste)
END_MESSAGE_MAP()

HotKeyEdit::HotKeyEdit() : m_model(new KeystrokeAssignmentModel) { m_model->AddTextListener(this, &ShowText); }

HotKeyEdit::~HotKeyEdit() {
  m_model->RemoveTextListener(this);
  delete m_model;
}

void HotKeyEdit::ShowText(const CStdStr<wchar_t>& text, void* self) {
  auto* edit = static_cast<HotKeyEdit*>(self);
  if (edit->m_hWnd) edit->SetWindowText(text.c_str());
}

BOOL HotKeyEdit::PreTranslateMessage(MSG* msg) {
  switch (msg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      WPARAM key = msg->wParam;
      if (key == VK_PROCESSKEY) key = ImmGetVirtualKey(m_hWnd);
      m_model->OnKeyDown(static_cast<UINT>(key), msg->lParam);
      return TRUE;
    }
    case WM_KEYUP:
    case WM_SYSKEYUP:
      m_model->OnKeyUp(static_cast<UINT>(msg->wParam), msg->lParam);
      return TRUE;
    default:
      return CEdit::PreTranslateMessage(msg);
  }
}

BOOL HotKeyEdit::OnHelpInfo(HELPINFO*) { return TRUE; }
void HotKeyEdit::OnKeyDown(UINT, UINT, UINT) { Default(); }
void HotKeyEdit::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void HotKeyEdit::OnKeyUp(UINT, UINT, UINT) { Default(); }
void HotKeyEdit::OnSysKeyUp(UINT, UINT, UINT) { Default(); }
LRESULT HotKeyEdit::OnPaste(WPARAM, LPARAM) { return 0; }

}  // namespace orn
