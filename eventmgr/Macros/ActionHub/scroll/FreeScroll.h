// The free-scroll locator: whether the window under the cursor can be
// scrolled by driving its scroll bars, and which bars those are. Tool tips
// stand for the window beneath them; the event manager's own windows, drop
// lists, input-method windows, full-screen topmost windows and some browser
// windows are refused; the located program comes to the front.
#pragma once

#include <windows.h>

#include "ScrollInfo.h"

namespace orn {

// The two refusal tests of the scroll handlers.
bool IsFullScreenTopmostWindow(HWND window);
// The full-screen test's child callback: it counts the child's own
// "ScrollBar" children (up to three) and answers 4 for fewer than three,
// else 3; both go on, and neither changes the test's answer.
BOOL CALLBACK FullScreenChildProc(HWND child, LPARAM parameter);
bool IsMozillaWindow(HWND window);

class FreeScrollInfo;

// Where the lines' engines differ: the classifier of the window under the
// cursor (null: FreeScrollInfo::Classify; 0 refuses the window) and whether
// the windows of the calling thread (the event manager's own) are refused.
struct FreeScrollRules {
  int (*classify)(FreeScrollInfo& info, HWND window, const wchar_t* className) = nullptr;
  bool refuseOwnThread = true;
};

class FreeScrollInfo : public ScrollInfo {
 public:
  // A tool tip's window is replaced by the window under the point; then the
  // window context is built and the window classified. False refuses it.
  bool ResolveUnderPoint(HWND& window, POINT point, int mode);
  // 0 refuses the window.
  int Classify(HWND window, int mode, const wchar_t* className);

  DWORD classification = 0;  // ClassifyBrowserWindow's bits
  // What a line's own classifier notes beside its bits.
  bool noClick = false;
  bool handled = false;
  bool spreadsheet = false;
  int paging = 0;
  FreeScrollRules rules;
};

struct FreeScrollSettings {
  int mode;
  int unused1;
  int unused2;
};

class CFreeScrollMacro {
 public:
  CFreeScrollMacro() = default;
  virtual ~CFreeScrollMacro() = default;

  int Configure(const FreeScrollSettings& settings) {
    m_mode = m_modeOverride != -1 ? m_modeOverride : settings.mode;
    return 1;
  }
  int SetOption(int value) {
    m_option = value;
    return 1;
  }
  void SetRules(const FreeScrollRules& rules) { m_bars.rules = rules; }
  int SetOption2(int value) {
    m_option2 = value;
    return 1;
  }
  // 1 when a vertical or horizontal bar was found and read.
  int Locate(HWND window, POINT point);

  FreeScrollInfo& Bars() { return m_bars; }
  HWND TargetWindow() const { return m_target; }
  HWND ForegroundAtLocate() const { return m_foreground; }
  int Mode() const { return m_mode; }

 private:
  HWND m_target = nullptr;
  HWND m_foreground = nullptr;
  FreeScrollInfo m_bars;
  int m_mode = 0;
  int m_modeOverride = -1;
  int m_option = 0;
  int m_option2 = 0;
};

}  // namespace orn
