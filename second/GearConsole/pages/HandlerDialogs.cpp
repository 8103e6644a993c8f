#include "HandlerDialogs.h"

#include "PageBase.h"
#include "resource.h"

namespace gearconsole {

IMPLEMENT_DYNAMIC(CHandlerDlgBase, CXMLDialog)
IMPLEMENT_DYNAMIC(CKeystrokeHandlerSettings, CHandlerDlgBase)

CHandlerDlgBase::CHandlerDlgBase(int buttonNumber, int templateId, CPageBaseFormView* owner)
    : CXMLDialog(templateId, owner), m_buttonNumber(buttonNumber), m_owner(owner) {
  if (owner) m_handler = owner->GetButtonHandler(buttonNumber);
  m_params = m_handler.Params();
}

bool CHandlerDlgBase::GetParam(const std::wstring& name, std::wstring& value) const {
  const auto found = m_params.find(name);
  if (found == m_params.end()) {
    value.clear();
    return false;
  }
  value = found->second;
  return true;
}

bool CHandlerDlgBase::GetIntParam(const std::wstring& name, int& value) const {
  std::wstring text;
  if (!GetParam(name, text)) return false;
  value = static_cast<int>(wcstol(text.c_str(), nullptr, 10));
  return true;
}

bool CHandlerDlgBase::SetParam(const std::wstring& name, const std::wstring& value) {
  m_params[name] = value;
  m_handler.SetParams(m_params);
  if (m_owner) m_owner->SetButtonHandler(m_buttonNumber, m_handler);
  return true;
}

bool CHandlerDlgBase::SetIntParam(const std::wstring& name, int value) {
  return SetParam(name, std::to_wstring(value));
}

void CHandlerDlgBase::OnCancel() { DestroyWindow(); }

void CHandlerDlgBase::PostNcDestroy() {
  if (m_owner) m_owner->HandlerDialogGone(this);
  delete this;
}

// ---------------------------------------------------------------------------
CKeystrokeHandlerSettings::CKeystrokeHandlerSettings(int buttonNumber, CPageBaseFormView* owner)
    : CHandlerDlgBase(buttonNumber, IDD_KEYSTROKE_SETTINGS, owner) {}

CKeystrokeHandlerSettings::~CKeystrokeHandlerSettings() { m_edit.GetModel().RemoveCommitListener(this); }

void CKeystrokeHandlerSettings::DoDataExchange(CDataExchange* dx) {
  CXMLDialog::DoDataExchange(dx);
  if (!m_edit.GetSafeHwnd()) m_edit.SubclassDlgItem(IDC_KEYSTROKE_EDIT, this);
}

BOOL CKeystrokeHandlerSettings::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  UpdateData(FALSE);
  m_edit.GetModel().CopyFrom(*this);
  m_edit.GetModel().AddCommitListener(this, &OnCommit);
  return TRUE;
}

void CKeystrokeHandlerSettings::OnCommit(void* self) {
  auto* dialog = static_cast<CKeystrokeHandlerSettings*>(self);
  dialog->m_edit.GetModel().CopyTo(*dialog);
}

BOOL CKeystrokeHandlerSettings::PreTranslateMessage(MSG* msg) {
  if (m_edit.GetSafeHwnd() && msg->hwnd == m_edit.GetSafeHwnd()) return m_edit.PreTranslateMessage(msg);
  return CXMLDialog::PreTranslateMessage(msg);
}

CStdStr<wchar_t> CKeystrokeHandlerSettings::GetDisplayName() {
  std::wstring text;
  GetParam(L"DisplayName", text);
  return text;
}

BYTE CKeystrokeHandlerSettings::GetVirtualKey() {
  int key = 0;
  GetIntParam(L"VirtualKey", key);
  return static_cast<BYTE>(key);
}

DWORD CKeystrokeHandlerSettings::GetModifier() {
  int modifier = 0;
  GetIntParam(L"Modifier", modifier);
  return static_cast<DWORD>(modifier);
}

void CKeystrokeHandlerSettings::SetDisplayName(const CStdStr<wchar_t>& text) { SetParam(L"DisplayName", text); }
void CKeystrokeHandlerSettings::SetVirtualKey(BYTE key) { SetIntParam(L"VirtualKey", key); }
void CKeystrokeHandlerSettings::SetLParam(LONGLONG lParam) {
  SetIntParam(L"LParam", static_cast<int>(static_cast<LONG>(lParam & 0xFFFFFFFF)));
}
void CKeystrokeHandlerSettings::SetModifier(DWORD code) { SetIntParam(L"Modifier", static_cast<int>(code)); }

}  // namespace gearconsole
