// What the display-state managers of both keyboards share: the hidden
// window that takes the driver's posted events and the flash-update
// worker's notices (handed over from the worker's thread, in their order),
// the error boxes, the time-format record, the mute symbol, the driver
// registrations and the two files of the flash image.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "DisplayStateMgrBase.h"
#include "LcdTypes.h"
#include "QdApi.h"
#include "ScreenQueue.h"

namespace qk {

class cResourceMgrBase;

class cLCDManagerBase : public orn::CDisplayStateMgr {
 public:
  // Posted to the hidden window with a cUpdateFlashEvent the window owns.
  static constexpr UINT kFlashNoticeMessage = WM_APP + 14;
  // A registration that failed.
  static constexpr orn::RegistrationHandle kInvalidRegistration = 0xFFFFFFFF8000000Eull;

  // `keyPrefix` of the keyboard's keys ("QK1000", "PELLAM"), the name of its
  // flash files, its customisation file ("\QK1000.xml") and window class.
  cLCDManagerBase(const char* keyPrefix, const wchar_t* flashName, const wchar_t* customization,
                  const wchar_t* windowClass);
  ~cLCDManagerBase() override;

  // The alert sound: {16, 3, 2, 0} as QD_SET_DISPLAY_CONTROL; nothing
  // before the device is known.
  void SendModeCommand(int, int, int) override;
  // Mail and messages interrupt music by the device's setting.
  void OnSettingsApplied() override;
  // An "intl" change resends the number format.
  void OnSettingChange(UINT flag, WPARAM section, LPARAM extra) override;

  // The two files of the flash image; empty when they cannot be named.
  std::wstring CachePath() const;
  std::wstring DeviceImagePath(const cNarrow& deviceFolder) const;

 protected:
  // A notice of the flash-update worker met on another thread than the
  // window's is posted there; one of another keyboard's worker (not of
  // `own`, the manager's resource manager) is dropped: true for either
  // (the caller is done).
  bool HandOverFlashNotice(orn::cEventNotificationHolder* holder, const cResourceMgrBase* own);
  // A notice on the window thread, in the order the worker sent them.
  virtual void OnFlashNotice(orn::cEventNotificationHolder* holder) = 0;
  // A driver message that names this manager; answered 1.
  virtual void OnDriverMessage(UINT message, WPARAM wParam) {}

  bool CreateHiddenWindow();
  // Handles the notices still posted, then destroys the window; the
  // derived manager calls it while it can still take them.
  void DestroyHiddenWindow();
  // From here on the manager goes: an update's end only saves the flash
  // files of `resources`; nothing more is written to the device and no
  // update starts.
  void BeginClosing(cResourceMgrBase* resources) { m_closing = resources; }
  bool Closing() const { return m_closing != nullptr; }
  // A post-message registration of the display's hidden window.
  orn::RegistrationHandle RegisterDriverEvent(orn::IDevice* device, QD_EVENT type, ULONG param, UINT message);
  orn::RegistrationHandle RegisterDriverEvent(orn::DeviceHandle device, QD_EVENT type, ULONG param, UINT message);

  // The first steps of an attach: the device (box 2 without one), its
  // customisation file (box 1), its event manager, notification source and
  // media manager (box 3); false at the first that fails.
  bool BindDevice(orn::IDisplayDevice* device);
  // Points the localisation parser at the device's customisation file.
  bool SetCustomization(orn::IDisplayDevice* device);
  // A localised text in a modal box: 1 missing customisation, 2-6 a failed
  // start (the number in the text), 9 loading, 16 saving, 17 the first
  // build, 18 the flash update, any other the start's plain text.
  void ErrorBox(int code);
  void SendTimeFormat();
  void SetMuteFromVolumeMonitor();
  // The device folder's image named at a load, kept for the update's end,
  // which may come when the device is gone and cannot name it any more.
  const std::wstring& KeepDeviceImagePath(const cNarrow& deviceFolder);
  // Keeps the old per-user cache as "last_", then saves both files (the
  // image where the last load named it).
  void SaveFlashCaches(cResourceMgrBase& resources);
  // The keyboard arrived after the display's load (the driver may report
  // either first): `takeFromParent`, under the resource lock, takes from it
  // what the load could not and answers whether the flash resources
  // changed; their changed sectors are written then. While an update runs
  // it waits for that update's end, which calls the manager's
  // OnParentArrived again when `ParentPending`.
  void RefreshFromParent(cResourceMgrBase& resources, const std::function<bool()>& takeFromParent);
  bool ParentPending() const { return m_parentPending; }
  // The end of a load that holds the resource lock: releases it and, when
  // the load `started` an update, waits until that update's worker holds
  // it; only then the load's error `boxes` are shown, whose message loop may
  // start another update (a kind 11 or 12 change), whose own wait must not
  // take this one's signal. Answers `started`.
  bool EndLoad(cResourceMgrBase& resources, bool started, const std::vector<int>& boxes);

  HWND m_window = nullptr;
  DWORD m_windowThread = 0;
  orn::IMediaManager* m_media = nullptr;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void TakeFlashNotice(orn::cEventNotification* notice);

  const char* m_keyPrefix;
  const wchar_t* m_flashName;
  const wchar_t* m_customization;
  const wchar_t* m_windowClass;
  std::wstring m_imagePath;
  bool m_parentPending = false;  // the keyboard came while an update ran
  cResourceMgrBase* m_closing = nullptr;
};

// The screen queue's listener of a manager: its pick is the manager's
// ShowNotification.
template <class Manager>
class cPriorityQueueAdapter : public IEventQueueListener {
 public:
  explicit cPriorityQueueAdapter(Manager* manager) : queue(this), m_manager(manager) {}
  void Show(orn::cEventNotificationHolder* holder, int, int) override { m_manager->ShowNotification(holder); }
  cPriorityQueue queue;

 private:
  Manager* m_manager;
};

// A display library's entry: the window framework's extension module.
BOOL DisplayLibraryMain(HINSTANCE instance, DWORD reason);

// Whether a file or folder of that path exists; false for an empty path.
inline bool Exists(const std::wstring& path) {
  return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The decimal value of a localised text, 3 when it is 0 or no number.
ULONG LocalizedNumberOr3(const char* key);
// True when the localised text is exactly "1".
bool LocalizedIsOne(const char* key);

}  // namespace qk
