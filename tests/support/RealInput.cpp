#include "RealInput.h"

#include <cstdlib>
#include <mutex>
#include <sstream>

#include "DesktopKit.h"

namespace zephtest {

namespace {

void SendAll(std::vector<INPUT>& inputs) {
  if (!inputs.empty()) SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void SendOne(INPUT input) { SendInput(1, &input, sizeof(input)); }

bool Extended(WORD vk) {
  switch (vk) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_HOME: case VK_END: case VK_PRIOR:
    case VK_NEXT: case VK_INSERT: case VK_DELETE: case VK_RCONTROL: case VK_RMENU: case VK_DIVIDE:
    case VK_NUMLOCK: case VK_SNAPSHOT: case VK_LWIN: case VK_RWIN: case VK_APPS:
      return true;
    default:
      return false;
  }
}

INPUT KeyInput(WORD vk, DWORD flags) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = flags;
  return input;
}

INPUT ChordKey(WORD vk, bool up) {
  return KeyInput(vk, (up ? KEYEVENTF_KEYUP : 0) | (Extended(vk) ? KEYEVENTF_EXTENDEDKEY : 0));
}

// A character as Unicode input (VK_PACKET), pressed and released.
void AddCharacter(std::vector<INPUT>& inputs, wchar_t ch) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wScan = ch;
  input.ki.dwFlags = KEYEVENTF_UNICODE;
  inputs.push_back(input);
  input.ki.dwFlags |= KEYEVENTF_KEYUP;
  inputs.push_back(input);
}

// Absolute coordinates that land on the pixel: the system maps them back as
// dx * width / 65536, rounding down.
LONG Normalised(LONG pixel, int extent) {
  return extent > 0 ? static_cast<LONG>((static_cast<LONGLONG>(pixel) * 65536 + extent - 1) / extent) : 0;
}

INPUT MouseAt(POINT at, DWORD flags) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dx = Normalised(at.x, GetSystemMetrics(SM_CXSCREEN));
  input.mi.dy = Normalised(at.y, GetSystemMetrics(SM_CYSCREEN));
  input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  return input;
}

bool CursorAt(POINT at) {
  POINT now{};
  return GetCursorPos(&now) && now.x == at.x && now.y == at.y;
}

std::string Describe(HWND window) {
  if (!window) return "nothing";
  wchar_t cls[128] = {};
  GetClassNameW(window, cls, 128);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  std::ostringstream out;
  out << "window " << window << " of class \"" << Narrow(cls) << "\" id " << GetDlgCtrlID(window) << " text \""
      << Narrow(WindowText(window)) << "\" of process " << pid;
  return out.str();
}

POINT PlaceOf(HWND control, const ClickHow& how) {
  if (!how.at) return ScreenCentre(control);
  POINT p = *how.at;
  ClientToScreen(control, &p);
  return p;
}

// A static control without SS_NOTIFY and a group box answer the hit test
// with HTTRANSPARENT: the pointer's messages go on to what lies below them.
// WindowFromPoint asks only windows of the calling thread so.
bool PassesPointerOn(HWND window) {
  wchar_t cls[32] = {};
  GetClassNameW(window, cls, 32);
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  if (_wcsicmp(cls, L"Static") == 0) return (style & SS_NOTIFY) == 0;
  if (_wcsicmp(cls, L"Button") == 0) return (style & BS_TYPEMASK) == BS_GROUPBOX;
  return false;
}

bool Contains(HWND window, POINT p) {
  RECT r = WindowRect(window);
  return IsWindowVisible(window) && PtInRect(&r, p);
}

// The deepest visible child of the window at the screen point.
HWND DeepestAt(HWND window, POINT p) {
  for (;;) {
    POINT at = p;
    ScreenToClient(window, &at);
    HWND child = ChildWindowFromPointEx(window, at, CWP_SKIPINVISIBLE);
    if (!child || child == window) return window;
    window = child;
  }
}

