// Run-time class information, exceptions, the pointer list, threads and
// the application, and the per-thread state.
#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#include "Afx.h"
#include "AfxState.h"

// ---------------------------------------------------------------------------
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* info = this; info; info = info->m_pfnGetBaseClass ? info->m_pfnGetBaseClass() : nullptr)
    if (info == base) return TRUE;
  return FALSE;
}

CObject* CRuntimeClass::CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }

CObject::~CObject() = default;

CRuntimeClass* CObject::GetThisClass() {
  static CRuntimeClass info = {"CObject", static_cast<int>(sizeof(CObject)), nullptr};
  return &info;
}

CRuntimeClass* CObject::GetRuntimeClass() const { return GetThisClass(); }

BOOL CObject::IsKindOf(const CRuntimeClass* info) const { return GetRuntimeClass()->IsDerivedFrom(info); }

// ---------------------------------------------------------------------------
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
CCmdTarget::~CCmdTarget() = default;

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)

void CException::Delete() {
  if (m_bAutoDelete) delete this;
}

void AfxThrowMemoryException() {
  static CMemoryException preallocated(FALSE);
  throw &preallocated;
}

// ---------------------------------------------------------------------------
struct AfxListPosition {};

struct CPtrList::Node : AfxListPosition {
  Node* next;
  Node* prev;
  void* data;
};

IMPLEMENT_DYNAMIC(CPtrList, CObject)

namespace {
template <class Node>
Node* AsNode(POSITION position) {
  return static_cast<Node*>(position);
}
}  // namespace

CPtrList::~CPtrList() { RemoveAll(); }

void*& CPtrList::GetHead() { return m_pHead->data; }
void*& CPtrList::GetTail() { return m_pTail->data; }

void* CPtrList::RemoveHead() {
  void* data = m_pHead->data;
  RemoveAt(m_pHead);
  return data;
}

void* CPtrList::RemoveTail() {
  void* data = m_pTail->data;
  RemoveAt(m_pTail);
  return data;
}

POSITION CPtrList::AddHead(void* item) { return m_pHead ? InsertBefore(m_pHead, item) : InsertAfter(nullptr, item); }
POSITION CPtrList::AddTail(void* item) { return InsertAfter(m_pTail, item); }

void CPtrList::RemoveAll() {
  while (m_pHead) {
    Node* next = m_pHead->next;
    delete m_pHead;
    m_pHead = next;
  }
  m_pTail = nullptr;
  m_nCount = 0;
}

POSITION CPtrList::GetHeadPosition() const { return m_pHead; }
POSITION CPtrList::GetTailPosition() const { return m_pTail; }

void*& CPtrList::GetNext(POSITION& position) {
  Node* node = AsNode<Node>(position);
  position = node->next;
  return node->data;
}

void*& CPtrList::GetPrev(POSITION& position) {
  Node* node = AsNode<Node>(position);
  position = node->prev;
  return node->data;
}

void*& CPtrList::GetAt(POSITION position) { return AsNode<Node>(position)->data; }
void CPtrList::SetAt(POSITION position, void* item) { AsNode<Node>(position)->data = item; }

void CPtrList::RemoveAt(POSITION position) {
  Node* node = AsNode<Node>(position);
  (node->prev ? node->prev->next : m_pHead) = node->next;
  (node->next ? node->next->prev : m_pTail) = node->prev;
  delete node;
  --m_nCount;
}

POSITION CPtrList::InsertBefore(POSITION position, void* item) {
  if (!position) return AddHead(item);
  Node* at = AsNode<Node>(position);
  Node* node = new Node;
  node->data = item;
  node->next = at;
  node->prev = at->prev;
  (at->prev ? at->prev->next : m_pHead) = node;
  at->prev = node;
  ++m_nCount;
  return node;
}

POSITION CPtrList::InsertAfter(POSITION position, void* item) {
  Node* at = AsNode<Node>(position);
  Node* node = new Node;
  node->data = item;
  node->prev = at;
  node->next = at ? at->next : nullptr;
  if (at) {
    (at->next ? at->next->prev : m_pTail) = node;
    at->next = node;
  } else {  // the list is empty
    m_pHead = m_pTail = node;
  }
  ++m_nCount;
  return node;
}

