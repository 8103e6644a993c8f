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
};

}  // namespace orn
