#include "LotusNotesApp.h"

#include <oleauto.h>

#include "AppCommand.h"
#include "Automation.h"
#include "ComUtils.h"

namespace orn {

namespace {

void Replace(IDispatch*& held, IDispatch* next) {
  if (held) held->Release();
  held = next;
}

}  // namespace

LotusNotesApp::LotusNotesApp() {
  VariantInit(&m_mailServer);
  VariantInit(&m_mailFile);
}

LotusNotesApp::~LotusNotesApp() {
  Replace(m_document, nullptr);
  Replace(m_session, nullptr);
  Replace(m_workspace, nullptr);
  VariantClear(&m_mailServer);
  VariantClear(&m_mailFile);
}

void LotusNotesApp::SetDocument(IDispatch* document) { Replace(m_document, document); }

bool LotusNotesApp::Initialize(const CStdStr<wchar_t>&, IRunningApplicationInfo* appInfo) {
  m_appInfo = appInfo;
  Replace(m_session, ComUtils::CreateObject(L"Notes.NotesSession"));
  Replace(m_workspace, ComUtils::CreateObject(L"Notes.NotesUIWorkspace"));
  if (!Ready()) return false;
  VariantClear(&m_mailServer);
  VariantClear(&m_mailFile);
  const HRESULT server =
      CallMethod(m_session, L"GetEnvironmentString", {TextArgument(L"MailServer"), IntArgument(1)}, &m_mailServer);
  const HRESULT file =
      CallMethod(m_session, L"GetEnvironmentString", {TextArgument(L"MailFile"), IntArgument(1)}, &m_mailFile);
  if (FAILED(server) || FAILED(file)) return false;
  SetDocument(ComUtils::GetDisp(m_workspace, L"CurrentDocument"));
  m_hasDocument = m_document != nullptr;
  m_editMode = m_document && ComUtils::GetPropBool(m_document, L"EditMode");
  return true;
}

bool LotusNotesApp::Compose(const wchar_t* form) {
  if (!Ready()) return false;
  return SUCCEEDED(CallMethod(m_workspace, L"ComposeDocument",
                              {CopyArgument(m_mailServer), CopyArgument(m_mailFile), TextArgument(form)}));
}

bool LotusNotesApp::New(const CStdStr<wchar_t>&) { return Compose(L"Memo"); }
bool LotusNotesApp::Reply() { return Compose(L"Reply with History"); }

bool LotusNotesApp::Save(const CStdStr<wchar_t>&) {
  if (!Ready() || !m_hasDocument) return false;
  if (m_editMode) CallMethod(m_document, L"Save");
  return true;
}

bool LotusNotesApp::Undo(int) { return Ready() && ExecuteAppCommand(L"Undo", m_appInfo); }
bool LotusNotesApp::Redo(int) { return Ready() && ExecuteAppCommand(L"Redo", m_appInfo); }
bool LotusNotesApp::Print() { return Ready() && ExecuteAppCommand(L"Print", m_appInfo); }

bool LotusNotesApp::Send() {
  if (!m_document || !m_editMode) return false;
  if (FAILED(CallMethod(m_document, L"Send"))) return false;
  CallMethod(m_document, L"Close");
  return true;
}

bool LotusNotesApp::Forward() {
  bool opened = false;
  if (!m_hasDocument && !m_document && SUCCEEDED(CallMethod(m_workspace, L"EditDocument"))) {
    opened = true;
    SetDocument(ComUtils::GetDisp(m_workspace, L"CurrentDocument"));
    if (m_document) ComUtils::SetPropBool(m_document, L"EditMode", false);
  }
  if (m_document) {
    CallMethod(m_document, L"Forward");
    if (opened) CallMethod(m_document, L"Close");
  }
  return true;
}

}  // namespace orn
