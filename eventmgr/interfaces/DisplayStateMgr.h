// What drives a display device's screen or lamps: the display-state manager
// that a display device owns, made by the event manager or by a
// display-keyboard library's "CreateDisplayStateMgr", and the notification
// records the managers read. Declarations only; the member and slot order is
// shared with separately built libraries.
#pragma once

#include <windows.h>

#include "HostInterfaces.h"

namespace orn {

class IDevice;
class IDisplayDevice;

class IDisplayStateMgr {
 public:
  virtual ~IDisplayStateMgr() = default;
  virtual bool Initialize() = 0;
  virtual bool Uninitialize() = 0;
  virtual void SendModeCommand(int a, int b, int c) = 0;
  // A notification of a subscribed number, on the thread that sent it.
  virtual void OnEvent(cEventNotificationHolder* holder) = 0;
  virtual bool Attach(IDisplayDevice* device) = 0;
  virtual void OnSettingsApplied() = 0;
  virtual void SendNumberFormat() = 0;
  virtual void OnSettingChange(UINT flag, WPARAM section, LPARAM extra) = 0;
  virtual void SetGreetingName(const CStdStr<wchar_t>& name) = 0;
  // The device the display belongs to (its keyboard) arrived after the
  // display was attached: what a load takes from it is taken now.
  virtual void OnParentArrived() = 0;
};

// The export of a display-keyboard library; the caller owns the answer.
using CreateDisplayStateMgrFunction = IDisplayStateMgr* (*)();

// Notification numbers the display-state managers read.
enum DisplayNotification : LONG {
  kEmailNotification = 1,
  kInstantMessageNotification = 2,
  kMediaNotification = 3,
  kDismissNotification = 4,
  kMediaStoppedNotification = 5,
  kMuteNotification = 6,  // text "TRUE" or "FALSE"
  kClockNotification = 7,
  kEmailLampAction = 9,
  kMessageLampAction = 10,
};

// 1: a new e-mail.
class cEmailEventNotification : public cEventNotification {
 public:
  cEmailEventNotification() : cEventNotification(kEmailNotification, CStdStr<wchar_t>()) {}
  CStdStr<wchar_t> m_sender, m_message, m_emailer, m_item;
};

// 2: a new instant message; the common text is the message.
class cInstantMessageEventNotification : public cEventNotification {
 public:
  explicit cInstantMessageEventNotification(CStdStr<wchar_t> text)
      : cEventNotification(kInstantMessageNotification, std::move(text)) {}
  CStdStr<wchar_t> m_contact;
};

// 3: what the media player plays. Play state 0 stopped, 1 playing, 2 paused.
class cMediaEventNotification : public cEventNotification {
 public:
  cMediaEventNotification() : cEventNotification(kMediaNotification, CStdStr<wchar_t>()) {}
  LONG m_track = 0;
  CStdStr<wchar_t> m_first, m_second;  // title and artist
  LONG m_entryIndex = -1;              // the play-list or preset entry
  CStdStr<wchar_t> m_entryName;
  ULONG m_length = 0, m_position = 0;  // seconds
  LONG m_state = 0;
  bool m_radio = false;  // the entry is a radio list's, else a play list's
};

// 9 and 10: the e-mail or message lamp's key was pressed on a device.
class cLampActionEventNotification : public cEventNotification {
 public:
  cLampActionEventNotification(LONG kind, IDevice* device) : cEventNotification(kind, CStdStr<wchar_t>()), m_device(device) {}
  IDevice* m_device;
};

}  // namespace orn
