// The second display keyboard's display-state manager: it keeps the
// keyboard's flash resources as the first keyboard's manager does, shows
// the playing title and the unread mail on the two screens kept in the
// keyboard's memory, follows the keyboard's display-mode keys, keeps the
// favourite-key labels and the unread-mail indicator in step, and follows
// the user's session and the display's status. Everything runs on the
// event manager's window thread; the flash-update worker's notices are
// handed to the hidden window "PellamReg".
#pragma once

#include <windows.h>

#include "LCDManagerBase.h"
#include "PellamLCDDisplayMgr.h"
#include "Qk1500ResourceMgr.h"
#include "ScreenQueue.h"

namespace qk1500 {

class cPellamLCDManager;

using cPellamPriorityQueueAdapter = qk::cPriorityQueueAdapter<cPellamLCDManager>;

// 19: the unread mail, from the event manager's saved 12-byte record.
class cUnreadMailNotification : public orn::cEventNotification {
 public:
  static constexpr LONG kKind = 19;
  cUnreadMailNotification() : cEventNotification(kKind, CStdStr<wchar_t>()) {}
  // The three values of the record; all -1 when there is none.
  void ReadFrom(orn::IEventMgr* eventMgr);
  int32_t valueA = -1, valueB = -1, unread = -1;
};

class IPellamLCDMgr : public qk::cLCDManagerBase {
 public:
  virtual bool AreResourcesReady() = 0;

 protected:
  IPellamLCDMgr() : cLCDManagerBase("PELLAM", L"QK1500-flash", L"\\QK1500.xml", L"PellamReg") {}
};

class cPellamLCDManager : public IPellamLCDMgr {
 public:
  cPellamLCDManager();
  ~cPellamLCDManager() override;

  bool Initialize() override;
  bool Uninitialize() override;
  void OnEvent(orn::cEventNotificationHolder* holder) override;
  bool Attach(orn::IDisplayDevice* device) override;
  bool AreResourcesReady() override { return m_ready; }
  // The keyboard arrived after the display's load (the driver may report
  // either first): the favourite keys take their actions' texts now, or at
  // the end of the update that runs.
  void OnParentArrived() override;

  void ShowNotification(orn::cEventNotificationHolder* holder);
  std::wstring DeviceImagePath() { return KeepDeviceImagePath(m_resources->GetDeviceFolder()); }

 private:
  void OnFlashNotice(orn::cEventNotificationHolder* holder) override;
  void OnDriverMessage(UINT message, WPARAM wParam) override;
  void Queue(orn::cEventNotificationHolder* holder);
  void OnMedia(orn::cEventNotificationHolder* holder);
  void OnFavoriteKey(const orn::cEventNotification& n);
  void ShowMedia(orn::cEventNotification* n);
  void FlashUpdateEnded(const qk::cUpdateFlashEvent& notice);
  void ShowUnreadMail(const cUnreadMailNotification& mail);
  void SetMailIndicator(int level, bool alert);
  void UpdateInboxCount(int count);
  void QueryUnreadMail();
  void OnDisplayModeKey(WPARAM value);
  void OnSessionEvent(WPARAM state);
  void OnDisplayStatus();
  bool LoadResources();
  bool LoadAndQuery();
  // The four labels from the keyboard's actions; before it is known the
  // defaults for labels `built` afresh, else they stay. True when a label
  // changed.
  bool LoadFavorites(bool built = false);
  void ResetDisplay();
  void RegisterDisplayEvents();
  orn::IDevice* ParentKeyboard() const;

  cPellamPriorityQueueAdapter m_queue;
  cPellamResourceMgr* m_resources;
  cPellamLCDDisplayMgr m_display;
  cFavoriteKeys m_favorites;
  orn::RegistrationHandle m_menuRegistration = kInvalidRegistration, m_sessionRegistration = kInvalidRegistration,
                          m_statusRegistration = kInvalidRegistration;
  int64_t m_holdBackTime = 0;
  LONG m_currentKind = 20, m_previousKind = 20;
  int m_currentMode = kNoMode, m_restoreMode = kNoMode;
  bool m_mediaShown = false, m_fullResend = true, m_rememberMode = false, m_scrollRestart = true;
  bool m_locked = false, m_inboxNeedsAddress = true, m_ready = false;
  int32_t m_fromCache = 0;
  UINT m_codePage = 1252;
};

}  // namespace qk1500