POSITION CPtrList::Find(void* item, POSITION after) const {
  for (Node* node = after ? AsNode<Node>(after)->next : m_pHead; node; node = node->next)
    if (node->data == item) return node;
  return nullptr;
}

POSITION CPtrList::FindIndex(INT_PTR index) const {
  if (index < 0 || index >= m_nCount) return nullptr;
  Node* node = m_pHead;
  while (index-- > 0) node = node->next;
  return node;
}

// ---------------------------------------------------------------------------
namespace afx_state {

// Kept in a system TLS slot and freed on the library's thread detach: the
// runtime's thread_local destructors may run after its storage is gone.
namespace {
DWORD g_slot = TLS_OUT_OF_INDEXES;
}

ThreadState::~ThreadState() = default;

ThreadState& State() {
  auto* state = static_cast<ThreadState*>(TlsGetValue(g_slot));
  if (!state) {
    state = new ThreadState;
    TlsSetValue(g_slot, state);
  }
  return *state;
}

void ReleaseThread() {
  auto* state = static_cast<ThreadState*>(TlsGetValue(g_slot));
  if (!state) return;
  FreePassing(true);
  TlsSetValue(g_slot, nullptr);
  delete state;
}

namespace {
template <class Map, class Release>
void FreeFrom(Map& map, bool all, Release release) {
  for (auto it = map.begin(); it != map.end();) {
    if (all || it->second.madeInMessage) {
      release(*it->second.object);
      it = map.erase(it);
    } else {
      ++it;
    }
  }
}
}  // namespace

void FreePassing(bool all) {
  ThreadState& state = State();
  FreeFrom(state.windows, all, [](CWnd& w) { w.m_hWnd = nullptr; });
  FreeFrom(state.dcs, all, [](CDC& dc) { dc.m_hDC = dc.m_hAttribDC = nullptr; });
  FreeFrom(state.gdiObjects, all, [](CGdiObject& object) { object.m_hObject = nullptr; });
}

}  // namespace afx_state

// ---------------------------------------------------------------------------
namespace {
CWinApp* g_app = nullptr;  // the last one made
std::mutex g_appsLock;
std::vector<std::pair<HMODULE, CWinApp*>> g_apps;

HMODULE ModuleOf(const void* address) {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<const wchar_t*>(address), &module);
  return module;
}
}  // namespace

CWinApp* afx_state::OwnApp(HMODULE module) {
  std::lock_guard<std::mutex> guard(g_appsLock);
  for (const auto& [owner, app] : g_apps)
    if (owner == module) return app;
  return nullptr;
}

IMPLEMENT_DYNAMIC(CWinThread, CObject)

CWinThread::CWinThread() : m_nThreadID(GetCurrentThreadId()) {}

CWinThread::~CWinThread() {
  afx_state::ThreadState& state = afx_state::State();
  if (state.thread == this) state.thread = nullptr;
  if (m_hThread) CloseHandle(m_hThread);
}

namespace {
struct ThreadStart {
  CWinThread* thread;
  AFX_MODULE_STATE* moduleState;
};

DWORD WINAPI ThreadEntry(void* parameter) {
  const ThreadStart start = *static_cast<ThreadStart*>(parameter);
  delete static_cast<ThreadStart*>(parameter);
  CWinThread* thread = start.thread;
  afx_state::ThreadState& state = afx_state::State();
  state.thread = thread;
  state.moduleState = start.moduleState;
  thread->m_nThreadID = GetCurrentThreadId();
  const int code = thread->InitInstance() ? thread->Run() : thread->ExitInstance();
  if (thread->m_bAutoDelete) delete thread;
  state.moduleState = nullptr;
  return static_cast<DWORD>(code);
}
}  // namespace

BOOL CWinThread::CreateThread(DWORD flags, UINT stackSize, LPSECURITY_ATTRIBUTES security) {
  if (m_hThread) return FALSE;
  auto* start = new ThreadStart{this, afx_state::State().moduleState};
  DWORD id = 0;
  m_hThread = ::CreateThread(security, stackSize, ThreadEntry, start, flags | CREATE_SUSPENDED, &id);
  if (!m_hThread) {
    delete start;
    return FALSE;
  }
  m_nThreadID = id;
  if (!(flags & CREATE_SUSPENDED)) ::ResumeThread(m_hThread);
  return TRUE;
}

BOOL CWinThread::InitInstance() { return FALSE; }
int CWinThread::ExitInstance() { return static_cast<int>(m_msgCur.wParam); }