// The window that a button press at the screen point reaches.
HWND PressedAt(POINT p) {
  HWND hit = WindowFromPoint(p);
  for (int depth = 0; hit && PassesPointerOn(hit) && depth < 64; ++depth) {
    HWND below = nullptr;
    for (HWND w = GetWindow(hit, GW_HWNDNEXT); w && !below; w = GetWindow(w, GW_HWNDNEXT))
      if (Contains(w, p)) below = DeepestAt(w, p);
    if (!below && (GetWindowLongPtrW(hit, GWL_STYLE) & WS_CHILD)) below = GetParent(hit);
    hit = below;
  }
  return hit;
}

bool Hits(HWND control, POINT p) {
  HWND hit = PressedAt(p);
  return hit && (hit == control || IsChild(control, hit));
}

// The last single click: a click soon after it at nearly the same place
// would be taken as the second of a double click.
POINT g_lastClick{-100, -100};
DWORD g_lastClickTick = 0;

bool NearLastClick(POINT p) {
  return GetTickCount() - g_lastClickTick <= GetDoubleClickTime() &&
         std::abs(p.x - g_lastClick.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
         std::abs(p.y - g_lastClick.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
}

// A question that the X server answers only once it has taken in what
// other programs had sent it before (the map of a window just shown, the
// warp of the pointer): it serves the requests waiting on its connections
// in turns. A pixel of the screen is one; GetCursorPos is none within a
// moment of a move, when Wine answers it from its own record.
void AskTheDisplay() {
  HDC screen = GetDC(nullptr);
  GetPixel(screen, 0, 0);
  ReleaseDC(nullptr, screen);
}

// Wine takes the modifier keys' state again from the X server whenever a
// window's thread handles a crossing or focus event, and the X server knows
// nothing of keys given by SendInput: a Ctrl held for a click is released
// under it when the pointer's arrival at the window, or the window's own
// late map and first focus, is handled only after the Ctrl press. A thread
// handles its pending X events each time it goes to wait for messages, so
// two messages sent to it in a row return only after it has handled what
// the X server had told it before the first. Two rounds, the X server asked
// before each, so that the events that the first round has the window ask
// for (the focus its map brings) are handled too.
void SettleWindowThread(HWND window) {
  HWND root = GetAncestor(window, GA_ROOT);
  if (!root) root = window;
  const bool own = GetWindowThreadProcessId(root, nullptr) == GetCurrentThreadId();
  DWORD_PTR result = 0;
  for (int round = 0; round < 2; ++round) {
    AskTheDisplay();
    if (own) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
      PumpMessages();
      continue;
    }
    for (int i = 0; i < 2; ++i)
      if (!SendMessageTimeoutW(root, WM_NULL, 0, 0, SMTO_NORMAL, kLongWaitMs, &result)) return;
  }
}

}  // namespace

void SettleInput(HWND window) { SettleWindowThread(window); }

