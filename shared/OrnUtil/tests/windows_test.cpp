// Desktop composition per pinned version and with the composition library
// missing, and the window look-ups.
#include <gtest/gtest.h>

#include <thread>

#include "OrnUtilProbe.h"
#include "TestSupport.h"
#include "WindowsHelper.h"

using namespace zephtest;

namespace {

TEST(VistaHelperTest, CompositionPerPinnedVersion) {
  const struct {
    const wchar_t* version;
    bool withoutLibrary;
    const char* vista;
    const char* composition;
  } cases[] = {
      {L"winxp", false, "1", "0"}, {L"vista", false, "1", "0"}, {L"win7", false, "1", "0"},
      {L"win10", false, "1", "1"}, {L"win10", true, "0", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.version) + (c.withoutLibrary ? " without the library" : ""));
    // The library switched off for the probe program alone.
    RegValueGuard off(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\ornutil_probe.exe\\DllOverrides",
                      L"dwmapi");
    if (c.withoutLibrary) {
      ASSERT_TRUE(off.SetString(L""));
    }
    ProbeResult r = RunProbe({L"composition"}, c.version);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.values["vista"], c.vista);
    EXPECT_EQ(r.values["composition"], c.composition);
  }
}

// The Home Basic edition is not to be had here: its branch is shown on the
// decision that the query's answer feeds.
class DecisionProbe : public cVistaHelper {
 public:
  using cVistaHelper::CompositionInEffect;
  bool HomeBasic() { return IsVistaHomeBasic(); }
};

TEST(VistaHelperTest, HomeBasicHasNoComposition) {
  EXPECT_FALSE(DecisionProbe::CompositionInEffect(S_OK, TRUE, true));
  EXPECT_TRUE(DecisionProbe::CompositionInEffect(S_OK, TRUE, false));
  EXPECT_FALSE(DecisionProbe::CompositionInEffect(S_OK, FALSE, false));
  EXPECT_FALSE(DecisionProbe::CompositionInEffect(E_FAIL, TRUE, false));
  DecisionProbe probe;
  EXPECT_TRUE(probe.IsVista());
  EXPECT_FALSE(probe.HomeBasic());
}

LRESULT CALLBACK Plain(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, m, wp, lp); }

HWND MakeWindow(const wchar_t* cls, HWND parent, DWORD style = 0) {
  return CreateWindowExW(0, cls, L"", style | (parent ? WS_CHILD : WS_OVERLAPPEDWINDOW) | WS_VISIBLE, 0, 0, 50, 20,
                         parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

TEST(WindowsHelperTest, ChildWindowByClassIsTheLastEnumerated) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = Plain;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"ZephTestPanel";
  RegisterClassW(&wc);
  HWND top = MakeWindow(L"ZephTestPanel", nullptr);
  HWND panel = MakeWindow(L"ZephTestPanel", top);
  HWND first = MakeWindow(L"Button", top);
  MakeWindow(L"Edit", panel);
  HWND nested = MakeWindow(L"Button", panel);
  ASSERT_TRUE(top && panel && first && nested);

  std::vector<HWND> order;
  EnumChildWindows(top, [](HWND w, LPARAM p) -> BOOL {
    wchar_t cls[32];
    GetClassNameW(w, cls, 32);
    if (_wcsicmp(cls, L"Button") == 0) reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
    return TRUE;
  }, reinterpret_cast<LPARAM>(&order));
  ASSERT_EQ(order.size(), 2u);

  cWindowsHelper helper;
  EXPECT_EQ(helper.GetChildWindow(top, L"BUTTON"), order.back());
  EXPECT_EQ(helper.GetChildWindow(panel, L"button"), nested);
  EXPECT_EQ(helper.GetChildWindow(top, L"ListBox"), nullptr);
  cWindowsHelper copy;
  copy = helper;
  EXPECT_EQ(copy.GetChildWindow(top, L"edit"), FindWindowExW(panel, nullptr, L"Edit", nullptr));
  DestroyWindow(top);
}

TEST(WindowsHelperTest, HandleText) {
  EXPECT_EQ(cWindowsHelper::HandleToString(reinterpret_cast<HWND>(0x1234)), L"4660");
  EXPECT_EQ(cWindowsHelper::HandleToString(reinterpret_cast<HWND>(-1)), L"-1");
  EXPECT_EQ(cWindowsHelper::HandleToString(nullptr), L"0");
}

TEST(WindowsHelperTest, FocusWindowOfAnotherThread) {
  HWND top = nullptr, edit = nullptr;
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr), done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread other([&] {
    top = MakeWindow(L"Static", nullptr);
    edit = MakeWindow(L"Edit", top);
    SetFocus(edit);
    SetEvent(ready);
    while (MsgWaitForMultipleObjects(1, &done, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    DestroyWindow(top);
  });
  ASSERT_EQ(WaitForSingleObject(ready, kLongWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(cWindowsHelper::GetFocusWindow(top), edit);
  SetEvent(done);
  other.join();
  // The thread has ended: its window is gone and nothing can be joined.
  EXPECT_EQ(cWindowsHelper::GetFocusWindow(top), nullptr);
  CloseHandle(ready);
  CloseHandle(done);
}

}  // namespace
