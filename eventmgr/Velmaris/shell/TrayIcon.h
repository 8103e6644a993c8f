// The event manager's icon in the notification area: its tooltip, its menu
// (a click opens it 700 ms later, a double click runs its first command)
// and its balloons, shown one at a time from a queue in which urgent
// notices overtake the others. Main window thread only.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstddef>
#include <functional>
#include <list>

#include "StdStr.h"

namespace velmaris {

using Text = CStdStr<wchar_t>;
using DeviceHandle = ULONGLONG;

// The icon record as the shell takes it: up to and including the balloon
// flags.
inline constexpr DWORD kNotifyIconRecordSize = offsetof(NOTIFYICONDATAW, guidItem);
static_assert(kNotifyIconRecordSize == 952, "shell record");

// Test seam: replaces the shell's notification-icon call; empty puts the
// shell back.
using NotifyIconCall = std::function<BOOL(DWORD command, NOTIFYICONDATAW* record)>;
void SetNotifyIconCall(NotifyIconCall call);

class cNotificationObject {
 public:
  cNotificationObject(const Text& title, const Text& text, DWORD iconKind, UINT timeout, DeviceHandle device,
                      bool urgent)
      : m_title(title), m_text(text), m_iconKind(iconKind), m_timeout(timeout), m_device(device), m_urgent(urgent) {}
  virtual ~cNotificationObject() = default;

  Text m_title, m_text;
  DWORD m_iconKind;
  UINT m_timeout;  // 0: the shell's 50000 ms
  DeviceHandle m_device;
  bool m_urgent;
};

// Owns its notifications: removing one destroys it.
class cNotificationObjectManager {
 public:
  virtual ~cNotificationObjectManager();
  virtual bool ShowCurrent() = 0;
  virtual bool HideCurrent() = 0;
  virtual bool SelectNext();

  bool Add(cNotificationObject* notification);
  bool Remove(cNotificationObject* notification);
  cNotificationObject* FindById(DeviceHandle device);
  cNotificationObject* FindUrgent(bool urgent);
  bool RemoveById(DeviceHandle device);
  bool RemoveAllById(DeviceHandle device);
  cNotificationObject* Current() const { return m_current; }
  size_t Count() const { return m_queue.size(); }

 protected:
  std::list<cNotificationObject*> m_queue;
  cNotificationObject* m_current = nullptr;
};

class CTrayIcon : public cNotificationObjectManager {
 public:
  CTrayIcon();
  ~CTrayIcon() override;
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;

  void SetCallback(HWND window, UINT message);
  BOOL Create(UINT identifier, UINT iconId, const Text& tooltip, UINT menuId, BOOL visible);
  HMENU GetMenu() const { return m_menu; }
  bool SetTooltip(const Text& text);
  bool SetVisible(BOOL visible);
  bool SetIconById(UINT iconId);
  BOOL IsVisible() const { return m_visible; }
  // The shell shows the icon now.
  bool IsShown() const { return m_record.hIcon != nullptr; }
  const wchar_t* Tooltip() const { return m_record.szTip; }
  // The callback message: 0 when the identifier is not the icon's.
  virtual LRESULT OnTrayNotification(WPARAM identifier, LPARAM event);
  BOOL ShowBalloon(const Text& text, const Text& title, DWORD iconKind, UINT timeout);
  void ShowMenu();

  bool ShowCurrent() override;
  bool HideCurrent() override;

 private:
  BOOL Refresh(HICON icon = nullptr);
  bool LoadIconById(UINT iconId, HICON& icon);
  bool LoadMenuById(UINT menuId);

  NOTIFYICONDATAW m_record;
  UINT m_identifier = 0;
  HICON m_defaultIcon = nullptr;
  BOOL m_visible = FALSE;
  HMENU m_menu = nullptr;
};

}  // namespace velmaris
