// Hooks on a plain window of the test: the order of the chain, results
// passed back, detaching in any order and on the window's end.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "SubclassWnd.h"

namespace {

std::vector<std::string> g_seen;
constexpr UINT kProbe = WM_APP + 5;

LRESULT CALLBACK OwnProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kProbe) {
    g_seen.push_back("window");
    return 100;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class Probe : public CSubclassWnd {
 public:
  explicit Probe(const char* name) : name_(name) {}
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != kProbe) return Default();
    g_seen.push_back(name_);
    return Default() + 1;
  }

 private:
  const char* name_;
};

HWND MakeWindow() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = OwnProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"SubclassProbe";
  RegisterClassW(&wc);
  return CreateWindowW(L"SubclassProbe", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
}

TEST(SubclassWndTest, HooksRunLastAttachedFirstAndPassTheResultBack) {
  HWND window = MakeWindow();
  ASSERT_NE(window, nullptr);
  Probe a("a"), b("b");
  ASSERT_TRUE(a.HookWindow(window));
  ASSERT_TRUE(b.HookWindow(window));
  g_seen.clear();
  EXPECT_EQ(SendMessageW(window, kProbe, 0, 0), 102);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"b", "a", "window"}));

  a.Unhook();
  g_seen.clear();
  EXPECT_EQ(SendMessageW(window, kProbe, 0, 0), 101);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"b", "window"}));
  b.Unhook();
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)), &OwnProc);
  EXPECT_EQ(SendMessageW(window, kProbe, 0, 0), 100);
  DestroyWindow(window);
}

TEST(SubclassWndTest, TheWindowsEndDetachesEveryHook) {
  HWND window = MakeWindow();
  Probe a("a"), b("b");
  ASSERT_TRUE(a.HookWindow(window));
  ASSERT_TRUE(b.HookWindow(window));
  DestroyWindow(window);
  EXPECT_FALSE(a.IsHooked());
  EXPECT_FALSE(b.IsHooked());
  EXPECT_FALSE(a.HookWindow(window)) << "a window that has gone";
  // A new window may take the same handle: the old chain is not on it.
  HWND again = MakeWindow();
  g_seen.clear();
  EXPECT_EQ(SendMessageW(again, kProbe, 0, 0), 100);
  EXPECT_EQ(g_seen, std::vector<std::string>{"window"});
  DestroyWindow(again);
}

}  // namespace