POINT ScreenCentre(HWND window) {
  RECT r = WindowRect(window);
  RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  RECT shown{};
  if (!IntersectRect(&shown, &r, &screen)) shown = r;
  return {(shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2};
}

namespace {

// The place of a press on the control, waited for: the control is what the
// pointer finds there and the pointer is there; its thread has handled
// what came before.
::testing::AssertionResult ReachPlace(HWND control, const ClickHow& how, POINT& p) {
  if (!IsWindow(control)) return ::testing::AssertionFailure() << "no control to click (" << control << ")";
  const bool there = PumpUntil(
      [&] {
        if (!IsWindow(control) || !IsWindowVisible(control)) return false;
        p = PlaceOf(control, how);
        return Hits(control, p);
      },
      how.waitMs);
  if (!there) {
    p = PlaceOf(control, how);
    return ::testing::AssertionFailure() << "the click meant for " << Describe(control) << " at (" << p.x << ","
                                         << p.y << ") would reach " << Describe(PressedAt(p))
                                         << (IsWindowVisible(control) ? "" : " (the control is hidden)");
  }
  // A single click beside the last one rather than a double click with it.
  if (!how.twice && NearLastClick(p)) {
    const int step = GetSystemMetrics(SM_CXDOUBLECLK) / 2 + 1;
    for (int dx : {step, -step})
      if (Hits(control, POINT{p.x + dx, p.y})) {
        p.x += dx;
        break;
      }
  }
  // The pointer first, so that the window under it sees it arrive as a
  // user's would; then the presses with the place repeated, which holds even
  // if a late pointer event of another process moved it meanwhile.
  MoveCursor(p);
  const bool placed = PumpUntil(
      [&] {
        if (CursorAt(p)) return true;
        PlaceCursor(p);
        return false;
      },
      how.waitMs);
  if (!placed)
    return ::testing::AssertionFailure() << "the pointer does not reach (" << p.x << "," << p.y << ")";
  SettleWindowThread(control);
  return ::testing::AssertionSuccess();
}

// Keys held through a click reach the control with its button only if no
// thread takes in the X server's keymap between their presses: Wine then
// sets the modifiers to the X server's state, which knows nothing of keys
// given by SendInput, and SendInput hands its events over one by one. The
// control's thread still has such events to take when its window came up a
// moment ago (its map, first crossing and focus are handled only as it runs
// on), and on two busy cores it runs just there often enough: the Ctrl was
// released under the button, a plain click. Another process's thread is
// held still while the events are given (its queue takes them as they come,
// each with the keys held then); our own threads are not, as one held in a
// lock this thread then needs would never let it go.
class ThreadHeldStill {
 public:
  explicit ThreadHeldStill(HWND window) {
    DWORD pid = 0;
    const DWORD id = GetWindowThreadProcessId(window, &pid);
    if (!id || pid == GetCurrentProcessId()) return;
    thread_ = OpenThread(THREAD_SUSPEND_RESUME, FALSE, id);
    if (thread_ && SuspendThread(thread_) == static_cast<DWORD>(-1)) {
      CloseHandle(thread_);
      thread_ = nullptr;
    }
  }
  ~ThreadHeldStill() {
    if (!thread_) return;
    ResumeThread(thread_);
    CloseHandle(thread_);
  }
  ThreadHeldStill(const ThreadHeldStill&) = delete;
  ThreadHeldStill& operator=(const ThreadHeldStill&) = delete;

 private:
  HANDLE thread_ = nullptr;
};

}  // namespace

::testing::AssertionResult ClickControl(HWND control, const ClickHow& how) {
  POINT p{};
  if (auto reached = ReachPlace(control, how, p); !reached) return reached;
  const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
  const bool secondary = how.right != swapped;
  const DWORD down = secondary ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
  const DWORD up = secondary ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
  std::vector<INPUT> inputs;
  for (WORD vk : how.held) inputs.push_back(ChordKey(vk, false));
  for (int i = 0; i < (how.twice ? 2 : 1); ++i) {
    inputs.push_back(MouseAt(p, down));
    inputs.push_back(MouseAt(p, up));
  }
  for (auto it = how.held.rbegin(); it != how.held.rend(); ++it) inputs.push_back(ChordKey(*it, true));
  {
    std::optional<ThreadHeldStill> still;
    if (!how.held.empty()) still.emplace(control);
    SendAll(inputs);
  }
  g_lastClick = how.twice ? POINT{-100, -100} : p;
  g_lastClickTick = GetTickCount();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ClickDlgItem(HWND dialog, int id, const ClickHow& how) {
  HWND control = WaitForDlgItem(dialog, id, how.waitMs);
  if (!control) return ::testing::AssertionFailure() << "no visible control " << id << " in " << Describe(dialog);
  return ClickControl(control, how);
}

namespace {
// The command ClickAndHandle waits for; one at a time per thread.
struct AwaitedCommand {
  HWND dialog = nullptr;
  int id = 0;
  bool handled = false;
};
thread_local AwaitedCommand* t_awaited = nullptr;

LRESULT CALLBACK CommandReturned(int code, WPARAM wParam, LPARAM lParam) {
  const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  if (code == HC_ACTION && t_awaited && call->hwnd == t_awaited->dialog && call->message == WM_COMMAND &&
      LOWORD(call->wParam) == t_awaited->id && HIWORD(call->wParam) == BN_CLICKED)
    t_awaited->handled = true;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
}  // namespace

::testing::AssertionResult ClickAndHandle(HWND dialog, int id, const ClickHow& how) {
  // A button tells its parent by a sent WM_COMMAND: its return is the end
  // of the handler, modal loops included.
  AwaitedCommand awaited{dialog, id, false};
  AwaitedCommand* const outer = t_awaited;
  t_awaited = &awaited;
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROCRET, CommandReturned, nullptr, GetCurrentThreadId());
  ::testing::AssertionResult clicked = ClickDlgItem(dialog, id, how);
  const bool handled = clicked && PumpUntil([&] { return awaited.handled; }, how.waitMs);
  if (hook) UnhookWindowsHookEx(hook);
  t_awaited = outer;
  if (!clicked) return clicked;
  if (!handled)
    return ::testing::AssertionFailure() << "the click on control " << id << " of " << Describe(dialog)
                                         << " was not handled";
  return ::testing::AssertionSuccess();
}

namespace {

// Where a file dialog stands, for a failure's message: what its file-name
// box holds, where the keys go, and the windows it owns (a box it shows,
// with its message).
std::string DialogState(HWND dialog, HWND box) {
  std::ostringstream out;
  GUITHREADINFO thread = {sizeof(thread)};
  GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &thread);
  out << "; its file-name box holds \"" << Narrow(WindowText(box)) << "\"; the keys go to "
      << Describe(thread.hwndFocus) << " in " << Describe(GetForegroundWindow());
  const std::vector<HWND> owned = OwnedWindows(dialog);
  out << (owned.empty() ? "; it owns no window" : "; it owns");
  for (HWND w : owned) {
    out << " " << Describe(w);
    if (const std::wstring says = WindowText(GetDlgItem(w, 0xFFFF)); !says.empty())
      out << " saying \"" << Narrow(says) << "\"";
  }
  return out.str();
}

}  // namespace

::testing::AssertionResult GiveFileName(HWND dialog, const std::wstring& path, bool yesToQuestion) {
  const HWND box = FileNameBox(dialog);
  if (!box) return ::testing::AssertionFailure() << "no file-name box in " << Describe(dialog);
  if (auto clicked = ClickControl(box); !clicked) return clicked;
  if (!PumpUntil([&] { return GetForegroundWindow() == dialog; }))
    return ::testing::AssertionFailure() << Describe(dialog) << " is not in front";
  if (!path.empty()) {
    // No modifier key is pressed: Wine takes their state again from the
    // keymap that the X server sends after each focus or pointer-crossing
    // event, and a dialog just shown and clicked gets those late, at a time
    // no window message tells; handled between a Shift and its letter, the
    // keymap releases the Shift ("C:\" came as "c:\", "_" as "-"). What
    // the box holds is erased from its end, the path typed as characters.
    std::vector<INPUT> erase{ChordKey(VK_END, false), ChordKey(VK_END, true)};
    for (size_t i = WindowText(box).size(); i > 0; --i) {
      erase.push_back(ChordKey(VK_BACK, false));
      erase.push_back(ChordKey(VK_BACK, true));
    }
    SendAll(erase);
    TypeCharacters(path);
    // Enter once the box holds the path: the dialog's thread has then taken
    // every key typed, and the name Enter gives is the one meant.
    if (!PumpUntil([&] { return WindowText(box) == path; }))
      return ::testing::AssertionFailure() << "\"" << Narrow(path) << "\" typed into " << Describe(dialog)
                                           << DialogState(dialog, box);
  }
  PressKey(VK_RETURN);
  const auto gone = [&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); };
  // A box the dialog shows is its answer: a question (to replace a file
  // that exists) or why it takes no file of that name.
  HWND shown = nullptr;
  const auto showsBox = [&] {
    const std::vector<HWND> boxes = OwnedDialogs(dialog);
    shown = boxes.empty() ? nullptr : boxes.back();
    return shown != nullptr;
  };
  while (PumpUntil([&] { return gone() || showsBox(); }) && !gone()) {
    if (!yesToQuestion || !GetDlgItem(shown, IDYES))
      return ::testing::AssertionFailure() << Describe(dialog) << " answers Enter with a box"
                                           << DialogState(dialog, box);
    if (auto clicked = ClickDlgItem(shown, IDYES); !clicked) return clicked;
    if (!PumpUntil([&] { return !IsWindow(shown) || !IsWindowVisible(shown); }))
      return ::testing::AssertionFailure() << Describe(shown) << " stays after Yes";
  }
  if (!gone())
    return ::testing::AssertionFailure() << Describe(dialog) << " stays after Enter" << DialogState(dialog, box);
  return ::testing::AssertionSuccess();
}

