// CSystemTray: the program's one notification-area icon, its hidden window
// for the shell's broadcasts and its right-button menu.
#pragma once

#include <windows.h>
#include <shellapi.h>

namespace datalib {
class cStringsXML;
}

namespace velmarisii {

class CSystemTray {
 public:
  CSystemTray();
  virtual ~CSystemTray();
  CSystemTray(const CSystemTray&) = delete;
  CSystemTray& operator=(const CSystemTray&) = delete;

  // wParam: the icon identifier; lParam: the mouse message. 1 when handled.
  virtual LRESULT OnTrayNotification(WPARAM wParam, LPARAM lParam);
  // Called with the popup menu before it is shown.
  virtual void CustomizeMenu(HMENU) {}

  bool Create(datalib::cStringsXML* strings, HINSTANCE instance, HWND target, UINT callbackMessage,
              const wchar_t* tip, HICON icon, UINT id, bool hidden, const wchar_t* balloonText = nullptr,
              const wchar_t* balloonTitle = nullptr, DWORD balloonFlags = 0, UINT balloonSeconds = 10);
  bool ShowIcon();
  bool HideIcon();
  bool AddIcon();
  bool RemoveIcon();

  bool IsHidden() const { return m_hidden; }
  bool IsRemoved() const { return m_removed; }
  HWND Window() const { return m_window; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void AddAgain();

  NOTIFYICONDATAW m_data = {};
  HINSTANCE m_instance = nullptr;
  HWND m_window = nullptr;
  HWND m_target = nullptr;
  bool m_enabled = false;
  bool m_hidden = false;
  bool m_removed = true;
  bool m_pending = false;
  bool m_extended = false;
  UINT m_defaultItem = 0;
  bool m_defaultByPosition = true;
  UINT m_creationFlags = 0;
  datalib::cStringsXML* m_strings = nullptr;
};

// The size the icon record is given: up to and including its item
// identifier.
inline constexpr DWORD kTrayRecordSize = 968;

}  // namespace velmarisii
