// The office suite's word processor, spreadsheet and presentations
// programs: commands their PerfectScript server has go to a server made
// for that command alone (let go of afterwards, told to quit where its
// program needs it); the others, and any that fail, as key strokes.
#pragma once

#include <new>

#include "MsOfficeApp.h"
#include "PerfectScript.h"

namespace orn {

template <class Driver>
class CorelApp : public MsOfficeApp {
 public:
  ~CorelApp() override { delete m_driver; }
  // Keeps what it is given, makes the driver once; always true.
  bool Initialize(const CStdStr<wchar_t>& progId, IRunningApplicationInfo* appInfo) override {
    m_appInfo = appInfo;
    m_caption = appInfo ? appInfo->caption() : CStdStr<wchar_t>();
    m_progId = progId;
    if (!m_driver) m_driver = new (std::nothrow) Driver;
    return true;
  }
  bool Reply() override { return Keys(L"Reply"); }
  bool Forward() override { return Keys(L"Forward"); }
  bool Send() override { return SendFromField(); }

 protected:
  // The server's member on a server of its own, Quit after it when asked;
  // the command's keys when there is no driver, no server or the call fails.
  template <class Call>
  bool Script(Call call, bool quit, const wchar_t* command) {
    if (m_driver) {
      bool failed = false;
      bool made = false;
      try {
        made = m_driver->CreateDispatch(nullptr) != FALSE;
      } catch (CException* e) {
        e->Delete();
        failed = true;
      }
      if (made) {
        try {
          call(*m_driver);
        } catch (CException* e) {
          e->Delete();
          failed = true;
        }
        if constexpr (requires(Driver& d) { d.Quit(); }) {
          if (quit) {
            try {
              m_driver->Quit();
            } catch (CException* e) {
              e->Delete();
            }
          }
        }
      }
      m_driver->ReleaseDispatch();
      if (made && !failed) return true;
    }
    return Keys(command);
  }

  Driver* m_driver = nullptr;
};

class CorelWPApp : public CorelApp<IWPPerfectScript> {
 public:
  CStdStr<wchar_t> GetName() override { return L"Corel WP"; }
  bool New(const CStdStr<wchar_t>&) override;
  bool Save(const CStdStr<wchar_t>&) override;
  bool Undo(int) override;
  bool Redo(int) override;
  bool Print() override;
};

class CorelQPApp : public CorelApp<IQPPerfectScript> {
 public:
  CStdStr<wchar_t> GetName() override { return L"Corel QP"; }
  bool New(const CStdStr<wchar_t>&) override;
  bool Save(const CStdStr<wchar_t>&) override;
  bool Undo(int) override;
  bool Redo(int) override;
  bool Print() override;
};

class CorelPRApp : public CorelApp<IPRPerfectScript> {
 public:
  CStdStr<wchar_t> GetName() override { return L"Corel Presentation"; }
  bool New(const CStdStr<wchar_t>&) override;
  bool Save(const CStdStr<wchar_t>&) override;
  bool Undo(int) override;
  bool Redo(int) override;
  bool Print() override;
};

}  // namespace orn