// Keys go to the foreground window's thread: its pending crossing and focus
// events are handled first, so that none of them releases a held Shift or
// Ctrl in the middle.
static void SettleForeground() {
  if (HWND front = GetForegroundWindow()) SettleWindowThread(front);
}

// Keys given with a modifier held (a capital's Shift, a chord's Ctrl): the
// thread that takes them, another process's, is held still meanwhile, as
// for a click with keys held, so that its taking the X server's keymap
// cannot release the modifier between its press and the key's (a capital
// typed in lower case). Our own threads are not held: the calling one takes
// no X event while SendInput runs, and once it has returned the modifiers
// are released and the keymap changes nothing.
static void SendModified(std::vector<INPUT>& inputs) {
  ThreadHeldStill still(GetForegroundWindow());
  SendAll(inputs);
}

void TypeText(const std::wstring& text) {
  SettleForeground();
  std::vector<INPUT> plain;
  for (wchar_t ch : text) {
    SHORT key = ch == L'\n' ? VK_RETURN : VkKeyScanW(ch);
    if (key == -1) {
      AddCharacter(plain, ch);
      continue;
    }
    const WORD vk = LOBYTE(key);
    const BYTE shifts = HIBYTE(key);
    std::vector<WORD> mods;
    if (shifts & 1) mods.push_back(VK_SHIFT);
    if (shifts & 2) mods.push_back(VK_CONTROL);
    if (shifts & 4) mods.push_back(VK_MENU);
    if (mods.empty()) {
      plain.push_back(ChordKey(vk, false));
      plain.push_back(ChordKey(vk, true));
      continue;
    }
    // What came before first, in its order.
    SendAll(plain);
    plain.clear();
    std::vector<INPUT> group;
    for (WORD m : mods) group.push_back(ChordKey(m, false));
    group.push_back(ChordKey(vk, false));
    group.push_back(ChordKey(vk, true));
    for (auto it = mods.rbegin(); it != mods.rend(); ++it) group.push_back(ChordKey(*it, true));
    SendModified(group);
  }
  SendAll(plain);
}

