// A registration whose hidden window never comes up (another window class
// of its name in the host refuses to make windows): GuiRegister answers 0
// after its wait, and the commands that would open the wizard answer at
// once, posting nothing into the host's own queue.
#include <gtest/gtest.h>
#include <windows.h>

#include "BtServHost.h"
#include "TestSupport.h"

using namespace zephtest;

namespace {

constexpr wchar_t kHiddenClass[] = L"BtPairWizGiHiddenWnd";

TEST(RegisterTimeout, CommandsAfterARegistrationThatTimedOutAnswerAtOnceAndPostNothing) {
  // The library takes a class of its name that the host has: this one makes
  // no window.
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    return message == WM_NCCREATE ? FALSE : DefWindowProcW(window, message, wParam, lParam);
  };
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kHiddenClass;
  ASSERT_NE(RegisterClassW(&wc), 0);
  BtServHost host;
  ASSERT_TRUE(host.Load());
  ASSERT_EQ(host.Register(), 0);
  EXPECT_EQ(FindWindowW(kHiddenClass, nullptr), nullptr);

  struct Case {
    const char* what;
    int command;
  } cases[] = {{"show page", 2}, {"update page", 3}, {"pop-up", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.Block().page = 1;
    const double started = PreciseMs();
    EXPECT_EQ(host.Command(c.command), 1);
    // The 60-second wait for a window that cannot come is not taken.
    EXPECT_LT(PreciseMs() - started, 30000.0);
    MSG stray;
    EXPECT_FALSE(PeekMessageW(&stray, nullptr, WM_USER, WM_USER, PM_REMOVE)) << "WM_USER posted to the host's thread";
  }
  EXPECT_EQ(host.WizardWindow(), nullptr);
  EXPECT_EQ(host.Command(4), 1);
}

}  // namespace
