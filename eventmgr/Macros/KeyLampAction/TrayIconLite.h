// CTrayIconLite: one icon in the notification area on behalf of an owner
// window: its image from a file, added, changed and removed as its
// visibility changes, balloons on it, the menu of its identifier on a right
// click or double click, and added again when the taskbar is created anew.
// It hears its callback message and "TaskbarCreated" through hooks on the
// owner window (and on its top-level parent), not through the owner's code.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstddef>
#include <functional>

#include "Afx.h"
#include "SubclassWnd.h"

namespace orn {

// The record's size as handed to the shell: the balloon fields and the
// item identifier, without the balloon icon handle.
inline constexpr DWORD kTrayRecordSize = offsetof(NOTIFYICONDATAW, hBalloonIcon);

// Test seam: replaces the shell's notification-icon call; empty puts the
// shell back.
using NotifyIconCall = std::function<BOOL(DWORD command, NOTIFYICONDATAW* record)>;
void SetNotifyIconCall(NotifyIconCall call);

// The registered "TaskbarCreated" message (registered when the library
// loads).
UINT TaskbarCreatedMessage();

class CTrayIconLite : public CCmdTarget {
 public:
  CTrayIconLite();
  // A visible icon leaves the notification area; the hooks are detached.
  ~CTrayIconLite() override;
  CTrayIconLite(const CTrayIconLite&) = delete;
  CTrayIconLite& operator=(const CTrayIconLite&) = delete;

  // Identifier, image, tooltip and notification window; then the
  // visibility when it changes. True.
  BOOL Create(UINT id, const wchar_t* iconFile, const wchar_t* tooltip, BOOL visible, CWnd* window, UINT message);
  // A 32 by 32 icon from the file; null only drops the image (true).
  BOOL SetIconFile(const wchar_t* file);
  // Cut to 127 characters; null empties it.
  void SetTooltip(const wchar_t* text);
  void SetNotificationWindow(CWnd* window, UINT message);
  BOOL IsVisible() const { return m_visible; }
  BOOL SetVisible(BOOL visible);
  // Brings the notification area in line with the visibility: the result
  // of the shell's call, true when none was needed.
  BOOL Update();
  // On a visible icon: text cut to 255 characters, title to 63. A hidden
  // icon shows nothing and answers true.
  BOOL ShowBalloon(const wchar_t* text, const wchar_t* title, UINT timeout, BOOL realTime, BOOL useImage,
                   DWORD infoFlags);
  // The icon's menu for a right-button release or a double click; 1 when
  // it acted.
  virtual LRESULT OnTrayNotification(WPARAM wParam, LPARAM lParam);
  // The new taskbar has no icons: a visible one with an image is added.
  virtual LRESULT OnTaskbarCreated();

  // The hook that routes the owner's messages to the icon.
  class CTrayHook : public CSubclassWnd {
   public:
    explicit CTrayHook(CTrayIconLite* icon) : m_icon(icon) {}

   protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

   private:
    CTrayIconLite* m_icon;
  };

 private:
  BOOL Notify(DWORD command);

  NOTIFYICONDATAW m_data;
  UINT m_id = 0;
  HICON m_image = nullptr;
  BOOL m_visible = FALSE;
  CTrayHook m_windowHook{this};
  CTrayHook m_parentHook{this};
};

}  // namespace orn
