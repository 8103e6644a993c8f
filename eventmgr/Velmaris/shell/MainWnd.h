// The hidden main window: it owns the event manager and the customisation
// document, and is where device arrivals and removals, driver events,
// settings requests, timers, power and session changes reach the program.
#pragma once

#include <deque>
#include <list>
#include <map>

#include "BatteryMgr.h"
#include "EventMgr.h"
#include "HiddenWnd.h"
#include "TrayIcon.h"

namespace velmaris {

class CMainWnd : public CHiddenWnd, public ISettingsRequests {
 public:
  CMainWnd();
  ~CMainWnd() override;

  CEventMgr& EventMgr() { return m_eventMgr; }
  ornxml::CXMLParser& Customization() { return m_customization; }
  void CloseSatellites();
  void StopDeviceServices();
  void SetKeyboardDisplayControl(int code);
  bool CloseOpenDialogs();
  void PostEvent(WPARAM wParam, LPARAM lParam) { ::PostMessageW(m_hWnd, WM_APP + 7, wParam, lParam); }
  // Arrival and removal of one device from the queue (WM_APP+2, WM_APP+3).
  int AddNotifiedDevice(DeviceHandle handle);
  int RemoveNotifiedDevice(DeviceHandle handle);
  // WM_APP+0x88: the devices go, the event manager starts again, and the
  // driver reports the present devices anew.
  void Reinitialize();
  void SetDevicesInitialised() { InterlockedExchange(&m_devicesInitialised, 1); }

  // The settings library's object, the library loaded on first use; none
  // while the driver still scans (the waiting dialog shows meanwhile), when
  // the user interface is off, and with onlyCheck.
  IORNUI* ShowSettings(bool onlyCheck);
  // The same for a request of the user's to show the window: the unloading
  // and reading that OK, Cancel and Apply posted are done first, and an
  // unreadable user settings file is told of once.
  // Both run message loops (the scan's waiting dialog, the unreadable
  // file's box) in which devices can go: what the request names is looked
  // up again afterwards.
  IORNUI* SettingsForShowing();
  void FinishPendingSettingsRequests();
  // A button of a listed device by its device and number; FindButton takes
  // a pointer only to compare it with the listed devices' buttons.
  struct ButtonPlace {
    DeviceHandle device = 0;
    LONG number = 0;
    bool found = false;
  };
  ButtonPlace FindButton(IButton* wanted);
  IButton* ButtonAt(const ButtonPlace& place);
  void TellOfUnreadableUserFile();
  IORNUI* LoadSettingsLibrary(const Text& name);
  void UnloadSettingsLibrary();
  bool GetSettingsObject(ornxml::CXMLParser** parser) override;
  bool ShowButtonSettings(int button, IDevice* device) override;
  bool ShowDeviceTopic(int topic, IDevice* device) override;

  void OpenHelpTopic(const Text& chmName, const Text& topic) override;
  IORNUI* GetSettingsInterface() override { return ShowSettings(false); }

  // --- the tray icon, its menu and notices, and the battery checks
  // (Tray.cpp)
  CTrayIcon& TrayIcon() { return m_tray; }
  CDeviceBatteryMgr& BatteryManager() { return m_battery; }
  // Builds menu 130's texts and items (the icon re-created hidden); then
  // the visibility rule puts the icon back.
  void BuildTrayMenu();
  void ApplyTrayVisibility();
  bool MenuItemRemoved() const { return m_menuItemRemoved; }
  // The icon's callback message (WM_APP+1).
  LRESULT OnTrayCallback(WPARAM identifier, LPARAM event);
  bool TrayPaused() const { return m_trayPaused; }
  // WM_APP+6: receiver and device status (identifier in bits 0-15, state in
  // bits 16-23).
  void OnReceiverStatus(WPARAM parameter, DeviceHandle handle);
  // "RfPairWiz.exe" beside the program for a receiver (Pairing.cpp); a
  // running wizard holds "RFPAIRWIZ_MUTEX".
  static bool StartRadioPairingWizard(DeviceHandle receiver);
  static bool RadioPairingWizardRuns();
  // WM_COMMAND of the tray menu's programs (1000 to 1005); false for other
  // commands.
  bool OnMenuCommand(UINT id);
  // WM_APP+4: a battery notice clicked.
  void OnBatteryNoticeClicked(DeviceHandle handle, UINT mouseEvent);
  // Seconds of the battery check interval; whether the check is due now
  // (else remaining says when).
  int GetBatteryCheckInterval();
  bool IsBatteryCheckDue(int& remaining);
  static void WriteBatteryTimeStamp();

  BOOL PreCreateWindow(CREATESTRUCTW& cs) override;
  BOOL PreTranslateMessage(MSG* msg) override;

 protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  // One callback event: the pause and user-interface checks, the tooltip,
  // then the icon's own handling.
  LRESULT HandleTrayEvent(WPARAM identifier, LPARAM event);
  int OnCreate();
  void OnClose();
  void OnTimer(UINT_PTR id);
  void RegisterDeviceNotifications();
  RegistrationHandle RegisterCallback(QD_EVENT event, QD_EVENT_CALLBACK callback);
  void OpenSettings();
  void RunSetupWizardOnce();
  void OnGameMark(WPARAM wParam, LPARAM lParam);
  void PerformGameMark();
  // A resolution button of a mouse in game mode (0x061C up, 0x061D down).
  bool OnGameResolutionStep(bool up, DeviceHandle handle);

  void OnDeviceSettings(WPARAM wParam, LPARAM lParam);
  void OnBatteryTimer();
  // False when no device has the model.
  bool OnDeviceStatusChanged(LONG model);
  static HWND SettingsWindow() { return ::FindWindowW(L"ORNUIMainWndClass", nullptr); }

  std::map<IORNUI*, CUIDLL*> m_uiLibraries;
  IORNUI* m_settings = nullptr;
  CDeviceBatteryMgr m_battery{&m_eventMgr};
  std::list<DeviceHandle> m_pending;
  HANDLE m_deviceListMutex = nullptr;
  bool m_settled = false;
  bool m_settingsRequested = false;
  static constexpr UINT_PTR kUpdaterTimer = 65, kSettleTimer = 1000, kInitDialogTimer = 1200, kDeviceSettledTimer = 1201;
  static constexpr UINT_PTR kBatteryTimer = 10278, kTrayPauseTimer = 100;
  bool m_menuItemRemoved = false;
  RegistrationHandle m_refreshRegistration;
  LONG m_devicesInitialised = 0;
  RegistrationHandle m_cursorRegistration;
  CTrayIcon m_tray;
  CEventMgr m_eventMgr;
  RegistrationHandle m_removalRegistration, m_arrivalRegistration;
  RegistrationHandle m_unknownRegistration;
  LONG m_closed = 0;
  ornxml::CXMLParser m_customization;
  UINT_PTR m_batteryTimer = 0;
  UINT_PTR m_updaterTimer = 0;
  bool m_trayPaused = false;  // the 5 s after model 0x200005D arrived
  // The icon's callback events taken, the one being handled first.
  std::deque<std::pair<WPARAM, LPARAM>> m_trayEvents;
  UINT m_gameMarkTimer = 0;  // one-shot multimedia timer, 0 when none
  DeviceHandle m_gameMarkDevice = 0;
};

// The program's one main window (set by its constructor).
CMainWnd* GetMainWindow();
// The program-wide closing flag, set once the program began to close.
bool ProgramClosing();

}  // namespace velmaris
