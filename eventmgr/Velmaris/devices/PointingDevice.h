// The pointing device: the user's pointer settings (speed, acceleration, the
// air mode's pair, button swap), the gaming and resolution settings
// (presets, resolution and DPI buttons, report rate, power modes), their
// exchange with the device and their place in the parameter store. What a
// model offers comes from its description's parameters. Window thread only;
// the wheel listeners are also reached from the driver's thread.
#pragma once

#include <vector>

#include "Device.h"
#include "NeutralDevices.h"
#include "WheelListeners.h"
#include "ZephWrapper.h"

namespace velmaris {

// The global mouse driver type (function 14 to the global device): 0 when
// off, 2 when on with the flag, else 1. The driver's status.
QD_STATUS SendGlobalMouseDriverType(bool on, bool flag);

class CPointingDevice : public NeutralPointingDevice<CDevice> {
 public:
  explicit CPointingDevice(IEventMgr* owner);
  ~CPointingDevice() override;

  // IXMLSaved (the class string is the device base's)
  int OnParamsLoaded() override;
  int OnParamsSaving() override;

  // IDevice
  BOOL ActivateDevice() override;
  BOOL ApplyDefaultSettings() override;
  BOOL InitializeDevice() override;
  BOOL IsConnected() override;
  BOOL GetDeviceImageFolder(Text& folder) override;
  RegistrationHandle RegisterButtonMessage(int button, int state, HWND window, UINT message, ULONG flags, bool registerNow) override;
  RegistrationHandle RegisterButtonCallback(int button, int state, DeviceEventCallback callback, ULONGLONG context, ULONG flags) override;
  ULONG UnregisterButtonEvent(RegistrationHandle handle) override { return UnregisterEvent(handle); }
  RegistrationHandle RegisterWheelMessage(int ignored, HWND window, UINT message, ULONG flags, bool registerNow) override;
  RegistrationHandle RegisterWheelCallback(int ignored, DeviceEventCallback callback, ULONGLONG context, ULONG flags) override;
  int AddWheelListener(DeviceEventCallback callback, ULONGLONG context) override;
  BOOL RemoveWheelListener(int listener) override;
  void SaveSettings() override;
  void RestoreSettings() override;
  BOOL HasNoOSD() override { return m_noOsd; }
  void SetNoOSD(bool noOsd) override { m_noOsd = noOsd; }

  // IPointingDevice: pointer settings
  int RefreshResolution() override { return UpdateResolutionLevel(); }
  int SetSpeed(int x, int y) override;
  int GetSpeed(int& x, int& y) override;
  int GetResolution() override;
  int SetAirSpeed(int x, int y) override;
  int GetAirSpeed(int& x, int& y) override;
  int GetAcceleration() override { return m_acceleration; }
  int SetAcceleration(int level) override;
  int GetAirAcceleration() override { return m_airCapable ? m_airAcceleration : -1; }
  int SetAirAcceleration(int level) override;
  int GetOrientation() override;
  int SetOrientation(int value) override;
  int ApplyStoredAcceleration() override { return SetAcceleration(m_savedAcceleration); }
  int ApplyStoredAirAcceleration() override { return SetAirAcceleration(m_savedAirAcceleration); }
  int ApplyStoredSpeed() override { return SetSpeed(m_savedSpeedX, m_savedSpeedY); }
  int ApplyStoredAirSpeed() override { return SetAirSpeed(m_savedAirSpeedX, m_savedAirSpeedY); }
  int SetMouseDriverType(bool on, bool flag) override;
  // The global driver type: true unless it is 0 (a failed query counts as
  // non-zero); flag 1 for types 2 and 3.
  int GetMouseDriverType(int& flag) override;
  int GetDefaultSpeed(int& x, int& y) override;
  int GetDefaultAcceleration() override;
  int GetDefaultAirSpeed(int& x, int& y) override;
  int GetSpeedLevelCount() override;
  RegistrationHandle RegisterMoveCallback(DeviceEventCallback callback, ULONGLONG context, ULONG flags) override;
  int IsButtonSwapOn() override { return m_buttonSwapped; }
  int GetSwapButtonPair(int& first, int& second) override;
  int ApplyButtonSwap(bool on) override;
  int ToggleButtonSwap() override;
  int IsSwapable() override { return m_swapable != 0; }
  int IsTrackball() override { return m_trackball != 0; }
  int IsTouchPadMouse() override { return m_touchPad != 0; }
  int GetShowButtonsPage() override { return m_showButtonsPage != 0; }
  int GetShowMouseCursorPage() override { return m_showCursorPage != 0; }

