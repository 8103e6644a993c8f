#include "AppObjects.h"

#include <cwctype>
#include <memory>

#include "AppCommand.h"
#include "CorelApps.h"
#include "LotusNotesApp.h"
#include "MsOfficeApp.h"

namespace orn {

CStdStr<wchar_t> GenericApp::GetName() { return m_appInfo ? m_appInfo->exeName() : CStdStr<wchar_t>(); }

bool GenericApp::Initialize(const CStdStr<wchar_t>&, IRunningApplicationInfo* appInfo) {
  m_appInfo = appInfo;
  return true;
}

bool GenericApp::Print() { return ExecuteAppCommand(L"Print", m_appInfo); }
bool GenericApp::New(const CStdStr<wchar_t>&) { return ExecuteAppCommand(L"New", m_appInfo); }
bool GenericApp::Save(const CStdStr<wchar_t>&) { return ExecuteAppCommand(L"Save", m_appInfo); }
bool GenericApp::Undo(int) { return ExecuteAppCommand(L"Undo", m_appInfo); }
bool GenericApp::Redo(int) { return ExecuteAppCommand(L"Redo", m_appInfo); }
bool GenericApp::Reply() { return ExecuteAppCommand(L"Reply", m_appInfo); }
bool GenericApp::Forward() { return ExecuteAppCommand(L"Forward", m_appInfo); }
bool GenericApp::Send() { return ExecuteAppCommand(L"Send", m_appInfo); }

// ---------------------------------------------------------------------------
namespace {

struct Row {
  const wchar_t* exeName;
  ITarvAutomationApp* (*make)();
  const wchar_t* progId;
};

template <class T>
ITarvAutomationApp* Make() {
  return new T;
}

const Row kRows[] = {
    {L"winword.exe", &Make<MsWordApp>, L"Word.Application"},
    {L"excel.exe", &Make<GenericApp>, L""},
    {L"powerpnt.exe", &Make<MsPowerpointApp>, L"Powerpoint.Application"},
    {L"outlook.exe", &Make<MsOutlookApp>, L"Outlook.Application"},
    {L"msaccess.exe", &Make<GenericApp>, L"Access.Application"},
    {L"nlnotes.exe", &Make<LotusNotesApp>, L""},
    {L"notepad.exe", &Make<GenericApp>, L""},
    {L"wordpad.exe", &Make<GenericApp>, L""},
    {L"mspaint.exe", &Make<GenericApp>, L""},
    {L"frontpg.exe", &Make<GenericApp>, L""},
    {L"ois.exe", &Make<GenericApp>, L""},
    {L"msimn.exe", &Make<GenericApp>, L""},
    {L"winmail.exe", &Make<GenericApp>, L""},
    {L"wkswp.exe", &Make<GenericApp>, L""},
    {L"wksdb.exe", &Make<GenericApp>, L""},
    {L"wab.exe", &Make<GenericApp>, L""},
    {L"wksss.exe", &Make<GenericApp>, L""},
    {L"wkscal.exe", &Make<GenericApp>, L""},
    {L"msworks.exe", &Make<GenericApp>, L""},
    {L"iexplore.exe", &Make<GenericApp>, L""},
    {L"explorer.exe", &Make<GenericApp>, L""},
    {L"opera.exe", &Make<GenericApp>, L""},
    {L"wpwin12.exe", &Make<CorelWPApp>, L""},
    {L"qpw.exe", &Make<CorelQPApp>, L""},
    {L"prwin12.exe", &Make<CorelPRApp>, L""},
    {L"wpwin11.exe", &Make<GenericApp>, L""},
    {L"prwin11.exe", &Make<GenericApp>, L""},
    {L"wpwin13.exe", &Make<GenericApp>, L""},
    {L"prwin13.exe", &Make<GenericApp>, L""},
    {L"firefox.exe", &Make<GenericApp>, L""},
    {L"msnmsgr.exe", &Make<GenericApp>, L""},
    {L"infopath.exe", &Make<GenericApp>, L""},
    {L"photoshop.exe", &Make<GenericApp>, L""},
    {L"illustrator.exe", &Make<GenericApp>, L""},
    {L"acrobat.exe", &Make<GenericApp>, L""},
    {L"acrord32.exe", &Make<GenericApp>, L""},
    {L"chrome.exe", &Make<GenericApp>, L""},
    {L"dllhost.exe", &Make<GenericApp>, L""},
};

}  // namespace

CAppObjectTable::CAppObjectTable() {
  for (const Row& row : kRows) m_entries.push_back({row.exeName, row.make(), row.progId});
}

CAppObjectTable::~CAppObjectTable() {
  for (AppObjectEntry& entry : m_entries) delete entry.object;
}

const AppObjectEntry* CAppObjectTable::FindApp(const wchar_t* exeName) const {
  if (!exeName) return nullptr;
  CStdStr<wchar_t> lower = exeName;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  for (const AppObjectEntry& entry : m_entries)
    if (lower == entry.exeName) return &entry;
  return nullptr;
}

CAppObjectTable* GetAppObjectTable() {
  // Deleted when the library unloads.
  static std::unique_ptr<CAppObjectTable> table;
  if (!table) table = std::make_unique<CAppObjectTable>();
  return table.get();
}

// ---------------------------------------------------------------------------
bool FindSendField(HWND window, HWND& out) {
  out = nullptr;
  if (!IsWindow(window)) return false;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM found) -> BOOL {
        const int id = GetDlgCtrlID(child);
        if (id != 4099 && id != 4097) return TRUE;
        *reinterpret_cast<HWND*>(found) = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out != nullptr;
}

bool SetFocusAcrossThreads(HWND window) {
  if (!IsWindow(window)) return false;
  const DWORD own = GetCurrentThreadId();
  const DWORD other = GetWindowThreadProcessId(window, nullptr);
  if (other == own) return true;
  AttachThreadInput(own, other, TRUE);
  SetFocus(window);
  AttachThreadInput(own, other, FALSE);
  return true;
}

}  // namespace orn
