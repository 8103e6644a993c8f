// "HiResManager": one object per process that the pointing devices attach
// to. It turns the devices' high-resolution wheel on for a list of programs
// from a minimum product version and off for all others, following the
// window in front and the Ctrl key: while Ctrl is down the wheel is always
// in standard resolution.
#pragma once

#include <vector>

#include "TriggerHook.h"

namespace orn {

class CTriggerHiResManager : public CTriggerHook {
 public:
  static IMacro* Create();

  // Detaches the context device; the last one ends the object.
  void Release() override;
  int GetClassString(CStdStr<wchar_t>& out) override;
  bool SupportsEvents(const wchar_t*) override { return false; }
  int OnInitComplete() override { return 1; }
  IDevice* GetDevice() override { return nullptr; }
  int SetDisabled(bool) override { return 0; }
  int IsDisabled() override { return 0; }
  int UnusedA() override { return 0; }
  int UnusedB() override { return 0; }
  // Attaches the context device.
  int OnParamsLoaded() override;
  int OnHookEvent(int kind, WPARAM wParam, LPARAM lParam) override;

 private:
  CTriggerHiResManager();
  ~CTriggerHiResManager() override = default;
  void Evaluate(HWND window);
  void Apply(bool on);

  std::vector<IDevice*> m_devices;  // in order of attachment, not owned
};

}  // namespace orn
