// Devices and buttons for the settings library's in-process tests: the
// action host's recording devices with the flags the presence rules and
// the selection bar read set by the test.
#pragma once

#include <map>
#include <string>

#include "ActionHost.h"

namespace ornuitest {

// A button with its flags.
class FlagButton : public zephhost::FakeButton {
 public:
  FlagButton(LONG number, bool hot, bool fkey, bool hidden = false) : hot_(hot), fkey_(fkey), hidden_(hidden) {
    SetNumber(number);
  }
  BOOL IsHotKey() override { return hot_; }
  BOOL IsFKey() override { return fkey_; }
  BOOL IsHidden() override { return hidden_; }
  LONG IsShiftwellCapable() override { return shiftwellCapable; }
  LONG IsAppSpecificSettingHidden() override { return appSettingsHidden; }
  bool shiftwellCapable = false;
  LONG appSettingsHidden = 0;

 private:
  bool hot_, fkey_, hidden_;
};

// The flags of a device by the name of what asks for them ("battery",
// "buttons page", ...); 0 when not set.
struct DeviceFlags {
  std::map<std::string, int> values;
  int operator()(const char* name) const {
    auto it = values.find(name);
    return it == values.end() ? 0 : it->second;
  }
};

template <class Base>
class FlagDevice : public Base {
 public:
  FlagDevice(orn::DeviceHandle handle, LONG model, const wchar_t* name) : Base(handle, model), name_(name) {}
  CStdStr<wchar_t> GetDisplayName() override { return name_.c_str(); }
  BOOL HasBattery() override { return flags("battery"); }
  BOOL HasBatteryMileage() override { return flags("mileage"); }
  LONG GetUserBatteryMode() override { return flags("battery unit"); }
  BOOL IsRemoteViewUI() override { return flags("remote"); }
  BOOL IsConnected() override { return flags("bluetooth"); }
  BOOL HasValidHandle() override { return TRUE; }
  BOOL IsSecure() override { return flags("secure"); }
  BOOL IsWeaveLevel4() override { return flags("weave4"); }
  BOOL IsSoftwareSupported() override { return !flags("no software"); }
  BOOL GetShowAlertUI() override { return flags("alert"); }
  BOOL GetShowMusicListUI() override { return flags("music"); }
  BOOL GetShowNotificationUI() override { return flags("notifications"); }
  BOOL GetShowGamingUI() override { return flags("gaming"); }
  BOOL GetShowSolarDashBoard() override { return flags("solar"); }
  BOOL GetShowkNavUI() override { return flags("knav"); }
  BOOL GetShowInActiveKeysUI() override { return flags("inactive keys"); }
  LONG GetConnectionType() override { return flags("connection"); }
  LONG GetAppTier() override { return flags("tier"); }
  BOOL CheckNewFeatures(bool) override { return flags("new features"); }
  orn::DeviceHandle GetParentHandle() override { return static_cast<orn::DeviceHandle>(flags("parent")); }
  // The zoom button as `zoom` tells, and the trigger state of the button
  // whose handler zooms as the test sets it.
  orn::IButton* FindZoomButton(bool& flag, orn::ITriggerState*& state, orn::ITriggerState*& second,
                               const wchar_t* program) override {
    orn::IButton* button = Base::FindZoomButton(flag, state, second, program);
    second = zoomHandlerState;
    return button;
  }

  DeviceFlags flags;
  orn::ITriggerState* zoomHandlerState = nullptr;

 private:
  std::wstring name_;
};

class TestMouse : public FlagDevice<zephhost::FakePointingDevice> {
 public:
  using FlagDevice::FlagDevice;
  int GetShowButtonsPage() override { return flags("buttons page"); }
  int GetShowMouseCursorPage() override { return flags("cursor page"); }
  int IsTrackball() override { return flags("trackball"); }
  int IsTouchPadMouse() override { return flags("touch pad"); }
  int IsAirCapable() override { return flags("air"); }
};

class TestKeyboard : public FlagDevice<zephhost::FakeKeyboardDevice> {
 public:
  using FlagDevice::FlagDevice;
  int HasBacklight() override { return flags("backlight"); }
  orn::IButton* FindKNavWheelButton() override { return flags("knav wheel") ? GetButton(0) : nullptr; }
  int GetSecuredState() override { return flags("secured"); }
  int GetChannelStatus() override { return flags("channel"); }
};

}  // namespace ornuitest
