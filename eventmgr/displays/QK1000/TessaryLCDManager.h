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
#include "HiddenWnd.h"
#include "LCDManagerBase.h"
#include "MediaManager.h"
#include "Qk1000ResourceMgr.h"
#include "ScreenQueue.h"

namespace qk1000 {

class cTessaryLCDManager;

using cTessaryPriorityQueueAdapter = qk::cPriorityQueueAdapter<cTessaryLCDManager>;

class ITessaryLCDMgr : public qk::cLCDManagerBase {
 protected:
  ITessaryLCDMgr() : cLCDManagerBase("QK1000", L"qk1000-flash", L"\\QK1000.xml", L"QK1000Reg") {}
};

// Kind 15: the help of a menu of the keyboard, posted by the manager
// itself when the user picks the play-list or the preset item.
class cShowMenuHelpEventNotification : public orn::cEventNotification {
 public:
  static constexpr LONG kKind = 15;
  explicit cShowMenuHelpEventNotification(bool radio) : cEventNotification(kKind, CStdStr<wchar_t>()), m_radio(radio) {}
  bool m_radio;  // the preset (radio) menu's help, else the play-list menu's
  BYTE m_second = 0;
};

// The screen timer: a screen's time runs out on the window thread.
class cEventTimer : public CTimerWnd {
 public:
  cEventTimer(orn::IDisplayDevice* device, cTessaryLCDManager* manager) : m_device(device), m_manager(manager) {}
  ~cEventTimer() override { KillTimer(); }
  // Kills a running timer and starts one of `ms` (scaled for the tests).
  void Start(int ms);
  void Stop() { KillTimer(); }
  void ShutdownTimer();

  int duration = 0;

 private:
  static void Expired(long long self);
  orn::IDisplayDevice* m_device;
  cTessaryLCDManager* m_manager;
};

class cTessaryLCDManager : public ITessaryLCDMgr {
 public:
  cTessaryLCDManager();
  ~cTessaryLCDManager() override;

  bool Initialize() override;
  bool Uninitialize() override;
  void OnEvent(orn::cEventNotificationHolder* holder) override;
  bool Attach(orn::IDisplayDevice* device) override;
  void SetGreetingName(const CStdStr<wchar_t>& name) override;
  // The keyboard arrived after the display's load (the driver may report
  // either first): the Keenkey menu takes its keys' actions now, or at the
  // end of the update that runs.
  void OnParentArrived() override;

  void ShowNotification(orn::cEventNotificationHolder* holder);
  void CloseCurrent();
  // The screen timer ran out.
  void OnScreenTimeout();

  std::wstring DeviceImagePath() { return KeepDeviceImagePath(m_resources->GetDeviceFolder()); }

 protected:
  void OnDriverMessage(UINT message, WPARAM wParam) override;

 private:
  void OpenKey();
  void DismissKey();
  void MenuItem(int64_t id);
  void SessionEvent(WPARAM code);
  void Reinitialize();
  void OnMedia(orn::cEventNotificationHolder* holder);
  void OnPlaylists(orn::cSetPlaylistNotification& lists);
  void OnKeenkey(orn::cKeenkeyUpdateNotification& key);
  // True when a key's text changed.
  bool RefreshKeenkeyTexts();
  void ShowMail(orn::cEmailEventNotification& mail);
  void ShowMessage(orn::cInstantMessageEventNotification& message);
  void ShowMedia(orn::cMediaEventNotification& media);
  // The notification's icon (0 mail, 1 message): 3 the first time its
  // screen shows, 2 when it shows again.
  void MarkShown(orn::cEventNotification& n, int item);
  bool PostMenuHelp(bool radio);
  orn::IDevice* KnownParent() const;
  orn::MediaState MediaStateOf(const orn::cMediaEventNotification& media) const;
  void OnFlashNotice(orn::cEventNotificationHolder* holder) override { Queue(holder); }
  void Queue(orn::cEventNotificationHolder* holder);
  // Loads or builds the resources and starts their update; true once that
  // update's worker holds the resource lock.
  bool LoadResources();
  void FlashUpdateEnded(const qk::cUpdateFlashEvent& notice);
  void ShowIdle();
  void ShowInformation(orn::cInformationEventNotification& info);
  // Shows a composed screen; false (nothing sent) without one.
  bool Show(qk::cCommandSequence* screen);
  bool CurrentIsInformation() const { return m_queue.queue.CurrentKind() == orn::cInformationEventNotification::kKind; }
  void Shutdown();
  qk::cNarrow GreetingName();
  bool PostInformation(LONG type, LONG duration, const qk::cNarrow& text);
  // Raises a notification of the library's own; false (and deleted) when
  // it cannot be sent.
  bool Post(orn::cEventNotification* notification);

  qk::cNarrow m_greeting;
  cEventTimer* m_timer = nullptr;
  cCommandBuilder m_builder;
  cTessaryPriorityQueueAdapter m_queue;
  cResourceMgr* m_resources;
  IResourceMgr* m_resourceInterface = nullptr;
  int32_t m_cacheOrigin = 0;
  bool m_playListChosen = true;
  orn::RegistrationHandle m_dismissRegistration = kInvalidRegistration, m_openRegistration = kInvalidRegistration,
                          m_menuRegistration = kInvalidRegistration, m_sessionRegistration = kInvalidRegistration;
  CStdStr<wchar_t> m_messageItem;
  // When the user dismissed the media screen (GetTickCount64), 0 for never.
  ULONGLONG m_mediaDismissed = 0;
  bool m_ready = false;
  // A play-list notice came before the resources were loaded; the load
  // that has them asks the media manager for it again.
  bool m_listsMissed = false, m_listsInLoad = false;
  LONG m_currentKind = 20, m_previousKind = 20;
};

}  // namespace qk1000
