// Application objects: what carries out an office or mail command (new,
// save, undo, redo, print, reply, forward, send) in one program, and the
// table that gives each program in front its object.
#pragma once

#include <windows.h>

#include <vector>

#include "ForegroundApp.h"
#include "StdStr.h"

namespace orn {

class ITarvApp {
 public:
  virtual ~ITarvApp() = default;
  virtual CStdStr<wchar_t> GetName() = 0;
  virtual bool Print() = 0;
  // Binds the object to the program appInfo describes (kept, not owned, and
  // used by every later command); false when it cannot serve it.
  virtual bool Initialize(const CStdStr<wchar_t>& progId, IRunningApplicationInfo* appInfo) = 0;
};

// The texts and counts are the caller's; no object reads them.
class ITarvOfficeApp : public virtual ITarvApp {
 public:
  virtual bool New(const CStdStr<wchar_t>& text) = 0;
  virtual bool Save(const CStdStr<wchar_t>& text) = 0;
  virtual bool Undo(int count) = 0;
  virtual bool Redo(int count) = 0;
};

class ITarvEmailApp : public virtual ITarvApp {
 public:
  virtual bool Reply() = 0;
  virtual bool Forward() = 0;
  virtual bool Send() = 0;
};

// Every application object offers all eleven operations.
class ITarvAutomationApp : public virtual ITarvEmailApp, public virtual ITarvOfficeApp {};

// Every command as the key strokes of "AppCmd.xml".
class GenericApp : public ITarvAutomationApp {
 public:
  CStdStr<wchar_t> GetName() override;
  bool Print() override;
  bool Initialize(const CStdStr<wchar_t>& progId, IRunningApplicationInfo* appInfo) override;
  bool New(const CStdStr<wchar_t>& text) override;
  bool Save(const CStdStr<wchar_t>& text) override;
  bool Undo(int count) override;
  bool Redo(int count) override;
  bool Reply() override;
  bool Forward() override;
  bool Send() override;

 private:
  IRunningApplicationInfo* m_appInfo = nullptr;
};

struct AppObjectEntry {
  const wchar_t* exeName;  // lower case
  ITarvAutomationApp* object;
  const wchar_t* progId;   // empty for most
};

// One per process, built on first use; owns its objects.
class CAppObjectTable {
 public:
  CAppObjectTable();
  ~CAppObjectTable();
  CAppObjectTable(const CAppObjectTable&) = delete;
  CAppObjectTable& operator=(const CAppObjectTable&) = delete;

  // The first entry whose name equals the lower-cased name, or null.
  const AppObjectEntry* FindApp(const wchar_t* exeName) const;
  // For an entry whose object will not bind.
  ITarvAutomationApp* GetDefault() { return &m_default; }
  const std::vector<AppObjectEntry>& Entries() const { return m_entries; }

 private:
  std::vector<AppObjectEntry> m_entries;
  GenericApp m_default;
};

CAppObjectTable* GetAppObjectTable();

// The first descendant of window with control identifier 4099 or 4097.
bool FindSendField(HWND window, HWND& out);
// Gives window the focus, also when it belongs to another thread; false
// when it is not a window.
bool SetFocusAcrossThreads(HWND window);

}  // namespace orn
