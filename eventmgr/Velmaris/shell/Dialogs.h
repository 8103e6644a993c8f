// The event manager's own message dialogs, each one object per process
// reached through its accessor: the device-initialising dialog that a
// settings request shows while the driver still scans for devices, the
// warning about a keyboard switched to its game-console mode, and the
// once-per-installation recommendations of a telephony or messenger
// program that the communication-manager client shows.
#pragma once

#include <memory>

#include "OrnXML.h"
#include "Picture.h"

namespace velmaris {

inline constexpr UINT kDeviceInitializingDialog = 6244;
inline constexpr UINT kDeviceInitializingText = 2021;

// White, its texts from the main window's customisation document; ended by
// OK, Cancel or WM_CLOSE (the refresh-complete callback posts it).
class CDeviceInitializingMsgDlg : public ornxml::CXMLDialog {
 public:
  CDeviceInitializingMsgDlg(ornxml::CXMLParser* customization, CWnd* parent);
  BOOL OnInitDialog() override;
};

// The single dialog, made on first use over the parent.
CDeviceInitializingMsgDlg* GetDeviceInitializingDlg(CWnd* parent);
// The single dialog's window when it has one (any thread may ask).
HWND DeviceInitializingWindow();
// Deleted at once, or, while it runs, ended and deleted when its run ends.
void DeleteDeviceInitializingDlg();
// Runs the dialog modally (the only way it is run).
INT_PTR RunDeviceInitializingDlg(CDeviceInitializingMsgDlg* dialog);

inline constexpr UINT kPcPS3SwitchDialog = 211, kRecommendSkypeDialog = 6242, kRecommendYAHAIMDialog = 6243;
inline constexpr int kConsoleIcon = 2016, kConsoleCheck = 2017;
inline constexpr int kGoToSiteButton = 100, kHelpButton = 6176, kSkypeCancelButton = 2015;

// The console-switch warning, run modally by the console-switch worker;
// not shown at all once its check box ("ShowPcPS3Message") was ticked.
class CPcPS3SwitchMsgDlg : public ornxml::CXMLDialog {
 public:
  CPcPS3SwitchMsgDlg(ornxml::CXMLParser* customization, CWnd* parent);
  INT_PTR DoModal() override;
  BOOL OnInitDialog() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
CPcPS3SwitchMsgDlg* GetPcPS3SwitchDlg(CWnd* parent);
// The console-switch worker's run: the dialog over the main window.
INT_PTR RunPcPS3SwitchDlg();
// The dialog's window while it runs (any thread may ask).
HWND PcPS3SwitchWindow();

// A recommendation: modeless, destroyed on OK and Cancel, the object
// deleting itself after its window's last message.
class CRecommendDlg : public ornxml::CXMLDialog {
 public:
  CRecommendDlg(UINT templateId, CWnd* parent);
  ~CRecommendDlg() override;
  BOOL OnInitDialog() override;
  void OnOK() override { DestroyWindow(); }
  void OnCancel() override { DestroyWindow(); }
  void PostNcDestroy() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  // The logo file of the image folder as a picture (empty when unreadable).
  static std::unique_ptr<cPicture> LoadLogo(const wchar_t* file);
  virtual void LoadLogos() = 0;
  virtual void DrawLogos(HDC dc) = 0;
  virtual void ReleaseLogos() = 0;
  bool m_pictures = false;
};

class CRecommendSkypeDlg : public CRecommendDlg {
 public:
  explicit CRecommendSkypeDlg(CWnd* parent);
  ~CRecommendSkypeDlg() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void LoadLogos() override { m_logo = LoadLogo(L"SkypeBig.png"); }
  void DrawLogos(HDC dc) override;
  void ReleaseLogos() override { m_logo.reset(); }
  std::unique_ptr<cPicture> m_logo;
};

class CRecommendYAHAIMDlg : public CRecommendDlg {
 public:
  explicit CRecommendYAHAIMDlg(CWnd* parent);
  ~CRecommendYAHAIMDlg() override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  const RECT& AimRect() const { return m_aimRect; }
  const RECT& YahooRect() const { return m_yahooRect; }

 private:
  void LoadLogos() override;
  void DrawLogos(HDC dc) override;
  void ReleaseLogos() override;
  std::unique_ptr<cPicture> m_aim, m_yahoo;
  RECT m_aimRect = {}, m_yahooRect = {};
  HCURSOR m_oldCursor = nullptr;
  bool m_cursorKept = false;
  HCURSOR m_hand = nullptr;
};

CRecommendSkypeDlg* GetRecommendSkypeDlg(CWnd* parent);
CRecommendYAHAIMDlg* GetRecommendYAHAIMDlg(CWnd* parent);
// Shown (modeless, created first when it has no window) when the
// once-per-installation rule allows.
void ShowRecommendSkypeDlg(CRecommendSkypeDlg* dialog);
void ShowRecommendYAHAIMDlg(CRecommendYAHAIMDlg* dialog);
// The shown flag back to 0, when the user's key exists.
void ClearSkypeShown();
void ClearYIMAIMShown();

// The help topic of the telephony programs, through HTML Help.
void OpenVoipTroubleshootingHelp(HWND owner);
// The maker's web page at the path (HKLM "Software\Tarvello\Velmaris"
// "WebHost", then the path; no scheme), opened with the shell.
void OpenMakerPage(const wchar_t* path);
// Test seam: a call that takes HTML Help's place (null: HTML Help); the
// previous one.
using HtmlHelpHook = void (*)(HWND owner, const wchar_t* path);
HtmlHelpHook SetHtmlHelpHook(HtmlHelpHook hook);
// HTML Help's display of the path (file and topic), owned by the window.
void ShowHtmlHelp(HWND owner, const wchar_t* path);

}  // namespace velmaris