  // Gaming options
  int GetGamingType() override { return m_gamingType; }
  int GetGameParticipate() override { return m_game.participate; }
  int GetGameReportEnabled() override { return m_gameReportEnabled; }
  int GetXYResolutionLinked() override { return m_game.xyLinked; }
  int SetXYResolutionLinked(int value) override { return m_game.xyLinked = value, 1; }
  int SetGameParticipate(int value) override { return m_game.participate = value, 1; }
  int GetGameDeviceSuggestOS() override { return m_suggestOs; }
  int GetGameDeviceSuggestGameMode() override { return m_suggestGameMode; }
  int GetGameParticipateDefault() override { return m_participateDefault; }
  int GetGameModeKeepAcceleration() override { return m_game.keepAcceleration; }
  int SetGameModeKeepAcceleration(int value) override { return m_game.keepAcceleration = value, 1; }
  int GetGameModeKeepSpeed() override { return m_game.keepSpeed; }
  int SetGameModeKeepSpeed(int value) override { return m_game.keepSpeed = value, 1; }
  int GetGameModeKeepRightLeft() override { return m_game.keepRightLeft; }
  int SetGameModeKeepRightLeft(int value) override { return m_game.keepRightLeft = value, 1; }
  int GetGameModeKeepKeypress() override { return m_game.keepKeypress; }
  int SetGameModeKeepKeypress(int value) override { return m_game.keepKeypress = value, 1; }
  int GetGameModeKeepOther() override { return m_game.keepOther; }
  int SetGameModeKeepOther(int value) override { return m_game.keepOther = value, 1; }

  // Resolution settings (Resolution.cpp)
  int GetResolutionCount() override { return static_cast<int>(m_presetsX.size()); }
  int GetMaxGameModeResolutionXY() override { return m_maxResolution; }
  int GetDefaultGameModePresetX(int index) override { return Entry(m_defaultX, index); }
  int GetDefaultGameModePresetY(int index) override { return Entry(m_defaultY, index); }
  int GetGameModePresetX(int index) override { return Entry(m_presetsX, index); }
  int GetGameModePresetY(int index) override { return Entry(m_presetsY, index); }
  int SetGameModePresetX(int index, int value) override;
  int SetGameModePresetY(int index, int value) override;
  int GetDPIPreset(int index) override { return Entry(m_dpi, index); }
  int SetDPIPreset(int index, int value) override;
  int IsDPISupported() override { return m_dpiSupported != 0; }
  int IsDPIActive() override { return m_dpiActive != 0; }
  int SetDPIActive(bool on) override;
  int GetDPIIncreaseButtonNo() override { return m_dpiIncreaseButton; }
  int GetDPIDecreaseButtonNo() override { return m_dpiDecreaseButton; }
  int RegisterForResolutionButtons(HWND window, UINT messageUp, UINT messageDown) override;
  int UnregisterResolutionButtons() override;
  int RegisterAddGameButton(HWND window, UINT message) override;
  int UnregisterAddGameButton() override;
  int UpdateResolutionLevel() override;
  int IncreaseResolution() override;
  int DecreaseResolution() override;
  int CycleResolution() override;
  int SyncResolutionIndex() override;
  int ResetDPIToDefaults() override;
  // 800 when the driver answers 0x80000001; 0 for any other refusal.
  int GetResolutionCapability() override;
  int SendResolutionListFromPresets() override;
  int GetMaxReportRate() override;
  int GetReportRate() override;
  int SetReportRate(int rate) override;

  int IsSupportedA() override { return 1; }
  int EnableShiftwellMode() override { return MarkShiftwellMode(), 1; }
  int ApplyKeenkeySet(bool on) override;
  RegistrationHandle RegisterHScrollCallback(DeviceEventCallback callback, ULONGLONG context, ULONG flags) override;
  RegistrationHandle RegisterGestureMessage(HWND window, UINT message, bool registerNow) override;
  RegistrationHandle RegisterGestureCallback(DeviceEventCallback callback, ULONGLONG context, ULONG flags) override;
  // Sends nothing and answers false when the current values cannot be read.
  int SetAirFeature(int selector, int a, int b, int c, int d) override;
  int GetAirFeature(int selector, int& a, int& b, int& c, int& d, int& e) override;
  int IsSupportedB() override { return 1; }
  int IsAirCapable() override { return m_airCapable; }
  RegistrationHandle RegisterGestureCallbackDefault(DeviceEventCallback callback) override {
    return RegisterGestureCallback(callback, 0, 0x20000);
  }
  int IsAirMode() override { return m_airMode; }
  int SetAirMode(bool on) override { return (m_airMode = on) ? 1 : 0; }
  int GetEnableCentering(bool askDefault) override { return askDefault || m_enableCentering; }
  int SetEnableCentering(bool on) override;
  int GetDistinctAirCursor(bool askDefault) override { return askDefault || m_distinctAirCursor; }
  int SetDistinctAirCursor(bool on) override;
  int GetHiResEnabled() override;
  int SetHiResEnabled(bool on) override;
  int SetButtonMapping(int button, int actsAs) override;
  int IsSupportedC() override { return 1; }
  int MarkShiftwellMode() override { return m_shiftwell = 1, 1; }
  void* GetHelperObject() override { return m_helper; }
  void SetHelperObject(void* helper) override { m_helper = helper; }
  bool GetReservedFlagA() override { return false; }
  bool GetReservedFlagB() override { return false; }
  int GetReservedC() override { return 0; }
  int SetResolution(int resolution) override;
  int SetDisplayIndicator(bool on) override;
  int ResetDisplayIndicator() override;
  int IsDefaultDPISuppressed() override { return m_suppressDefaultDpi; }
  int SuppressDefaultDPI() override { return m_suppressDefaultDpi = 1, 1; }