void TypeCharacters(const std::wstring& text) {
  std::vector<INPUT> inputs;
  for (wchar_t ch : text) AddCharacter(inputs, ch);
  SendAll(inputs);
}

void PressChord(std::initializer_list<WORD> keys) {
  SettleForeground();
  std::vector<INPUT> inputs;
  for (WORD vk : keys) inputs.push_back(ChordKey(vk, false));
  for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) inputs.push_back(ChordKey(*it, true));
  SendModified(inputs);
}

namespace {

struct TitleQuery {
  DWORD pid;
  const std::wstring* title;
  const wchar_t* className;
  HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM lp) {
  auto* query = reinterpret_cast<TitleQuery*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if ((query->pid && pid != query->pid) || !IsWindowVisible(window)) return TRUE;
  wchar_t cls[256] = {};
  GetClassNameW(window, cls, 256);
  if (query->className && wcscmp(cls, query->className) != 0) return TRUE;
  if (WindowText(window) != *query->title) return TRUE;
  query->found = window;
  return FALSE;
}

}  // namespace

HWND WaitForWindow(DWORD pid, const std::wstring& title, const wchar_t* className, DWORD timeoutMs) {
  TitleQuery query{pid, &title, className, nullptr};
  PumpUntil(
      [&] {
        EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&query));
        return query.found != nullptr;
      },
      timeoutMs);
  return query.found;
}

