// The display's fade on a clock that the test moves: nothing happens before
// the display time, then 38 lowered opacities and the close on the 39th
// tick of the fade timer, as the thread's message loop delivers them.
#include <gtest/gtest.h>

#include <vector>

#include "OsdTestKit.h"
#include "OsdWindow.h"
#include "TestSupport.h"

using namespace tarvosd;

namespace {

DWORD g_now = 0;
DWORD WINAPI FakeClock() { return g_now; }

using osdtest::Opacity;
HWND OsdWindowHandle() { return osdtest::FindOsd(); }

// Dispatches messages until one fade tick of the window has been handled;
// false when none came in time.
bool OneFadeTick(HWND window) {
  const ULONGLONG end = GetTickCount64() + zephtest::kLongWaitMs;
  while (GetTickCount64() < end) {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
      continue;
    }
    const bool tick = msg.hwnd == window && msg.message == WM_TIMER && msg.wParam == kFadeTimer;
    DispatchMessageW(&msg);
    if (tick) return true;
  }
  return false;
}

class FadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000000;
    SetTickSourceForTesting(FakeClock);
  }
  void TearDown() override {
    if (HWND window = OsdWindowHandle()) SendMessageW(window, 0, 0, 0);
    SetTickSourceForTesting(nullptr);
  }
  static MessageText Text(const wchar_t* text) {
    MessageText m;
    m.text = text;
    return m;
  }
};

TEST_F(FadeTest, FadesAfterTheDisplayTimeAndCloses) {
  GetDisplay()->ShowText(Text(L"fading"));
  const HWND window = OsdWindowHandle();
  ASSERT_NE(window, nullptr);
  const DWORD shown = g_now;
  for (DWORD elapsed : {0u, 1500u, 2999u}) {
    g_now = shown + elapsed;
    ASSERT_TRUE(OneFadeTick(window));
    EXPECT_EQ(Opacity(window), 125) << elapsed;
  }
  g_now = shown + 3000;
  std::vector<int> opacities;
  int ticks = 0;
  while (IsWindow(window) && ticks < 100) {
    ASSERT_TRUE(OneFadeTick(window));
    ++ticks;
    if (IsWindow(window)) opacities.push_back(Opacity(window));
  }
  EXPECT_EQ(ticks, 39);
  ASSERT_EQ(opacities.size(), 38u);
  for (size_t i = 0; i < opacities.size(); ++i) EXPECT_EQ(opacities[i], 122 - 3 * static_cast<int>(i)) << i;
  EXPECT_EQ(OsdWindowHandle(), nullptr);
  WNDCLASSEXW wc{sizeof wc};
  EXPECT_FALSE(GetClassInfoExW(GetModuleHandleW(nullptr), kOsdClass, &wc));
}

TEST_F(FadeTest, ANewMessageRestartsTheDisplayTime) {
  GetDisplay()->ShowText(Text(L"first"));
  const HWND window = OsdWindowHandle();
  g_now += 3000;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(OneFadeTick(window));
  EXPECT_EQ(Opacity(window), 125 - 15);

  // While fading: the same window, back at 125 for another display time.
  GetDisplay()->ShowText(Text(L"second"));
  EXPECT_EQ(OsdWindowHandle(), window);
  EXPECT_EQ(Opacity(window), 125);
  const DWORD shown = g_now;
  g_now = shown + 2999;
  ASSERT_TRUE(OneFadeTick(window));
  EXPECT_EQ(Opacity(window), 125);
  g_now = shown + 3000;
  ASSERT_TRUE(OneFadeTick(window));
  EXPECT_EQ(Opacity(window), 122);
}

}  // namespace
