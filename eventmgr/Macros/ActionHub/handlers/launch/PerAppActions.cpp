#include "PerAppActions.h"

#include <new>

namespace orn {

CHandlerThirdPartyApps::CHandlerThirdPartyApps() { DefineParamText(L"XMLFile", L""); }

IMacro* CHandlerThirdPartyApps::Create() { return new (std::nothrow) CHandlerThirdPartyApps; }

int CHandlerThirdPartyApps::GetClassString(CStdStr<wchar_t>& out) {
  out = L"Class=\"ThirdPartyApps\"  ";
  return 1;
}

int CHandlerThirdPartyApps::Go(const wchar_t* argument, ITrigger* trigger) {
  CStdStr<wchar_t> file;
  GetParam(L"XMLFile", file);
  if (!m_manager) m_manager = std::make_unique<CThirdPartyAppsMgr>(file.c_str());
  m_foreground.captureCurrentInformation();
  m_manager->SelectApplication(&m_foreground, argument, trigger);
  return 1;
}

}  // namespace orn
