#include "Afx.h"
#include "AfxState.h"

#include "StdStr.h"

#include <algorithm>
#include <cstdarg>
#include <cwchar>
#include <mutex>

// ---------------------------------------------------------------------------
CString CString::Left(int n) const {
  if (n <= 0) return CString();
  return CString(text_.substr(0, static_cast<size_t>(n)));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
  if (first < 0) first = 0;
  if (first >= GetLength() || count <= 0) return CString();
  return CString(text_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString CString::Right(int n) const {
  if (n <= 0) return CString();
  if (n >= GetLength()) return *this;
  return CString(text_.substr(text_.size() - static_cast<size_t>(n)));
}

static int IndexOf(size_t pos) { return pos == std::wstring::npos ? -1 : static_cast<int>(pos); }

int CString::Find(wchar_t c, int start) const {
  return start < 0 ? -1 : IndexOf(text_.find(c, static_cast<size_t>(start)));
}

int CString::Find(const wchar_t* s, int start) const {
  return (!s || start < 0) ? -1 : IndexOf(text_.find(s, static_cast<size_t>(start)));
}

int CString::ReverseFind(wchar_t c) const { return IndexOf(text_.rfind(c)); }

int CString::CompareNoCase(const wchar_t* other) const { return _wcsicmp(text_.c_str(), other ? other : L""); }

int CString::Replace(const wchar_t* from, const wchar_t* to) {
  if (!from || !*from) return 0;
  const std::wstring f(from), t(to ? to : L"");
  int count = 0;
  for (size_t pos = text_.find(f); pos != std::wstring::npos; pos = text_.find(f, pos + t.size())) {
    text_.replace(pos, f.size(), t);
    ++count;
  }
  return count;
}

void CString::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  try {
    stdstr_detail::FormatV(text_, format, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}

wchar_t* CString::GetBuffer(int minLength) {
  if (minLength > GetLength()) text_.resize(static_cast<size_t>(minLength));
  return text_.data();
}

void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) newLength = static_cast<int>(wcsnlen(text_.c_str(), text_.size()));
  text_.resize(std::min<size_t>(static_cast<size_t>(newLength), text_.size()));
}

// ---------------------------------------------------------------------------
static CWnd* g_mainWnd = nullptr;

CWnd* AfxGetModuleMainWnd(HMODULE module) {
  if (g_mainWnd) return g_mainWnd;
  if (CWinApp* own = afx_state::OwnApp(module)) return own->m_pMainWnd;
  CWinThread* thread = AfxGetThread();
  return thread ? thread->m_pMainWnd : nullptr;
}
void AfxSetMainWnd(CWnd* window) { g_mainWnd = window; }

// ---------------------------------------------------------------------------
namespace {
std::mutex& LibraryLock() {
  static std::mutex m;
  return m;
}
std::vector<CDynLinkLibrary*>& Libraries() {
  static std::vector<CDynLinkLibrary*> list;
  return list;
}
}  // namespace

BOOL AfxInitExtensionModule(AFX_EXTENSION_MODULE& state, HMODULE module) {
  if (!state.bInitialized) {
    state.hModule = module;
    state.hResource = module;
    state.bInitialized = TRUE;
  }
  return TRUE;
}

void AfxTermExtensionModule(AFX_EXTENSION_MODULE& state) {
  std::vector<CDynLinkLibrary*> owned;
  {
    std::lock_guard<std::mutex> lock(LibraryLock());
    for (CDynLinkLibrary* lib : Libraries())
      if (lib->m_hModule == state.hModule) owned.push_back(lib);
  }
  for (CDynLinkLibrary* lib : owned) delete lib;
  state.bInitialized = FALSE;
}

CDynLinkLibrary::CDynLinkLibrary(AFX_EXTENSION_MODULE& state)
    : m_hModule(state.hModule), m_hResource(state.hResource) {
  std::lock_guard<std::mutex> lock(LibraryLock());
  Libraries().push_back(this);
}

CDynLinkLibrary::~CDynLinkLibrary() {
  std::lock_guard<std::mutex> lock(LibraryLock());
  auto& list = Libraries();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::vector<HMODULE> CDynLinkLibrary::RegisteredModules() {
  std::lock_guard<std::mutex> lock(LibraryLock());
  std::vector<HMODULE> modules;
  for (CDynLinkLibrary* lib : Libraries()) modules.push_back(lib->m_hModule);
  return modules;
}
