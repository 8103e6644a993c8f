// The first display keyboard's display-state manager: it keeps the
// keyboard's flash resources (loaded from the per-user cache, the image in
// the device folder, or built anew, then written by a flash-update worker),
// sends the clock and format settings, and shows the queued notifications.
// Everything but the worker runs on the event manager's window thread: the
// worker's notices are handed to the hidden window "QK1000Reg".
#pragma once

#include <windows.h>

#include <string>

#include "CommandBuilder.h"
#include "DisplayStateMgrBase.h"
#include "Qk1000ResourceMgr.h"
#include "ScreenQueue.h"

namespace qk1000 {

class cTessaryLCDManager;

class cTessaryPriorityQueueAdapter : public qk::IEventQueueListener {
 public:
  explicit cTessaryPriorityQueueAdapter(cTessaryLCDManager* manager) : queue(this), m_manager(manager) {}
  void Show(orn::cEventNotificationHolder* holder, int a, int b) override;
  qk::cPriorityQueue queue;

 private:
  cTessaryLCDManager* m_manager;
};

class ITessaryLCDMgr : public orn::CDisplayStateMgr {};

class cTessaryLCDManager : public ITessaryLCDMgr {
 public:
  // Posted to the hidden window with a cUpdateFlashEvent the window owns.
  static constexpr UINT kFlashNoticeMessage = WM_APP + 14;

  cTessaryLCDManager();
  ~cTessaryLCDManager() override;

  bool Initialize() override;
  bool Uninitialize() override;
  void SendModeCommand(int, int, int) override;
  void OnEvent(orn::cEventNotificationHolder* holder) override;
  bool Attach(orn::IDisplayDevice* device) override;
  void OnSettingsApplied() override;
  void OnSettingChange(UINT flag, WPARAM section, LPARAM extra) override;
  void SetGreetingName(const CStdStr<wchar_t>& name) override;

  void ShowNotification(orn::cEventNotificationHolder* holder);
  void CloseCurrent();

  // The two files of the flash image; empty when they cannot be named.
  std::wstring CachePath() const;
  std::wstring DeviceImagePath() const;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool CreateHiddenWindow();
  void TakeFlashNotice(qk::cUpdateFlashEvent* notice);
  // Handles the notices posted before the window goes.
  void DrainFlashNotices();
  void Queue(orn::cEventNotificationHolder* holder);
  bool LoadResources();
  void FlashUpdateEnded(const qk::cUpdateFlashEvent& notice);
  void SendTimeFormat();
  void SetMuteFromVolumeMonitor();
  void ShowIdle();
  void Shutdown();
  void ErrorBox(int code);
  qk::cNarrow GreetingName();
  bool PostInformation(LONG type, LONG duration, const qk::cNarrow& text);

  qk::cNarrow m_greeting;
  cCommandBuilder m_builder;
  cTessaryPriorityQueueAdapter m_queue;
  cResourceMgr* m_resources;
  IResourceMgr* m_resourceInterface = nullptr;
  orn::IMediaManager* m_media = nullptr;
  int32_t m_cacheOrigin = 0;
  HWND m_window = nullptr;
  DWORD m_windowThread = 0;
  bool m_ready = false;
  LONG m_currentKind = 20, m_previousKind = 20;
};

}  // namespace qk1000
