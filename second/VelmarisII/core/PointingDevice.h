// CPointingDevice: the device object of the older gaming mice: its driver
// operations and event registrations, the firing of its buttons, the
// profile it applies, the choice of a profile by the program in front, and
// its five onboard profile slots kept in step through ProfileVault.
#pragma once

#include <vector>

#include "Bindings.h"
#include "DataServices.h"
#include "Device.h"

class CProfileTranslator;

namespace velmarisii {

// The process-wide event manager that callbacks without an object reach.
extern CEventMgr* g_pointingEventMgr;

class CPointingDevice : public IPointingDevice, public CDevice {
 public:
  CPointingDevice(CEventMgr* eventMgr, tDeviceFolders* folders, HWND window);
  ~CPointingDevice() override;

  bool Probe(ULONGLONG) override { return true; }

  // IDevice operations of the pointing device.
  int Start() override;
  bool Initialize() override;
  bool Refresh(int) override;
  bool Activate() override;
  bool Deactivate() override;
  IProfileXml* GetProfileXml() override { return &m_profile; }
  QD_HANDLE RegisterButtonCallback(int button, int state, QD_EVENT_CALLBACK callback, ULONGLONG value) override;
  QD_HANDLE RegisterButtonEvent(int button, int state, HWND window, UINT message, ULONG flags,
                                ULONGLONG value) override;
  QD_HANDLE RegisterWheelCallback(QD_EVENT_CALLBACK callback, ULONGLONG value) override;
  QD_HANDLE RegisterMoveEvent(ULONGLONG value, ULONGLONG ignored, ULONG flags) override;
  bool UnregisterEvent(QD_HANDLE handle) override;
  bool OnButton(int button, int state) override { return FireButton(button, state); }
  QD_STATUS GetFirmwareVersion(text& out) override;

  // The button's trigger in the profile table, else in the independent
  // table, fired with "ButtonDownUp" for a press (1) or release (2).
  bool FireButton(int button, int state);
  // Loads the profile, sends its pointer settings and builds its table.
  bool ApplyProfileSettings(const text& name);
  // The foreground callback of software-triggered profiles.
  static void OnForegroundChange(const wchar_t* program, INT_PTR duid);

  // IPointingDevice.
  bool SetSpeed(int x, int y) override;
  int GetSpeed(int* x, int* y) override;
  int GetAcceleration() override;
  bool SetAcceleration(int value) override;
  bool ClearProfile() override;
  bool SetUseOsDrivers(bool useOs) override;
  IProfileXml* GetPointingProfileXml() override { return &m_profile; }
  int GetWheelSpeed() override;
  bool SetWheelSpeed(unsigned speed) override;
  bool ActivateProgramProfile(const text& program) override;
  bool SetButtonMapping(int button, int target) override;
  bool SelectSlot(int slot) override;
  bool ShowSlot(int slot) override;
  int GetActiveSlot() override { return m_activeSlot; }
  bool SetWirelessDuid(QD_DUID duid) override;
  QD_DUID GetWirelessDuid() override { return m_wirelessDuid; }
  bool SetCordedDuid(QD_DUID duid) override;
  QD_DUID GetCordedDuid() override { return m_cordedDuid; }
  bool SwitchDuid(QD_DUID duid) override;
  bool Resynchronize(bool warn, bool takeOwnership, bool synchronize) override;
  bool UsesSoftwareProfiles() override;
  QD_STATUS LockedRefresh() override;
  bool IsOwnershipSettled() override { return m_ownershipSettled; }
  bool SetOwnershipSettled(bool settled) override;
  bool EnsureOwnership() override;
  bool IsValidSlot(int slot) override;
  bool IsPreviewShown() override { return m_previewShown; }
  bool SetPreviewShown(bool shown) override;
  bool RestartTimer(int ms) override;
  bool ClearLeds() override;
  QD_STATUS SynchronizeOnboard() override;

  // Whether a WM_APP+10 caller value is a move callback registered through
  // RegisterMoveEvent and not yet unregistered.
  static bool IsMoveCallback(ULONGLONG value);

 private:
  enum Owner { kNoOwner = 1, kThisInstallation = 2, kOtherInstallation = 3, kUnreadable = 5 };

  bool IsLinkVariant() const;
  int SoftwareTriggered();
  Owner CheckOwnership();
  // Takes or confirms ownership; false, with what the caller answers, when
  // the mouse is another installation's or unreadable.
  bool SettleOwnership(bool* answer);
  void TakeOwnership();
  void NewOwnerGuid();
  int SyncAndAssignSlots(int* slot, bool takeOwnership);
  void ActivateSlot(int slot);
  void Reset();
  void ListenToForeground();
  bool Clamp(int& slot) const;
  const text& SlotName(int slot) const;
  void BuildIndependentTable();
  static void CALLBACK OnPreviewTimer(HWND, UINT, UINT_PTR timer, DWORD);
  QD_HANDLE Register(QD_EVENT type, ULONG param, ULONGLONG value, ULONG flags, HWND window, UINT message,
                     QD_EVENT_CALLBACK callback);
  QD_STATUS Control(QD_DEVICE_FUNCTION function, void* data);

  UINT_PTR m_previewTimer = 0;
  bool m_previewShown = false;
  HANDLE m_mutex;
  datalib::CDataServices m_services;
  datalib::CProfileXml m_profile;
  ButtonBindingTable m_profileTable;
  ButtonBindingTable m_independentTable;
  AppProfileChooser m_chooser;
  CProfileTranslator* m_translator = nullptr;
  tDeviceFolders* m_folders;
  text m_applicationProfileName;
  std::vector<text> m_slotProfileNames;
  int m_activeSlot = 0;
  text m_serialText;
  text m_slotProfileName;
  text m_ownerGuidText;
  GUID m_ownerGuid = {};
  bool m_onboardInUse = false;
  bool m_synchronised = false;
  QD_DUID m_wirelessDuid = kNoLinkDuid;
  QD_DUID m_cordedDuid = kNoLinkDuid;
  bool m_ownershipSettled = true;
};

}  // namespace velmarisii
