// The application's run: the message loop, the command line, the profile
// root, OLE, message boxes and the mutex classes.
#include <ole2.h>
#include <shellapi.h>

#include "Afx.h"

namespace {
// Becomes true only once OleInitialize has succeeded, so repeated AfxOleInit calls start OLE once
// and ExitInstance uninitialises it once.
bool g_oleInitialised = false;
COleMessageFilter* g_messageFilter = nullptr;
}  // namespace

COleMessageFilter::~COleMessageFilter() { Revoke(); }

// COM keeps one message filter per thread. The filter displaced here is released rather than
// remembered, so Revoke leaves the thread with none instead of restoring it.
BOOL COleMessageFilter::Register() {
  if (m_registered) return TRUE;
  IMessageFilter* previous = nullptr;
  if (FAILED(CoRegisterMessageFilter(this, &previous))) return FALSE;
  if (previous) previous->Release();
  m_registered = true;
  return TRUE;
}

void COleMessageFilter::Revoke() {
  if (!m_registered) return;
  m_registered = false;
  IMessageFilter* previous = nullptr;
  CoRegisterMessageFilter(nullptr, &previous);
  if (previous && previous != this) previous->Release();
}

HRESULT COleMessageFilter::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IMessageFilter)) {
    *out = static_cast<IMessageFilter*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

DWORD COleMessageFilter::HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) { return SERVERCALL_ISHANDLED; }

DWORD COleMessageFilter::RetryRejectedCall(HTASK, DWORD, DWORD rejectType) {
  // COM reads -1 as cancelling the call. Any other rejection, such as SERVERCALL_RETRYLATER, gets
  // m_retryReply, where 0 to 99 means retry at once and 100 or more means wait that many
  // milliseconds.
  if (rejectType == SERVERCALL_REJECTED) return static_cast<DWORD>(-1);
  return m_retryReply;
}

DWORD COleMessageFilter::MessagePending(HTASK, DWORD, DWORD) { return PENDINGMSG_WAITDEFPROCESS; }

COleMessageFilter* AfxOleGetMessageFilter() { return g_messageFilter; }

int CWinThread::Run() {
  LONG idleCount = 0;
  bool idle = true;
  for (;;) {
    MSG peeked;
    // While the queue is empty, OnIdle is called with 0, 1, 2 and so on until it returns false.
    // Control then reaches PumpMessage even with nothing queued.
    while (idle && !PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE))
      if (!OnIdle(idleCount++)) idle = false;
    do {
      if (!PumpMessage()) return ExitInstance();
      // Each pumped message rearms idle work and restarts its count at 0, so the next empty queue
      // begins a new idle round.
      idle = true;
      idleCount = 0;
    } while (PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE));
  }
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() {
  if (g_oleInitialised) {
    g_oleInitialised = false;
    // The filter's destructor revokes it, which has to happen while COM is still initialised,
    // hence before OleUninitialize.
    delete g_messageFilter;
    g_messageFilter = nullptr;
    OleUninitialize();
  }
  return CWinThread::ExitInstance();
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!args) return;
  // Index 0 holds the program name. An argument "/Embedding" reaches ParseParam as "Embedding"
  // with flag set.
  for (int i = 1; i < count; ++i) {
    const wchar_t* param = args[i];
    const BOOL flag = param[0] == L'/' || param[0] == L'-';
    if (flag) ++param;
    info.ParseParam(param, flag, i == count - 1);
  }
  // The argument strings all live in this one block, so a ParseParam override must copy whatever
  // it keeps.
  LocalFree(args);
}

void CWinApp::SetRegistryKey(const wchar_t* key) {
  m_registryKey = key ? key : L"";
  m_profileName = m_appName;
  // These pointers refer to the strings' own buffers and go stale if either string is later
  // changed.
  m_pszRegistryKey = m_registryKey.c_str();
  m_pszProfileName = m_profileName.c_str();
}

int AfxWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
  CWinThread* thread = AfxGetThread();
  if (!thread) return -1;
  // The program's application object (this library's AfxGetApp would name its own).
  if (auto* app = dynamic_cast<CWinApp*>(thread); app && commandLine) app->m_lpCmdLine = commandLine;
  // A failed start still passes through ExitInstance, so OLE is shut down if InitInstance had
  // started it.
  if (!thread->InitInstance()) return thread->ExitInstance();
  return thread->Run();
}

void CCommandLineInfo::ParseParam(const wchar_t* param, BOOL flag, BOOL) {
  if (flag) {
    if (_wcsicmp(param, L"Embedding") == 0) m_bRunEmbedded = TRUE;
    if (_wcsicmp(param, L"Automation") == 0) m_bRunAutomated = TRUE;
    if (m_bRunEmbedded || m_bRunAutomated) m_bShowSplash = FALSE;
    return;
  }
  // Only the first non-flag argument becomes the file to open; later ones are ignored.
  if (m_strFileName.IsEmpty()) {
    m_strFileName = param;
    m_nShellCommand = FileOpen;
  }
}

BOOL AfxOleInit() {
  if (g_oleInitialised) return TRUE;
  const HRESULT result = OleInitialize(nullptr);
  if (FAILED(result)) return FALSE;
  g_oleInitialised = true;
  g_messageFilter = new COleMessageFilter;
  g_messageFilter->Register();
  return TRUE;
}

void AfxEnableControlContainer() {}

int AfxMessageBox(const wchar_t* text, UINT type, UINT) {
  CWinApp* app = AfxGetApp();
  CWnd* main = AfxGetMainWnd();
  return MessageBoxW(main ? main->GetSafeHwnd() : nullptr, text ? text : L"", app ? app->m_pszAppName : L"", type);
}

int AfxMessageBox(UINT textId, UINT type, UINT helpId) {
  wchar_t text[1024] = {};
  // String resources are stored in blocks of 16, numbered from 1: id 100 gives 100 >> 4 = 6, so
  // block 7.
  const wchar_t* name = MAKEINTRESOURCEW((textId >> 4) + 1);
  HINSTANCE module = AfxFindResourceHandle(name, MAKEINTRESOURCEW(6));  // RT_STRING
  if (module) LoadStringW(module, textId, text, 1024);
  return AfxMessageBox(text, type, helpId);
}

CSyncObject::~CSyncObject() {
  if (m_hObject) CloseHandle(m_hObject);
}

BOOL CSyncObject::Lock(DWORD timeout) {
  const DWORD result = WaitForSingleObject(m_hObject, timeout);
  // An abandoned mutex still passes to the caller, though its last owner ended without releasing
  // it, so the guarded data may be half updated. A timeout or failed wait gives FALSE.
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

CMutex::CMutex(BOOL initiallyOwn, const wchar_t* name, LPSECURITY_ATTRIBUTES attributes) : CSyncObject(name) {
  m_hObject = CreateMutexW(attributes, initiallyOwn, name);
  if (!m_hObject) AfxThrowMemoryException();
}

BOOL CMutex::Unlock() { return ReleaseMutex(m_hObject); }

CSingleLock::CSingleLock(CSyncObject* object, BOOL initialLock) : m_object(object) {
  if (initialLock) Lock();
}

CSingleLock::~CSingleLock() { Unlock(); }

BOOL CSingleLock::Lock(DWORD timeout) {
  // A second Lock returns TRUE without waiting again, so one Unlock always balances it.
  if (!m_locked && m_object) m_locked = m_object->Lock(timeout);
  return m_locked;
}

BOOL CSingleLock::Unlock() {
  // If the release fails, m_locked stays set and the result is FALSE. Unlocking when nothing is
  // held returns TRUE, which lets the destructor call this unconditionally.
  if (m_locked) m_locked = !m_object->Unlock();
  return !m_locked;
}
