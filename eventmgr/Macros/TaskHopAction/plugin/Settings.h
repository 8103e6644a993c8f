// The switcher's process-wide options and run-time facts: the mode, the two
// display options of the customisation file, the system's facts, the window
// and program that were in front, the session's lock state and the two
// shared auxiliary windows.
#pragma once

#include <windows.h>

#include "StdStr.h"

namespace taskhop {

class PlaceHolderWindow;
class OverlayWindow;

class Settings {
 public:
  // Made by the first call; Destroy (at the plug-in's unload) forgets it.
  static Settings* Instance();
  static void Destroy();
  virtual ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  void SetShowAppWindows(bool frontOnly) { m_frontApplicationOnly = frontOnly; }
  bool IsFrontApplicationOnly() const { return m_frontApplicationOnly; }
  bool IsWindowTextOverWindow() const { return m_windowTextOverWindow == 1; }
  bool IsOverlayWindowShown() const { return m_displayOverlayWindow == 1; }

  HWND GetFrontWindow() const { return m_frontWindow; }
  void SetFrontWindow(HWND window) { m_frontWindow = window; }
  const CStdStr<wchar_t>& GetFrontProcessName() const { return m_frontProcessName; }
  void SetFrontProcessName(const CStdStr<wchar_t>& name) { m_frontProcessName = name; }
  PlaceHolderWindow* GetPlaceholderWindow() const { return m_placeholderWindow; }
  void SetPlaceholderWindow(PlaceHolderWindow* window) { m_placeholderWindow = window; }
  OverlayWindow* GetOverlayWindow() const { return m_overlayWindow; }
  void SetOverlayWindow(OverlayWindow* window) { m_overlayWindow = window; }

  // The system's PrintWindow; 0 without calling anything when it is absent.
  // Another program's window on the screen is first copied from there.
  BOOL PrintWindow(HWND window, HDC dc, UINT flags);
  // E_FAIL when the token cannot be opened or read (elevated untouched);
  // otherwise elevated is written and the result is 1 for a process that is
  // not elevated, 0 for one that is.
  static HRESULT IsProcessElevated(HANDLE process, bool& elevated);
  // The leading decimal number of an option text, 0 when there is none.
  static int OptionValue(const wchar_t* text);

  bool printWindowAvailable = false;
  bool windowsVersion6 = false;
  bool sessionLocked = false;

 private:
  Settings();

  using PrintWindowFn = BOOL(WINAPI*)(HWND, HDC, UINT);

  HWND m_frontWindow = nullptr;
  bool m_frontApplicationOnly = false;
  int m_windowTextOverWindow = 0;
  int m_displayOverlayWindow = 0;
  CStdStr<wchar_t> m_frontProcessName;
  PlaceHolderWindow* m_placeholderWindow = nullptr;
  OverlayWindow* m_overlayWindow = nullptr;
  PrintWindowFn m_printWindow = nullptr;
};

}  // namespace taskhop