BOOL CWinThread::PumpMessage() {
  if (GetMessageW(&m_msgCur, nullptr, 0, 0) <= 0) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    TranslateMessage(&m_msgCur);
    DispatchMessageW(&m_msgCur);
  }
  return TRUE;
}

// The window the message is for and its parents, up to the main window.
BOOL CWinThread::PreTranslateMessage(MSG* msg) {
  CWnd* main = AfxGetMainWnd();
  return CWnd::WalkPreTranslateTree(main ? main->GetSafeHwnd() : nullptr, msg);
}

BOOL CWinThread::OnIdle(LONG count) {
  if (count == 0) {
    // The bars of a main frame bring their controls up to date.
    CWnd* main = m_pMainWnd ? m_pMainWnd : AfxGetMainWnd();
    if (main && main->GetSafeHwnd() && main->IsKindOf(RUNTIME_CLASS(CFrameWnd)) && main->IsWindowVisible()) {
      main->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
      main->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
    }
    return TRUE;
  }
  afx_state::FreePassing(true);
  return FALSE;
}

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

CWinApp::CWinApp(const wchar_t* appName) : m_hInstance(GetModuleHandleW(nullptr)) {
  if (appName) {
    m_appName = appName;
  } else {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name = path;
    name = name.substr(name.find_last_of(L"\\/") + 1);
    m_appName = name.substr(0, name.rfind(L'.'));
  }
  m_pszAppName = m_appName.c_str();
  g_app = this;
  afx_state::State().thread = this;
  std::lock_guard<std::mutex> guard(g_appsLock);
  g_apps.emplace_back(ModuleOf(this), this);
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
  std::lock_guard<std::mutex> guard(g_appsLock);
  std::erase_if(g_apps, [this](const auto& entry) { return entry.second == this; });
}

CWinApp* AfxGetModuleApp(HMODULE module) {
  if (CWinApp* own = afx_state::OwnApp(module)) return own;
  if (CWinApp* program = afx_state::OwnApp(GetModuleHandleW(nullptr))) return program;
  return g_app;
}

CWinThread* AfxGetThread() {
  CWinThread* thread = afx_state::State().thread;
  return thread ? thread : AfxGetModuleApp(nullptr);
}

AFX_MODULE_STATE* AfxModuleStateOf(HMODULE module) {
  static std::mutex lock;
  static std::vector<std::unique_ptr<AFX_MODULE_STATE>> states;
  std::lock_guard<std::mutex> guard(lock);
  for (const auto& state : states)
    if (state->m_hCurrentResourceHandle == module) return state.get();
  states.push_back(std::make_unique<AFX_MODULE_STATE>(AFX_MODULE_STATE{module}));
  return states.back().get();
}

AFX_MODULE_STATE* AfxGetModuleState() { return afx_state::State().moduleState; }

AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* state) : m_previous(afx_state::State().moduleState) {
  afx_state::State().moduleState = state;
}

AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() { afx_state::State().moduleState = m_previous; }

HINSTANCE AfxFindResourceHandle(const wchar_t* name, const wchar_t* type) {
  if (AFX_MODULE_STATE* active = afx_state::State().moduleState)
    if (active->m_hCurrentResourceHandle && FindResourceW(active->m_hCurrentResourceHandle, name, type))
      return active->m_hCurrentResourceHandle;
  HMODULE program = GetModuleHandleW(nullptr);
  if (FindResourceW(program, name, type)) return program;
  for (HMODULE module : CDynLinkLibrary::RegisteredModules())
    if (FindResourceW(module, name, type)) return module;
  // A library with an application object of its own holds its resources.
  std::lock_guard<std::mutex> guard(g_appsLock);
  for (const auto& [module, app] : g_apps)
    if (module && FindResourceW(module, name, type)) return module;
  return nullptr;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      afx_state::g_slot = TlsAlloc();
      return afx_state::g_slot != TLS_OUT_OF_INDEXES;
    case DLL_THREAD_DETACH:
      afx_state::ReleaseThread();
      break;
    case DLL_PROCESS_DETACH:
      // At process end other threads' objects go with the process.
      if (!reserved) afx_state::ReleaseThread();
      TlsFree(afx_state::g_slot);
      break;
    default:
      break;
  }
  return TRUE;
}
