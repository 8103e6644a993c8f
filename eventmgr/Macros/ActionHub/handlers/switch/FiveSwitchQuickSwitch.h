// "FiveSwitchQuickSwitch": switching windows from a five-position switch,
// one object for the whole library. With desktop composition the first
// press opens the system's window flip and takes exclusive input; 9 and 10
// turn it forward by a wheel notch, 11 back, 12 and 13 end it. Without, the
// library's window list opens; 9 and 11 scroll it, 12 and 13 pick the entry
// under the cursor.
#pragma once

#include "HandlerHelpLauncher.h"
#include "HandlerRepeater.h"
#include "SwitchModel.h"

namespace orn {

class CHandlerQuickSwitch;

class CHandlerFiveSwitchQuickSwitch : public CHandlerRepeater, public CHandlerHelpLauncher {
 public:
  static IMacro* Create();
  // Use count 1: the object goes; more: one use less and no owner.
  void Release() override;
  int GetClassString(CStdStr<wchar_t>& out) override { return SwitchClassString(out, L"FiveSwitchQuickSwitch"); }
  int Go(const wchar_t* argument, ITrigger* trigger) override;
  int Stop(const wchar_t* argument, ITrigger* trigger, int code) override;
  void Cancel(ITrigger* trigger) override;
  int CreateConfigWindow(CWnd* parent, int x, int y) override {
    return CHandlerHelpLauncher::CreateConfigWindow(parent, x, y);
  }
  int DestroyConfigWindow() override { return CHandlerHelpLauncher::DestroyConfigWindow(); }
  CWnd* GetConfigWindow() override { return CHandlerHelpLauncher::GetConfigWindow(); }

  static int UseCount();
  static CHandlerQuickSwitch* Classic();
  DeviceHandle FlipDevice() const { return m_flipDevice; }

 private:
  CHandlerFiveSwitchQuickSwitch();
  ~CHandlerFiveSwitchQuickSwitch() override;
  int Position(const wchar_t* argument);
  int GoFlip(int position, const wchar_t* argument, ITrigger* trigger);
  int GoClassic(int position, const wchar_t* argument, ITrigger* trigger);
  void Turn(int amount, const wchar_t* argument, ITrigger* trigger);
  int EndFlip();

  DeviceHandle m_flipDevice = 0;
};

}  // namespace orn
