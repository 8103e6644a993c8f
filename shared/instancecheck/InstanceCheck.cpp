#include "InstanceCheck.h"

namespace tarv {

namespace {

// The mapping handle of the first instance lives as long as its process.
struct MappingHolder {
  HANDLE handle = nullptr;
  ~MappingHolder() {
    if (handle) CloseHandle(handle);
  }
};
MappingHolder g_mapping;

}  // namespace

CTarvInstanceCheck::~CTarvInstanceCheck() {
  if (m_mapping) CloseHandle(m_mapping);
}

std::wstring CTarvInstanceCheck::GetMappingName() {
  CWinApp* app = AfxGetApp();
  return std::wstring(L"CTarvInstanceCheck_MMF_") + (app ? app->m_pszAppName : L"");
}

bool CTarvInstanceCheck::OpenMapping() {
  if (m_mapping) CloseHandle(m_mapping);
  m_mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, GetMappingName().c_str());
  return m_mapping != nullptr;
}

bool CTarvInstanceCheck::CreateMapping() {
  if (OpenMapping()) return false;
  g_mapping.handle = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, GetMappingName().c_str());
  if (!g_mapping.handle) return true;
  void* view = MapViewOfFile(g_mapping.handle, FILE_MAP_ALL_ACCESS, 0, 0, 8);
  if (!view) return false;
  CSingleLock lock(&m_mutex, TRUE);
  CWinThread* thread = AfxGetThread();
  const HWND window = thread && thread->m_pMainWnd ? thread->m_pMainWnd->GetSafeHwnd() : nullptr;
  *static_cast<HWND*>(view) = window;
  UnmapViewOfFile(view);
  return true;
}

}  // namespace tarv
