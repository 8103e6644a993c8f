// A module of its own that compiles the library in and works on data
// services that its caller created and bound.
#include "DataServices.h"

extern "C" __declspec(dllexport) int ProbeLoadProfile(datalib::CDataServices* services, const wchar_t* name,
                                                      datalib::CProfileXml* target) {
  return services->GetProfile(name, target, 1);
}

extern "C" __declspec(dllexport) int ProbeHandlerCount(datalib::CDataServices* services) {
  std::vector<datalib::CHandlerXml> handlers;
  services->GetHandlerList(handlers);
  return static_cast<int>(handlers.size());
}