 private:
  // What game mode keeps of the office settings, with the x/y link and the
  // participation: saved and restored together.
  struct GameOptions {
    int participate = 0;
    int keepAcceleration = 1, keepSpeed = 1, keepRightLeft = 1, keepKeypress = 1, keepOther = 0;
    int xyLinked = 1;
  };
  static int Entry(const std::vector<int>& list, int index) {
    return index >= 0 && index < static_cast<int>(list.size()) ? list[index] : 0;
  }
  int IntParam(const wchar_t* name, int fallback = 0);
  bool BoolParam(const wchar_t* name);
  QD_STATUS Control(QD_DEVICE_FUNCTION function, void* record) { return PQD_DeviceControl(GetHandle(), function, record); }
  bool SendSpeed(int x);
  bool SendAcceleration(int level);
  void SendSleepSettings(int mode);
  void SendResolutionButtons(int up, int down);
  void SendResolutionList(const std::vector<int>& x, const std::vector<int>& y, bool reversed);
  void SendDpiList() { SendResolutionList(m_dpi, m_dpi, false); }
  bool HasResolutionLists() const { return m_gamingType != 0 || m_dpiSupported != 0; }
  void ShowOnIndicator(LONG value);
  // Resolution levels, device indexes reversed.
  int LevelCount();
  int ReadLevel();
  void SetLevel(int level, bool saveUserSettings);
  int SearchUp(int level);
  int SearchDown(int level);
  void SetHiResTrigger(bool on);
  void ApplyWheelResolution();

  int m_speedX = 50, m_speedY = 50;
  int m_airSpeedX = 50, m_airSpeedY = 50;
  int m_acceleration = 1, m_airAcceleration = 4;
  int m_savedSpeedX = 50, m_savedSpeedY = 50, m_savedAirSpeedX = 50, m_savedAirSpeedY = 50;
  int m_savedAcceleration = 1, m_savedAirAcceleration = 4;
  int m_buttonSwapped = 0, m_savedButtonSwapped = 0;
  int m_swapFirst = 0, m_swapSecond = 0;
  bool m_airCapable = false, m_airMode = false;
  int m_swapable = 0, m_dpiSupported = 0, m_dpiActive = 1, m_trackball = 0, m_touchPad = 0;
  int m_showButtonsPage = 1, m_showCursorPage = 1;
  int m_gamingType = 0;
  GameOptions m_game, m_savedGame;
  int m_participateDefault = 0, m_suggestOs = 0, m_suggestGameMode = 0;
  int m_shiftwell = 0, m_savedShiftwell = 0;
  int m_gameReportEnabled = 1;
  int m_addGameButton = 0, m_resUpButton = 0, m_resDownButton = 0, m_dpiIncreaseButton = 0, m_dpiDecreaseButton = 0;
  int m_level = 2;
  int m_dpiIndex = 0;
  int m_reportRate = 2;
  int m_gamePowerMode = 0, m_officePowerMode = 0;
  int m_maxResolution = 2000;
  std::vector<int> m_presetsX, m_presetsY, m_dpi, m_savedDpi, m_defaultDpi, m_defaultX, m_defaultY;
  RegistrationHandle m_resUpRegistration = 0, m_resDownRegistration = 0, m_addGameRegistration = 0;
  bool m_cycleTowardsZero = true;
  bool m_enableCentering = true, m_distinctAirCursor = true, m_hiResEnabled = true;
  bool m_bluetooth = false;
  int m_suppressDefaultDpi = 0;
  void* m_helper = nullptr;
  ITrigger* m_hiResTrigger = nullptr;
  CWheelListenerStack m_wheel{false};
};

}  // namespace velmaris
