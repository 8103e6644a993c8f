// The common base of the office suites' application objects: what the last
// Initialize bound (the application, the document or item and the window
// in front, as automation objects; the caption; the ProgID) and the
// commands' shared steps. By itself it carries out no command.
#pragma once

#include <oaidl.h>

#include "AppObjects.h"

namespace orn {

class MsOfficeApp : public ITarvAutomationApp {
 public:
  MsOfficeApp() = default;
  ~MsOfficeApp() override;
  MsOfficeApp(const MsOfficeApp&) = delete;
  MsOfficeApp& operator=(const MsOfficeApp&) = delete;

  CStdStr<wchar_t> GetName() override { return L"MS Office"; }
  bool Print() override { return false; }
  bool New(const CStdStr<wchar_t>&) override { return false; }
  bool Save(const CStdStr<wchar_t>&) override { return false; }
  bool Undo(int) override { return false; }
  bool Redo(int) override { return false; }
  bool Reply() override { return false; }
  bool Forward() override { return false; }
  bool Send() override { return false; }

 protected:
  // The command's keys in the bound program.
  bool Keys(const wchar_t* command);
  // The first send field of the program's window gets the focus, then the
  // "Send" keys go; false and nothing sent without one.
  bool SendFromField();

  IDispatch* m_app = nullptr;
  IDispatch* m_appForCalls = nullptr;
  IDispatch* m_document = nullptr;
  IDispatch* m_window = nullptr;
  CStdStr<wchar_t> m_caption;
  CStdStr<wchar_t> m_progId;
  IRunningApplicationInfo* m_appInfo = nullptr;

  // The common start of a bind: what it is given, and the running server
  // of the ProgID as the application object (null when none runs).
  void Begin(const CStdStr<wchar_t>& progId, IRunningApplicationInfo* appInfo, bool keepCaption);
  // Holds next in place of held (which is released).
  static void Hold(IDispatch*& held, IDispatch* next);
};

// The word processor: bound to the document whose window's caption the
// window in front shows.
class MsWordApp : public MsOfficeApp {
 public:
  CStdStr<wchar_t> GetName() override { return L"MS Word"; }
  bool Initialize(const CStdStr<wchar_t>& progId, IRunningApplicationInfo* appInfo) override;
  bool New(const CStdStr<wchar_t>&) override { return m_app && Keys(L"New"); }
  bool Save(const CStdStr<wchar_t>&) override { return DocumentCall(L"Save"); }
  bool Undo(int) override { return DocumentCall(L"Undo"); }
  bool Redo(int) override { return DocumentCall(L"Redo"); }
  bool Print() override { return Keys(L"Print"); }
  bool Reply() override { return Keys(L"Reply"); }
  bool Forward() override { return Keys(L"Forward"); }
  bool Send() override { return SendFromField(); }

 private:
  bool DocumentCall(const wchar_t* method);
};

// The presentations program: bound to the presentation whose window's
// caption the window in front shows; found in the running object table
// when it has not registered itself as the class's running object.
class MsPowerpointApp : public MsOfficeApp {
 public:
  CStdStr<wchar_t> GetName() override { return L"MS Power Point"; }
  bool Initialize(const CStdStr<wchar_t>& progId, IRunningApplicationInfo* appInfo) override;
  bool New(const CStdStr<wchar_t>&) override;
  // Through the presentation when its "Saved" is non-zero, else as keys.
  bool Save(const CStdStr<wchar_t>&) override;
  bool Undo(int) override { return m_app && Keys(L"Undo"); }
  bool Redo(int) override { return m_app && Keys(L"Redo"); }
  bool Print() override { return m_app && Keys(L"Print"); }
};

// The mail program: bound to the item selected in its main window or shown
// in its item window; an item read earlier stays when none is read now.
class MsOutlookApp : public MsOfficeApp {
 public:
  CStdStr<wchar_t> GetName() override { return L"MS Outlook"; }
  bool Initialize(const CStdStr<wchar_t>& progId, IRunningApplicationInfo* appInfo) override;
  bool New(const CStdStr<wchar_t>&) override { return m_app && m_document && Keys(L"New"); }
  bool Save(const CStdStr<wchar_t>&) override { return m_app && Keys(L"Save"); }
  bool Undo(int) override { return m_app && Keys(L"Undo"); }
  bool Redo(int) override { return m_app && Keys(L"Redo"); }
  bool Print() override { return m_app && Keys(L"Print"); }
  bool Reply() override { return m_app && m_document && Keys(L"Reply"); }
  bool Forward() override { return m_app && m_document && Keys(L"Forward"); }
  // Only a mail item is sent.
  bool Send() override { return m_app && m_document && m_mailItem && SendFromField(); }

 private:
  CStdStr<wchar_t> m_itemType;
  bool m_explorer = false;
  bool m_mailItem = false;
};

}  // namespace orn
