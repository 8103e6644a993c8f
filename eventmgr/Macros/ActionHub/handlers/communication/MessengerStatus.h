// "MessengerStatus": switches every running messenger between its two
// statuses ("ToggleStatus") or starts the webcam of the one in front
// ("StartWebcam"); the status names per client live in "MessengerDetails".
#pragma once

#include <memory>
#include <vector>

#include "Handler.h"
#include "MessengerActions.h"

namespace orn {

// One client the handler knows, by its upper-case process file name.
struct CMessengerStatusApp {
  CMessengerStatusApp(const CStdStr<wchar_t>& process, IEventMgr* host);
  CStdStr<wchar_t> processName;
  std::unique_ptr<IMessengerActions> actions;  // null outside the five names
};

class CHandlerMessengerStatus : public CHandler {
 public:
  CHandlerMessengerStatus();
  static IMacro* Create();

  void Release() override { delete this; }
  int GetClassString(CStdStr<wchar_t>& out) override;
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int CreateConfigWindow(CWnd*, int, int) override { return 0; }
  CWnd* GetConfigWindow() override { return nullptr; }
  int OnParamsLoaded() override;
  int OnParamsSaving() override;

  // Brings the client records up to date with the installed messengers
  // and what the communication manager reports.
  void RefreshMessengerApps();
  const std::vector<std::unique_ptr<CMessengerStatusApp>>& Apps() const { return m_apps; }

 private:
  void Toggle(ITrigger* trigger);
  void StartWebcam(ITrigger* trigger);

  std::vector<std::unique_ptr<CMessengerStatusApp>> m_apps;
};

}  // namespace orn
