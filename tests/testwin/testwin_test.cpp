// The windows test program as another program in the background: a click on
// its window brings it to the front, also after Wine handed its thread an
// activation that a later foreground change had already overtaken.
#include <gtest/gtest.h>
#include <windows.h>

#include <sstream>
#include <vector>

#include "DesktopKit.h"
#include "RealInput.h"
#include "TestSupport.h"
#include "WindowPixels.h"
#include "WindowThread.h"

namespace {

using namespace zephtest;

bool InFrontWithFocus(HWND window) { return GetForegroundWindow() == window && ForegroundHasFocus(); }

HWND ActiveOfThread(DWORD thread) {
  GUITHREADINFO info = {sizeof(info)};
  return GetGUIThreadInfo(thread, &info) ? info.hwndActive : nullptr;
}

TEST(TestWindowsTest, AClickBringsTheWindowToTheFrontAfterALateActivation) {
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, TestDir() + L"zephtestwin.exe", {L"n:Other program@600,400,300,200"}));
  HWND other = FindProcessWindow(windows.Pid(), L"Other program");
  ASSERT_NE(other, nullptr);
  const DWORD otherThread = GetWindowThreadProcessId(other, nullptr);
  ASSERT_TRUE(WaitFor([&] { return InFrontWithFocus(other); }));

  // A window of the test in front, as a program that shows, hides and shows
  // its window again at its start.
  HWND front = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"front", WS_POPUP | WS_BORDER, 100, 100, 200, 100,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(front, nullptr);
  ShowWindow(front, SW_SHOW);
  // The other program's thread has taken its window's activation back.
  ASSERT_TRUE(PumpUntil([&] { return ActiveOfThread(otherThread) == nullptr; }));

  // Hiding the window in front activates the other program through a message
  // to its thread; held still, that thread handles it only after this window
  // is in front again.
  HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, otherThread);
  ASSERT_NE(thread, nullptr);
  ASSERT_NE(SuspendThread(thread), static_cast<DWORD>(-1));
  ShowWindow(front, SW_HIDE);
  ShowWindow(front, SW_SHOW);
  const bool frontAgain = InFrontWithFocus(front);
  ResumeThread(thread);
  CloseHandle(thread);
  ASSERT_TRUE(frontAgain);

  // The late activation leaves the front where it is; a click moves it.
  DWORD_PTR result = 0;
  ASSERT_TRUE(SendMessageTimeoutW(other, WM_NULL, 0, 0, SMTO_BLOCK, kLongWaitMs, &result));
  EXPECT_EQ(GetForegroundWindow(), front);
  Click({750, 500}, true);
  EXPECT_TRUE(PumpUntil([&] { return InFrontWithFocus(other); }));
  DestroyWindow(front);
}

// A drag whose window's thread takes a crossing of the X pointer while the
// button is still held, just before the release (a window of the program
// comes and goes over it then, and its thread reads its X events): the
// crossing becomes a move to the X pointer's place, so the drag ends at its
// end only if the X pointer has followed its moves and every crossing they
// brought has been taken before the next. The pointer starts elsewhere on
// the window. Every move the window sees lies on the path (a pixel across
// it at most), the last at the end.
TEST(TestWindowsTest, ADragEndsAtItsEndWhenItsWindowsThreadTakesACrossingBeforeTheRelease) {
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, TestDir() + L"zephtestwin.exe", {L"d:Drag pad@250,150,400,260"}));
  HWND pad = FindProcessWindow(windows.Pid(), L"Drag pad");
  ASSERT_NE(pad, nullptr);
  HWND record = GetDlgItem(pad, 1);
  ASSERT_NE(record, nullptr);
  POINT elsewhere{200, 180};
  ClientToScreen(pad, &elsewhere);
  PlaceCursor(elsewhere);
  const POINT from{40, 60}, to{300, 60};
  ASSERT_TRUE(DragControl(pad, from, to));
  std::wstring seen;
  ASSERT_TRUE(PumpUntil([&] { return !(seen = WindowText(record)).empty(); }));
  std::vector<POINT> moves;
  std::wistringstream text(seen);
  for (std::wstring move; text >> move;) {
    POINT p{};
    if (swscanf(move.c_str(), L"%ld,%ld", &p.x, &p.y) == 2) moves.push_back(p);
  }
  ASSERT_FALSE(moves.empty()) << Narrow(seen);
  for (const POINT& p : moves)
    EXPECT_TRUE(p.x >= from.x && p.x <= to.x && std::abs(p.y - from.y) <= 1) << p.x << "," << p.y << " in "
                                                                               << Narrow(seen);
  EXPECT_EQ(moves.back().x, to.x) << Narrow(seen);
  EXPECT_EQ(moves.back().y, to.y) << Narrow(seen);
}

