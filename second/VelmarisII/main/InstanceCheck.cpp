#include "InstanceCheck.h"

#include <cstdlib>

namespace velmarisii {

namespace {

// Held until the process ends; the system then deletes the mapping.
struct tProcessMapping {
  HANDLE handle = nullptr;
  ~tProcessMapping() {
    if (handle) CloseHandle(handle);
  }
} g_processMapping;

}  // namespace

CTarvInstanceCheck::~CTarvInstanceCheck() {
  if (m_mapping) CloseHandle(m_mapping);
}

std::wstring CTarvInstanceCheck::GetMappingName() {
  wchar_t path[MAX_PATH] = {};
  wchar_t drive[3] = {}, folder[256] = {}, name[256] = {}, extension[256] = {};
  if (GetModuleFileNameW(nullptr, path, MAX_PATH))
    _wsplitpath_s(path, drive, 3, folder, 256, name, 256, extension, 256);
  std::wstring out = L"CTarvInstanceCheck_MMF_";
  for (const wchar_t* c = name; *c; ++c) out += (*c >= L'A' && *c <= L'Z') ? static_cast<wchar_t>(*c + 32) : *c;
  return out;
}

bool CTarvInstanceCheck::OpenMapping() {
  m_mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, GetMappingName().c_str());
  return m_mapping != nullptr;
}

bool CTarvInstanceCheck::CreateMapping() {
  if (OpenMapping()) return false;
  g_processMapping.handle =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, GetMappingName().c_str());
  if (!g_processMapping.handle) return false;
  void* view = MapViewOfFile(g_processMapping.handle, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 8);
  if (!view) return false;
  UnmapViewOfFile(view);
  return true;
}

}  // namespace velmarisii
