#include "SwitchKeystroke.h"

#include <new>

#include "ActionHubModule.h"
#include "HandlerHelpLauncher.h"
#include "HelpLaunch.h"

namespace orn {

BEGIN_MESSAGE_MAP(CSwitchKeystrokeDlg, ornxml::CXMLDialog)
ON_WM_DESTROY()
ON_BN_CLICKED(CSwitchKeystrokeDlg::kTaskDescription, OnTaskDescription)
ON_MESSAGE(WM_CLOSE, OnCloseMessage)
END_MESSAGE_MAP()

CSwitchKeystrokeDlg::CSwitchKeystrokeDlg(CSwitchKeystrokeHandler* handler, UINT templateId, int edits,
                                         bool keystrokeTitle)
    : CXMLDialog(GetXMLParser(), templateId, nullptr),
      m_handler(handler),
      m_template(templateId),
      m_count(edits),
      m_keystrokeTitle(keystrokeTitle) {
  for (int i = 0; i < 3; ++i) m_listeners[i] = {this, i + 1};
}

CSwitchKeystrokeDlg::~CSwitchKeystrokeDlg() { StopListening(); }

BOOL CSwitchKeystrokeDlg::OnInitDialog() {
  CXMLDialog::OnInitDialog();
  if (m_keystrokeTitle) SetWindowText(m_custom.LoadStringW(L"IDS_SPECIFY_KEYSTROKE"));
  for (int i = 0; i < m_count; ++i) {
    if (!m_edits[i].GetSafeHwnd()) m_edits[i].SubclassDlgItem(kEdits[i], this);
    if (m_handler) {
      m_handler->SetAssignment(i + 1);
      m_edits[i].GetModel().CopyFrom(*m_handler);
    }
    m_edits[i].GetModel().AddCommitListener(&m_listeners[i], &OnCommit);
  }
  m_listening = true;
  return TRUE;
}

BOOL CSwitchKeystrokeDlg::PreTranslateMessage(MSG* msg) {
  for (int i = 0; i < m_count; ++i)
    if (m_edits[i].GetSafeHwnd() && msg->hwnd == m_edits[i].GetSafeHwnd()) return m_edits[i].PreTranslateMessage(msg);
  return CXMLDialog::PreTranslateMessage(msg);
}

void CSwitchKeystrokeDlg::OnDestroy() {
  StopListening();
  CXMLDialog::OnDestroy();
}

void CSwitchKeystrokeDlg::OnTaskDescription() {
  if (m_handler) ShowHandlerHelp(m_handler);
}

void CSwitchKeystrokeDlg::StopListening() {
  if (m_listening)
    for (int i = 0; i < m_count; ++i) m_edits[i].GetModel().RemoveCommitListener(&m_listeners[i]);
  m_listening = false;
}

void CSwitchKeystrokeDlg::OnCommit(void* listener) {
  const auto* l = static_cast<const Listener*>(listener);
  CSwitchKeystrokeHandler* handler = l->dialog->m_handler;
  if (!handler) return;
  handler->SetAssignment(l->number);
  l->dialog->m_edits[l->number - 1].GetModel().CopyTo(*handler);
}

// ---------------------------------------------------------------------------
CSwitchKeystrokeHandler::CSwitchKeystrokeHandler(int count, const int (&assignments)[5], int& active, IHandler*& driven,
                                                 UINT templateId, bool keystrokeTitle)
    : m_count(count), m_active(active), m_driven(driven), m_panel(this, templateId, count, keystrokeTitle) {
  for (int i = 0; i < 5; ++i) m_positions[i] = assignments[i];
}

CSwitchKeystrokeHandler::~CSwitchKeystrokeHandler() {
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
}

int CSwitchKeystrokeHandler::AssignmentOf(int position) const {
  return position >= 9 && position <= 13 ? m_positions[position - 9] : 0;
}

CStdStr<wchar_t> CSwitchKeystrokeHandler::Name(const wchar_t* base) const {
  return CStdStr<wchar_t>(base) + L"_" + CStdStr<wchar_t>(std::to_wstring(m_assignment).c_str());
}

int CSwitchKeystrokeHandler::Go(const wchar_t* argument, ITrigger* trigger) {
  if (m_active != 0) return 1;
  const int position = SwitchPosition(argument);
  const int assignment = AssignmentOf(position);
  if (assignment == 0) return 1;
  m_active = position == 9 ? 1 : position == 11 ? 2 : 3;
  IHandler* keys = EnsureDriven<IHandler>(m_driven, m_host, L"KeystrokeAssignment");
  if (!keys) return 0;
  m_assignment = assignment;
  CStdStr<wchar_t> text;
  GetParam(Name(L"DisplayName"), text);
  keys->SetParam(L"DisplayName", text);
  for (const wchar_t* base : {L"VirtualKey", L"Modifier", L"LParam"}) {
    int value = 0;
    GetParamInt(Name(base), value);
    keys->SetParamInt(base, value);
  }
  DriveGo(keys, trigger);
  return 1;
}

int CSwitchKeystrokeHandler::Stop(const wchar_t* argument, ITrigger* trigger, int) {
  if (argument && AssignmentOf(SwitchPosition(argument)) != 0) DriveStop(m_driven, trigger);
  m_active = 0;
  return 1;
}

int CSwitchKeystrokeHandler::CreateConfigWindow(CWnd* parent, int x, int y) {
  return ShowEmbeddedPanel(m_panel, m_panel.TemplateId(), parent, x, y);
}

int CSwitchKeystrokeHandler::DestroyConfigWindow() {
  if (m_panel.GetSafeHwnd()) m_panel.DestroyWindow();
  return 1;
}

CStdStr<wchar_t> CSwitchKeystrokeHandler::GetDisplayName() {
  CStdStr<wchar_t> text;
  if (InRange()) GetParam(Name(L"DisplayName"), text);
  return text;
}

BYTE CSwitchKeystrokeHandler::GetVirtualKey() {
  int value = 0;
  if (InRange()) GetParamInt(Name(L"VirtualKey"), value);
  return static_cast<BYTE>(value);
}

DWORD CSwitchKeystrokeHandler::GetModifier() {
  int value = 0;
  if (InRange()) GetParamInt(Name(L"Modifier"), value);
  return static_cast<DWORD>(value);
}

void CSwitchKeystrokeHandler::SetDisplayName(const CStdStr<wchar_t>& text) {
  if (InRange()) SetParam(Name(L"DisplayName"), text);
}

void CSwitchKeystrokeHandler::SetVirtualKey(BYTE key) {
  if (InRange()) SetParamInt(Name(L"VirtualKey"), key);
}

void CSwitchKeystrokeHandler::SetLParam(LONGLONG lParam) {
  if (InRange()) SetParamInt(Name(L"LParam"), static_cast<int>(static_cast<DWORD>(lParam)));
}

void CSwitchKeystrokeHandler::SetModifier(DWORD code) {
  if (InRange()) SetParamInt(Name(L"Modifier"), static_cast<int>(code));
}

namespace {

constexpr int kFivePositions[5] = {1, 0, 3, 2, 2};
constexpr int kTwoPositions[5] = {1, 2, 0, 0, 0};

void DefineAssignments(CXMLSaved& params, int count) {
  for (int n = 1; n <= count; ++n) {
    const std::wstring suffix = L"_" + std::to_wstring(n);
    params.DefineParamInt((L"VirtualKey" + suffix).c_str(), 0);
    params.DefineParamInt((L"Modifier" + suffix).c_str(), 0);
    params.DefineParamText((L"DisplayName" + suffix).c_str(), L"");
    params.DefineParamInt((L"LParam" + suffix).c_str(), 0);
  }
}

}  // namespace

CHandlerFiveSwitchKeystroke::CHandlerFiveSwitchKeystroke()
    : CSwitchKeystrokeHandler(3, kFivePositions, State::active, State::driven[0], 17090, false) {
  DefineParamText(L"HelpFile", L"");
  DefineParamText(L"HelpTitle", L"");
  DefineAssignments(*this, 3);
}

IMacro* CHandlerFiveSwitchKeystroke::Create() { return AsMacro(new (std::nothrow) CHandlerFiveSwitchKeystroke); }

CHandlerTwoSwitchKeystroke::CHandlerTwoSwitchKeystroke()
    : CSwitchKeystrokeHandler(2, kTwoPositions, State::active, State::driven[0], 17092, true) {
  DefineAssignments(*this, 2);
}

IMacro* CHandlerTwoSwitchKeystroke::Create() { return AsMacro(new (std::nothrow) CHandlerTwoSwitchKeystroke); }

}  // namespace orn
