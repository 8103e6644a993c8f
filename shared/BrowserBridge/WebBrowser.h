// The command objects behind the exports, one per kind of browser.
#pragma once

#include <windows.h>

#include "BrowserBridge.h"
#include "SendKeys.h"

// Presses and releases single keys for the key combinations.
class CKtPressKey {
 public:
  CKtPressKey() = default;
  ~CKtPressKey() = default;
  CKtPressKey(const CKtPressKey&) = delete;
  CKtPressKey& operator=(const CKtPressKey&) = delete;

  void PressKey(WORD virtualKey, DWORD flags) { m_keys.SendKey(virtualKey, flags); }
  // Modifier down, key down, key up, modifier up.
  void Chord(WORD modifier, WORD key);

 private:
  PressKeyHelper m_keys;
};

class cGenericWebBrowser {
 public:
  explicit cGenericWebBrowser(HWND window, const wchar_t* ddeService = L"IEXPLORE")
      : m_window(window), m_ddeService(ddeService) {}
  virtual ~cGenericWebBrowser() = default;

  virtual bool GetLocation(CStdStr<wchar_t>& title, CStdStr<wchar_t>& address);
  virtual bool RequestWindowInfo(CStdStr<wchar_t>& text);
  virtual void GoToWebAddress(const CStdStr<wchar_t>& address);
  virtual void Execute(const CStdStr<wchar_t>& address);
  virtual void Back(bool useAppCommand);
  virtual void Forward(bool useAppCommand);
  virtual void Home();
  virtual void Search();
  virtual void Refresh();
  virtual void Stop();
  virtual void ShowFavorites();
  virtual void GetLocationInfo(BrowserUrlData& data);

  // The target window; the foreground window when none was given.
  HWND GetTargetWindow();
  void SendAppCommand(UINT command);

  // Lower-cased executable name of the window's process at the latest
  // factory call or browser test.
  static CStdStr<wchar_t> s_processName;

 protected:
  HWND m_window;
  CStdStr<wchar_t> m_ddeService;

 private:
  // X button 1 or 2, or the Left or Right key in the document readers.
  void Navigate(bool back);
};

class cFirefoxWebBrowser : public cGenericWebBrowser {
 public:
  explicit cFirefoxWebBrowser(HWND window) : cGenericWebBrowser(window, L"Firefox") {}
  void Home() override;
  void Refresh() override;
  void ShowFavorites() override;
};

class cChromeWebBrowser : public cGenericWebBrowser {
 public:
  explicit cChromeWebBrowser(HWND window) : cGenericWebBrowser(window, L"chrome") {}
  bool GetLocation(CStdStr<wchar_t>& title, CStdStr<wchar_t>& address) override;
  bool RequestWindowInfo(CStdStr<wchar_t>& text) override;
  void Home() override;
  void Refresh() override;
  void ShowFavorites() override;
};

// The command object for the window's program (null: the foreground window).
cGenericWebBrowser* CreateWebBrowser(HWND window);
// Whether the foreground window's program is one of the three browsers.
bool IsWebBrowserInFront();