HWND WaitForDlgItem(HWND dialog, int id, DWORD timeoutMs) {
  HWND control = nullptr;
  PumpUntil(
      [&] {
        control = GetDlgItem(dialog, id);
        return control && IsWindowVisible(control);
      },
      timeoutMs);
  return control && IsWindowVisible(control) ? control : nullptr;
}

void KeyDown(WORD vk) { SendOne(KeyInput(vk, 0)); }
void KeyUp(WORD vk) { SendOne(KeyInput(vk, KEYEVENTF_KEYUP)); }

void PressKey(WORD vk) {
  KeyDown(vk);
  KeyUp(vk);
}

void MoveCursor(POINT at) {
  // On the pixel itself: a move a pixel short would reach the windows (and
  // a move loop's first step) before the placing below corrects it.
  SendOne(MouseAt(at, 0));
  SetCursorPos(at.x, at.y);
}

void PlaceCursor(POINT at) {
  SetCursorPos(at.x + 1, at.y);
  SetCursorPos(at.x, at.y);
}

void MouseButtons(DWORD flags) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendOne(input);
}

void Click(POINT at, bool right) {
  MoveCursor(at);
  MouseButtons(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
  MouseButtons(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
}

namespace {

// The mouse input the system takes while it lives, in the order it queues
// it, seen by a low-level hook on a thread of its own: SendInput's and the
// moves that a window's thread makes of the X server's pointer events. With
// such a hook in place, Wine no longer warps the X pointer after an
// injected move (it would do so only once the hook has let the move pass).
class PointerEvents {
 public:
  struct Event {
    POINT at;
    bool injected;
  };
  PointerEvents() {
    thread_ = CreateThread(nullptr, 0, Loop, this, 0, &threadId_);
    if (thread_) WaitForSingleObject(ready_, INFINITE);
  }
  ~PointerEvents() {
    if (thread_) {
      PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
      WaitForSingleObject(thread_, INFINITE);
      CloseHandle(thread_);
    }
    CloseHandle(ready_);
  }
  bool Watching() const { return hooked_; }
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock_);
    return events_.size();
  }
  // Whether the system has taken, after the first `since` events, a move
  // that no SendInput gave to `beside` and then one to `at`.
  bool TakenFromTheXServer(size_t since, POINT beside, POINT at) {
    std::lock_guard<std::mutex> hold(lock_);
    bool besideSeen = false;
    for (size_t i = since; i < events_.size(); ++i) {
      if (events_[i].injected) continue;
      const POINT p = events_[i].at;
      if (p.x == beside.x && p.y == beside.y) besideSeen = true;
      if (besideSeen && p.x == at.x && p.y == at.y) return true;
    }
    return false;
  }

  // The places of the moves that no SendInput gave, after the first `since`.
  std::string FromTheXServer(size_t since) {
    std::lock_guard<std::mutex> hold(lock_);
    std::ostringstream out;
    for (size_t i = since; i < events_.size(); ++i)
      if (!events_[i].injected) out << " (" << events_[i].at.x << "," << events_[i].at.y << ")";
    return out.str();
  }

 private:
  static DWORD WINAPI Loop(void* self) {
    auto* me = static_cast<PointerEvents*>(self);
    t_events = me;
    HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, Hook, GetModuleHandleW(nullptr), 0);
    me->hooked_ = hook != nullptr;
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue, for WM_QUIT
    // Wine passes input by a hook's thread only while the thread has asked
    // for a message within the last 5 s or waits for one; woken after a
    // longer quiet spell, it would miss what comes before it asks again.
    // A timer keeps it asking.
    SetTimer(nullptr, 0, 1000, nullptr);
    SetEvent(me->ready_);
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    if (hook) UnhookWindowsHookEx(hook);
    return 0;
  }
  static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && t_events) {
      const auto* in = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
      std::lock_guard<std::mutex> hold(t_events->lock_);
      t_events->events_.push_back({in->pt, (in->flags & LLMHF_INJECTED) != 0});
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  static thread_local PointerEvents* t_events;

  std::mutex lock_;
  std::vector<Event> events_;
  bool hooked_ = false;
  HANDLE ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
};
thread_local PointerEvents* PointerEvents::t_events = nullptr;

