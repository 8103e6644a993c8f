// The mail client's application object: new memos and replies composed in
// the user's mail database, the current document saved, sent and
// forwarded through the client's automation objects; undo, redo and print
// as key strokes.
#pragma once

#include <oaidl.h>

#include "AppObjects.h"

namespace orn {

class LotusNotesApp : public ITarvAutomationApp {
 public:
  LotusNotesApp();
  ~LotusNotesApp() override;
  LotusNotesApp(const LotusNotesApp&) = delete;
  LotusNotesApp& operator=(const LotusNotesApp&) = delete;

  CStdStr<wchar_t> GetName() override { return L"Lotus Notes"; }
  bool Print() override;
  // Fresh session and workspace objects, the mail settings and the
  // document in front; false when any of it cannot be had.
  bool Initialize(const CStdStr<wchar_t>& progId, IRunningApplicationInfo* appInfo) override;
  bool New(const CStdStr<wchar_t>& text) override;
  bool Save(const CStdStr<wchar_t>& text) override;
  bool Undo(int count) override;
  bool Redo(int count) override;
  bool Reply() override;
  bool Forward() override;
  bool Send() override;

 private:
  bool Ready() const { return m_session && m_workspace; }
  bool Compose(const wchar_t* form);
  void SetDocument(IDispatch* document);

  IDispatch* m_document = nullptr;
  IDispatch* m_session = nullptr;
  IDispatch* m_workspace = nullptr;
  VARIANT m_mailServer;
  VARIANT m_mailFile;
  bool m_hasDocument = false;
  bool m_editMode = false;
  IRunningApplicationInfo* m_appInfo = nullptr;
};

}  // namespace orn
