/*
 * Scrolls the window under the pointer sideways for as long as a button is held. Execute picks a
 * method from the program and window class, stores it in g_state, starts a thread timer and takes
 * the first step at once; the timer repeats Step until Stop ends it. Because the timer callback
 * carries no handler, Step works from g_state and g_current, which the library's handlers share.
 * Press, timer and release belong on one thread, and that thread must dispatch messages for the
 * timer to fire.
 */
#include "HorizontalScrollHandler.h"

#include <cwchar>
#include <new>

#include "ProcessFinder.h"
#include "ProfileXml.h"
#include "ScrollHelper.h"

namespace pluggins {

namespace {

using Method = CHorizontalScrollHandler::Method;

CHorizontalScrollHandler::LibraryState g_state;
// The handler whose document the timer scrolls; never cleared while a
// handler lives.
CHorizontalScrollHandler* g_current = nullptr;

bool Same(const std::wstring& a, const wchar_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

std::wstring ClassOf(HWND window) {
  wchar_t name[261] = {};
  if (window) GetClassNameW(window, name, 261);
  return name;
}

std::wstring ApplicationOf(HWND window) {
  if (!window) return {};
  return CProcessFinder::Instance(false)->GetForegroundProcessName(reinterpret_cast<ULONG_PTR>(window)).c_str();
}

}  // namespace

// The newest handler becomes current at once; a press later moves the role to the handler that
// received it.
CHorizontalScrollHandler::CHorizontalScrollHandler() { g_current = this; }

IMacro* CHorizontalScrollHandler::Create() {
  auto* handler = new (std::nothrow) CHorizontalScrollHandler;
  return handler ? static_cast<IMacro*>(static_cast<velmarisii::IHandler*>(handler)) : nullptr;
}

CHorizontalScrollHandler::~CHorizontalScrollHandler() {
  // A made-up release lets Stop run its normal ending, so the timer is killed before the handler
  // goes.
  ActionContext release;
  release.pressState = 2;
  Stop(&release);
  if (g_current == this) g_current = nullptr;
}

const CHorizontalScrollHandler::LibraryState& CHorizontalScrollHandler::State() { return g_state; }

int CHorizontalScrollHandler::PeriodOf(int speed) {
  // A missing setting arrives as 0 and so becomes 5. Speed 1 gives 177 ms, 5 gives 109 and 10
  // gives 24.
  if (speed < 1 || speed > 10) speed = 5;
  return 194 - 17 * speed;
}

// The program is tested before the class, so a browser control hosted by another program gets
// arrow keys, while the same class inside iexplore.exe is scrolled through its document.
Method CHorizontalScrollHandler::ChooseMethod(const std::wstring& application, const wchar_t* className,
                                             POINT pointer) {
  if (Same(application, L"iexplore.exe")) return Method::Html;
  if (Same(application, L"illustrator.exe")) {
    g_state.pressPoint = pointer;
    return Method::ScrollBar;
  }
  if (Same(application, L"Corel Paint Shop Pro Photo.exe") || Same(application, L"chrome.exe"))
    return Method::ArrowKeys;
  static const wchar_t* const kBrowsers[] = {L"MozillaWindowClass", L"NS_AE_WindowClass", L"Internet Explorer_Server",
                                             L"WebViewWindowClass", L"Frames2",           L"OperaWindowClass"};
  for (const wchar_t* name : kBrowsers)
    if (_wcsicmp(className, name) == 0) return Method::ArrowKeys;
  // Matches a part of the class name and, unlike the comparisons around it, is case-sensitive.
  if (std::wcsstr(className, L"QPChildWnd")) return Method::ArrowKeys;
  static const wchar_t* const kLists[] = {L"EXCELB", L"SysListView32", L"Vosk", L"Medivane Vosk GDI Class"};
  for (const wchar_t* name : kLists)
    if (_wcsicmp(className, name) == 0) return Method::ArrowKeys;
  return Method::ScrollBar;
}

int CHorizontalScrollHandler::Execute(ActionContext* context) {
  if (!context || context->pressState != 1) return 0;
  int speed = 0;
  if (context->profile) context->profile->GetIntParam(L"HorzScrollSpeed", speed);
  g_state.period = PeriodOf(speed);
  std::wstring direction;
  velmarisii::GetParamString(context->parameters, L"Direction", direction);

  POINT pointer{};
  GetCursorPos(&pointer);
  const HWND under = WindowFromPoint(pointer);
  // Cleared before ChooseMethod, which may set the press point again. A point of (0, 0) stands for
  // "none saved" in Stop, FindTarget and Step.
  g_state.pressPoint = {};
  g_state.barCentre = {};
  g_state.application = ApplicationOf(under);
  g_state.method = ChooseMethod(g_state.application, ClassOf(under).c_str(), pointer);
  g_state.right = Same(direction, L"RIGHT");
  // While the timer runs, a further press changes the shared direction but starts no second timer;
  // the running one keeps its interval.
  if (m_timer) return 1;

  // With no window the system chooses the timer's id, and that returned id is what KillTimer
  // needs.
  m_timer = SetTimer(nullptr, 0, static_cast<UINT>(g_state.period), &OnTimer);
  if (g_state.method == Method::ScrollBar)
    FindTarget(under);
  else if (g_state.method == Method::Html)
    CScrollSupport::Attach(under);
  // Must come before Step, which reaches the HTML document through g_current.
  g_current = this;
  Step();
  return 1;
}

int CHorizontalScrollHandler::Stop(ActionContext* context) {
  if (!context || context->pressState != 2) return 0;
  if (g_state.method == Method::ScrollBar) {
    POINT at = g_state.pressPoint;
    // A saved press point means Step has been moving the pointer to the bar, so it is put back
    // first. Otherwise the scroll end goes to the window under the pointer as it is now.
    if (at.x != 0 || at.y != 0)
      SetCursorPos(at.x, at.y);
    else
      GetCursorPos(&at);
    if (const HWND window = WindowFromPoint(at)) PostMessageW(window, WM_HSCROLL, SB_ENDSCROLL, 0);
  } else if (g_state.method == Method::Html) {
    CScrollSupport::Detach();
  }
  if (m_timer) KillTimer(nullptr, m_timer);
  m_timer = 0;
  return 1;
}

void CHorizontalScrollHandler::FindTarget(HWND under) {
  g_state.target = nullptr;
  g_state.scrollBar = under;
  CScrollHelper helper(false);
  // Without a horizontal bar the target stays null and Step posts nothing.
  if (helper.Attach(under) && helper.Bars().horizontal.window) {
    g_state.target = helper.Bars().horizontalTarget ? helper.Bars().horizontalTarget : under;
    g_state.scrollBar = helper.Bars().horizontal.window;
    const POINT press = g_state.pressPoint;
    RECT r{};
    // The centre is needed only when a press point was saved. A bar from (100, 700) to (500, 716)
    // gives (300, 708).
    if ((press.x != 0 || press.y != 0) && GetWindowRect(g_state.scrollBar, &r))
      g_state.barCentre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // A class atom's name ("#32770"): the messages carry no bar.
  wchar_t name[261] = {};
  if (g_state.scrollBar && GetClassNameW(g_state.scrollBar, name, 261) && name[0] == L'#') g_state.scrollBar = nullptr;
}

void CALLBACK CHorizontalScrollHandler::OnTimer(HWND, UINT, UINT_PTR, DWORD) { Step(); }

void CHorizontalScrollHandler::Step() {
  switch (g_state.method) {
    case Method::ScrollBar: {
      // Excel moves by lines, other programs by pages.
      const bool lines = Same(g_state.application, L"excel.exe");
      const WPARAM code = g_state.right ? (lines ? SB_LINERIGHT : SB_PAGERIGHT) : (lines ? SB_LINELEFT : SB_PAGELEFT);
      const POINT centre = g_state.barCentre;
      // The pointer is set on the bar and nudged two units away and back, so real mouse movement
      // over the bar comes before the scroll message.
      if (centre.x != 0 || centre.y != 0) {
        SetCursorPos(centre.x, centre.y);
        Sleep(1);
        mouse_event(MOUSEEVENTF_MOVE, 2, 2, 0, 0);
        Sleep(1);
        mouse_event(MOUSEEVENTF_MOVE, static_cast<DWORD>(-2), static_cast<DWORD>(-2), 0, 0);
      }
      // Without a target the message would land in this thread's own queue.
      if (g_state.target)
        PostMessageW(g_state.target, WM_HSCROLL, code, reinterpret_cast<LPARAM>(g_state.scrollBar));
      break;
    }
    case Method::ArrowKeys: {
      const BYTE key = g_state.right ? VK_RIGHT : VK_LEFT;
      // Injected keys go to the window with the keyboard focus, which need not be the one under
      // the pointer.
      keybd_event(key, 0, 0, 0);
      Sleep(10);
      keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
      break;
    }
    case Method::Html: {
      // A shorter period also makes a longer step: speed 1 gives 323 * 15 / 200 = 24, speed 5
      // gives 29 and speed 10 gives 35, all rounded down.
      const long amount = (500 - g_state.period) * 15 / 200;
      if (g_current) g_current->ScrollBy(g_state.right ? amount : -amount, 0);
      break;
    }
  }
}

}  // namespace pluggins
