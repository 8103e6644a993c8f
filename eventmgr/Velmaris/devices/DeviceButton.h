// One button, key or wheel of a device: its number, name, type flags, icon
// and the trigger that fires its actions (not owned).
#pragma once

#include "Device.h"

namespace velmaris {

class CDeviceButton : public CXMLSaved, public virtual IButton {
 public:
  CDeviceButton();
  ~CDeviceButton() override = default;

  void Release() override { delete this; }
  int GetClassString(Text& out) override;
  // Parses the "Type" words; flags are only ever added.
  int OnParamsLoaded() override;

  void SetTrigger(ITrigger* trigger) override { m_trigger = trigger; }
  ITrigger* GetTrigger() override { return m_trigger; }
  BOOL SetNumber(LONG number) override {
    m_number = number;
    return TRUE;
  }
  LONG GetNumber() override { return m_number; }
  BOOL GetName(wchar_t* buffer, int& capacity) override;
  BOOL SetName(const wchar_t* name) override {
    m_name = name ? name : L"";
    return TRUE;
  }
  BOOL IsFKey() override { return m_flags[kFKey]; }
  BOOL IsHotKey() override { return m_flags[kHotKey]; }
  BOOL IsKNavWheel() override { return m_flags[kKNavWheel]; }
  BOOL IsHidden() override { return m_flags[kHidden]; }
  BOOL IsForceShow() override { return m_flags[kForceShow]; }
  void GetIconPath(Text& out) override;
  BOOL IsVScroll() override { return m_flags[kVScroll]; }
  BOOL IsZoom() override { return m_flags[kZoom]; }
  BOOL IsHScroll() override { return m_flags[kHScroll]; }
  BOOL IsShiftwell() override { return m_flags[kShiftwell]; }
  LONG IsAppSpecificSettingHidden() override;
  LONG IsShiftwellCapable() override;

 private:
  enum Flag { kFKey, kHotKey, kKNavWheel, kHidden, kVScroll, kZoom, kHScroll, kShiftwell, kForceShow, kFlagCount };

  LONG m_number = 0;
  Text m_name;
  LONG m_flags[kFlagCount] = {};
  ITrigger* m_trigger = nullptr;
};

}  // namespace velmaris
