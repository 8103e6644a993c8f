// "ThirdPartyApps": the button's action depends on the program in front,
// as the per-application file of "XMLFile" lists it. One manager per
// handler, made at the first press.
#pragma once

#include <memory>

#include "ForegroundApp.h"
#include "Handler.h"
#include "ThirdPartyApps.h"

namespace orn {

class CHandlerThirdPartyApps : public CHandler {
 public:
  CHandlerThirdPartyApps();
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  // Always 1.
  int Go(const wchar_t* argument, ITrigger* trigger) override;

  CThirdPartyAppsMgr* Manager() const { return m_manager.get(); }

 private:
  std::unique_ptr<CThirdPartyAppsMgr> m_manager;
  ForegroundApplicationInfo m_foreground;
};

}  // namespace orn