// Puts the X pointer at `at` (from `beside`, so that Wine, whose record may
// be at `at` already, warps both times) and waits until the thread of the
// window under it has turned the crossing of the last warp into a move of
// its own. A thread reads its X events in order: every crossing it had
// before (an earlier warp's, its window's arrival under an earlier place)
// has then become a move too, and none comes after this one.
// A warp whose crossing the hook has not seen within a while is made again:
// more crossings to the same two places change nothing.
::testing::AssertionResult TakeThePointerTo(PointerEvents& events, POINT at, POINT beside) {
  const size_t since = events.Count();
  DWORD warped = 0;
  const auto warp = [&] {
    SetCursorPos(beside.x, beside.y);
    SetCursorPos(at.x, at.y);
    warped = GetTickCount();
  };
  warp();
  const bool taken = PumpUntil([&] {
    if (events.TakenFromTheXServer(since, beside, at)) return true;
    if (GetTickCount() - warped >= 3000) warp();
    return false;
  });
  if (!taken)
    return ::testing::AssertionFailure() << "no window's thread took the pointer's arrival at (" << at.x << ","
                                         << at.y << "); it took moves to" << events.FromTheXServer(since);
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult DragControl(HWND control, POINT from, POINT to) {
  ClickHow how;
  how.at = from;
  POINT p{};
  if (auto reached = ReachPlace(control, how, p); !reached) return reached;
  ClientToScreen(control, &to);
  // Each warp of the X pointer brings the window under it a crossing, which
  // its thread turns into a move to the warp's place only when it next reads
  // its X events: a busy thread (one painting a window just shown) answers
  // sent messages meanwhile, so no settle tells that it has. A crossing taken
  // while the button is held moves the drag back to an earlier place, and
  // one taken between the last step and the release ends it there. So the
  // pointer's arrival at the start is taken before the press, and each step
  // is the move and the X pointer brought to its place, taken before the
  // next; the pointer is never where the thread has not seen it.
  PointerEvents events;
  if (!events.Watching()) return ::testing::AssertionFailure() << "no low-level mouse hook for the drag";
  // The X pointer's steps beside the path go across it, where a slider's
  // value does not change.
  const bool across = std::abs(to.x - p.x) >= std::abs(to.y - p.y);
  const auto beside = [&](POINT at) { return across ? POINT{at.x, at.y + 1} : POINT{at.x + 1, at.y}; };
  if (auto taken = TakeThePointerTo(events, p, beside(p)); !taken) return taken;
  SendOne(MouseAt(p, MOUSEEVENTF_LEFTDOWN));
  constexpr int kSteps = 8;
  for (int i = 1; i <= kSteps; ++i) {
    const POINT step{p.x + (to.x - p.x) * i / kSteps, p.y + (to.y - p.y) * i / kSteps};
    SendOne(MouseAt(step, MOUSEEVENTF_MOVE));
    if (auto taken = TakeThePointerTo(events, step, beside(step)); !taken) {
      SendOne(MouseAt(step, MOUSEEVENTF_LEFTUP));
      return taken;
    }
  }
  SendOne(MouseAt(to, MOUSEEVENTF_LEFTUP));
  g_lastClick = POINT{-100, -100};
  return ::testing::AssertionSuccess();
}

void Wheel(int delta) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = MOUSEEVENTF_WHEEL;
  input.mi.mouseData = static_cast<DWORD>(delta);
  SendOne(input);
}

}  // namespace zephtest
