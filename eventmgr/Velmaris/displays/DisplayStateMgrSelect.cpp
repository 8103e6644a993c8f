#include "DisplayStateMgrSelect.h"

#include "DeviceFamily.h"
#include "DisplayStateMgrBase.h"
#include "LEDDisplayStateMgr.h"
#include "ProcAddress.h"
#include "TablixDisplayStateMgr.h"

namespace velmaris {

cDisplayStateMgrDLL::cDisplayStateMgrDLL(const CStdStr<wchar_t>& file) : m_file(file) {
  m_module = LoadLibraryW(m_file.c_str());
  m_create = BindExport<orn::CreateDisplayStateMgrFunction>(m_module, "CreateDisplayStateMgr");
}

cDisplayStateMgrDLL::~cDisplayStateMgrDLL() {
  if (m_module) FreeLibrary(m_module);
}

IDisplayStateMgr* cDisplayStateMgrDLL::Create() { return m_create ? m_create() : nullptr; }

IDisplayStateMgr* SelectDisplayStateMgr(IDisplayDevice* device, std::unique_ptr<cDisplayStateMgrDLL>& library) {
  const CStdStr<wchar_t> name = device->GetDisplayName();
  auto is = [&](const wchar_t* candidate) { return _wcsicmp(name.c_str(), candidate) == 0; };
  for (const auto& [display, file] : {std::pair{L"QK1000 Display", L"Qk1000.dll"}, std::pair{L"Pellam Display", L"Qk1500.dll"}}) {
    if (!is(display)) continue;
    library = std::make_unique<cDisplayStateMgrDLL>(file);
    return library->Create();
  }
  if (is(L"Tablix")) return new CTablixDisplayStateMgr;
  if (is(L"QK210 LED Display Device")) return new cLEDDisplayStateMgr;
  return new orn::CDisplayStateMgr;
}

}  // namespace velmaris
