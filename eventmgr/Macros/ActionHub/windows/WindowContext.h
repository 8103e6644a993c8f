// The application window, framed window and menu state of a window (the one
// under the cursor, as a rule), the guarded foreground switch, and the
// window utilities that go with them: messages that give up on a hung
// program, a window search by class, title, style and callback, and the
// classification of browser and shell windows.
#pragma once

#include <windows.h>

namespace orn {

// Something a user polls until the conditions it waits for are met.
class ContextWaitHelper {
 public:
  virtual ~ContextWaitHelper() = default;
  virtual bool Refresh() = 0;
  virtual void SetWanted(DWORD bits) = 0;
};

class CurWindowContext : public ContextWaitHelper {
 public:
  // Flag bits.
  enum : DWORD {
    kInitialised = 0x1,
    kMainValid = 0x2,
    kMainMenuRead = 0xC,
    kFrameValid = 0x10,
    kFrameMenuRead = 0x20,
    kForeground = 0x40,
    kMenuBar = 0x80,
    kMenuShowing = 0x100,
    kPopupIsInitial = 0x200,
    kAppletPassed = 0x400,
    kDropDownPassed = 0x800,
    kMenuQueriesOff = 0x1000,
    kWordProcessorPassed = 0x2000,
    kApp16 = 0x4000,
    kApp32 = 0x8000,
    kPending = 0x100000,
    kWatchMenus = 0x200000,
    kNeverReady = 0x400000,  // a wanted bit that Refresh never clears
  };
  // Class marks.
  enum : DWORD { kMarkApplet = 1, kMarkWordProcessor = 2 };
  // Search flags of InitFromWindow.
  enum : DWORD {
    kMainTopLevel = 0x1,
    kFrameSysMenu = 0x2,
    kMainForeground = 0x4,
    kFrameMinimisable = 0x20,
    kCheckMenus = 0x40,
  };

  CurWindowContext() = default;
  ~CurWindowContext() override = default;

  bool Refresh() override;
  void SetWanted(DWORD bits) override { m_wanted = bits; }
  virtual bool Reinit(bool checkMenus, bool activate);
  virtual bool Init(HWND main, DWORD mainQuery, HWND frame, DWORD frameQuery, bool checkMenus, bool activate);
  virtual bool Activate(HWND window, bool keepValidity);

  // Rebuilds the context from the window; false for a null window and for
  // search flags with bit 3 or 4.
  bool InitFromWindow(HWND window, DWORD menuQuery, DWORD searchFlags, bool activate);
  // Bit 1 plus each queried system-menu command that is present and
  // enabled: 2 restore, 4 move, 8 size, 0x10 minimise, 0x20 maximise, 0x40
  // close, 0x80 next window, 0x100 previous window. 0x200 switches the
  // context's queries off and answers 0.
  DWORD SystemMenuState(HWND window, DWORD query);
  void CheckMenuMode();

  DWORD Flags() const { return m_flags; }
  DWORD Wanted() const { return m_wanted; }
  HWND InitialWindow() const { return m_initial; }
  HWND MainWindow() const { return m_main; }
  DWORD MainStyle() const { return m_mainStyle; }
  DWORD MainMenuState() const { return m_mainMenuState; }
  HWND FrameWindow() const { return m_frame; }
  DWORD FrameMenuState() const { return m_frameMenuState; }
  HWND PendingWindow() const { return m_pending; }
  DWORD ClassMarks() const { return m_marks; }

 protected:
  DWORD m_flags = 0;
  DWORD m_wanted = 0;
  DWORD m_savedFlags = 0;
  HWND m_initial = nullptr;
  HWND m_main = nullptr;
  DWORD m_mainStyle = 0;
  DWORD m_mainMenuState = 0;
  DWORD m_mainQuery = 0;
  HWND m_frame = nullptr;
  DWORD m_frameMenuState = 0;
  DWORD m_frameQuery = 0;
  HWND m_pending = nullptr;
  DWORD m_marks = 0;
};

// The switch of an activation: unless the window is, or is related to, the
// foreground window, the guarded switch, where a third retry for the same
// window within 1000 ms of the one before fails without trying; with check,
// then whether the window answers its hit test and is, or is related to,
// the foreground window.
bool SwitchForegroundChecked(HWND window, bool check);

// SendMessageTimeoutW with SMTO_ABORTIFHUNG and 3000 ms; the message's
// result in *result when given.
bool SendMessageAbortIfHung(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// The record of FindWindowBySpec.
struct WindowSearchSpec;
using WindowSearchCallback = DWORD (*)(HWND window, WindowSearchSpec* spec);
struct WindowSearchSpec {
  enum : DWORD {
    kClass = 0x1,
    kTitle = 0x2,
    kClassOrTitle = 0x4,
    kNonEmptyRect = 0x8,
    kStyles = 0x10,
    kCallback = 0x20,
    kAnyDescendant = 0x40,
    kThreadWindows = 0x80,
  };
  // Callback answer bits.
  enum : DWORD { kAccept = 1, kStop = 2, kPastMaximum = 4 };

  HWND parent = nullptr;
  DWORD options = 0;
  const wchar_t* className = nullptr;
  const wchar_t* title = nullptr;
  int maximum = -1;  // negative: no limit
  DWORD styleSet = 0;
  DWORD styleClear = 0;
  // Asked for every window that passed the other tests; without option
  // 0x20 its accept bit is implied.
  WindowSearchCallback callback = nullptr;
  DWORD threadId = 0;
  // Filled by the search.
  int count = 0;
  HWND first = nullptr;
  HWND last = nullptr;
  int classLength = 0;
  int titleLength = 0;
};
void FindWindowBySpec(WindowSearchSpec& spec);

// Bits: 0x100 a browser control's window ("Internet Explorer_Server",
// "HTML_Internet Explorer"), 0x200 below a rebar, 0x400 below an "AOL"
// class; plus what the main window's class and menu tell.
DWORD ClassifyBrowserWindow(HWND window, const wchar_t* className, HWND main, const wchar_t* mainClassName);

// The visible popup-menu window ("#32768"), else null.
HWND FindVisibleMenuWindow();
// A popup menu shows, or the non-child window's menu bar (bar, or its own
// when null) has a highlighted item. *popup: the visible popup-menu window.
bool IsMenuShowing(HWND window, HMENU bar, HWND* popup);
// The window's system menu after the messages that bring its states up to
// date; null when it has none.
HMENU PrepareSystemMenu(HWND window, DWORD classMarks);
// False when a switch is already under way or the window is null or gone;
// else SetForegroundWindow's answer, or true with force.
bool SetForegroundGuarded(HWND window, bool force);
// Kinds: 1 the top-level (or dialog, or owned top-level) ancestor, 2 the
// nearest ancestor with a system menu, 32 the nearest minimisable or
// closable one, 4 the foreground window. Class marks are added to marks;
// a passed drop-down list adds kDropDownMark.
constexpr DWORD kDropDownMark = 0x100;
HWND FindFrameWindow(HWND window, int kind, DWORD& marks);

}  // namespace orn