// A minimised window that another program restores and minimises again (as
// the switcher's capture pictures it) tells so by its event; its first
// minimising does not.
TEST(TestWindowsTest, AMinimisedWindowTellsWhenItIsMinimisedAgainAfterARestore) {
  HANDLE again = CreateEventW(nullptr, TRUE, FALSE, L"ZephTestWinReminimised:mini");
  ASSERT_NE(again, nullptr);
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, TestDir() + L"zephtestwin.exe", {L"m:mini@300,300,300,200"}));
  HWND mini = FindProcessWindow(windows.Pid(), L"mini");
  ASSERT_NE(mini, nullptr);
  ASSERT_TRUE(WaitFor([&] { return IsIconic(mini) != FALSE; }));
  ShowWindow(mini, SW_RESTORE);
  EXPECT_EQ(WaitForSingleObject(again, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  ShowWindow(mini, SW_MINIMIZE);
  EXPECT_EQ(WaitForSingleObject(again, kLongWaitMs), WAIT_OBJECT_0);
  CloseHandle(again);
}

// A shot of a window that has gone holds no pixels: a read there gives no
// colour (and reads nothing past the shot).
TEST(TestWindowsTest, AShotOfAWindowThatHasGoneReadsNoColour) {
  HWND gone = CreateWindowExW(0, L"STATIC", L"gone", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(gone, nullptr);
  DestroyWindow(gone);
  for (const WindowPixels& shot : {WindowPixels(gone), WindowPixels(gone, WindowPixels::FromScreen{}),
                                   WindowPixels(gone, WindowPixels::Copied{})}) {
    EXPECT_EQ(shot.Width(), 0);
    EXPECT_EQ(shot.At(10, 10), CLR_INVALID);
  }
}

// A window whose thread has taken no message for a while, which the system
// then counts as hung, still answers its text once the thread gets to the
// message: a program that makes a window on a loaded machine is busy, not
// gone, and its window's text is no empty one meanwhile.
TEST(DesktopKitTest, ABusyWindowsTextIsWaitedFor) {
  WindowThread thread;
  HWND window = thread.Make(L"STATIC", L"busy for a while", WS_POPUP, 0, nullptr);
  ASSERT_TRUE(window);
  HANDLE hung = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The window's thread takes no message until one is sent to it.
  thread.Post([window, hung] {
    WaitFor([&] { return IsHungAppWindow(window) != FALSE; });
    SetEvent(hung);
    WaitFor([] { return (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0; });
  });
  ASSERT_EQ(WaitForSingleObject(hung, kLongWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(WindowText(window), L"busy for a while");
  // However the read went, a sent message lets the thread go on.
  SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kLongWaitMs, nullptr);
  CloseHandle(hung);
}

// The liveness check: a window whose thread takes its messages answers; one
// of a program whose thread has stopped taking them is found not answering
// once the bound is over, not after the minute that waits for work allow.
TEST(DesktopKitTest, AWindowThatStopsAnsweringIsFoundWithinTheBound) {
  WindowThread thread;
  HWND live = thread.Make(L"STATIC", L"live", WS_POPUP, 0, nullptr);
  ASSERT_TRUE(live);
  EXPECT_TRUE(Responds(live).has_value());
  ChildProcess windows;
  ASSERT_TRUE(StartTestWindows(windows, TestDir() + L"zephtestwin.exe", {L"g:stuck@620,300,300,200#808080"}));
  // Found without a message to it (the first one sent stops its thread):
  // another program's title is read from the system.
  HWND stuck = nullptr;
  for (HWND w : TopLevelWindows(windows.Pid(), false)) {
    wchar_t title[16] = {};
    GetWindowTextW(w, title, 16);
    if (std::wstring(title) == L"stuck") stuck = w;
  }
  ASSERT_TRUE(stuck);
  const double start = PreciseMs();
  EXPECT_FALSE(Responds(stuck).has_value());
  const double took = PreciseMs() - start;
  EXPECT_GE(took, kNotRespondingMs - 50.0);
  EXPECT_LT(took, static_cast<double>(kLongWaitMs)) << "the bound is the long wait's";
  EXPECT_TRUE(Responds(live).has_value());
}

}  // namespace
