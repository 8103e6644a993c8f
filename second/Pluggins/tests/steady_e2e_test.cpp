// Cruise and zoom the whole way: a ZEPHSIM mouse's buttons, ZEPHHID and the
// driver, the real VelmarisII.exe loading SteadyScrollAction.dll and
// MagnifyAction.dll from its "Pluggins\" folder. The cruise's picture
// window is the program's own, over a guiapp window that gets the notches;
// the zoom repeats its generic step while its button is held.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "DataLibTestUtil.h"
#include "GuiApp.h"
#include "KeyHook.h"
#include "LensaWorld.h"
#include "PluginStage.h"
#include "VelmarisRun.h"

namespace vmtest {
namespace {

constexpr int kCruiseButton = 17;
constexpr int kZoomButton = 18;
const wchar_t* const kName = L"QvBrantorCruiseWindow";

class World : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(vm.Start(
        [](LensaProgram& vm) {
          AssignButtons17And18(vm,
                               "<Handler Name=\"Steady\" Class=\"Cruise\"><Param ElapsedTime=\"10\" Up=\"0\"/>"
                               "</Handler><Handler Name=\"Magnify\" Class=\"zoom\"><Param mode=\"2\"/></Handler>",
                               "Steady", "Magnify");
        },
        [](Stage& stage) { PutPlugins(stage, {L"SteadyScrollAction.dll", L"MagnifyAction.dll"}); }));
  }
  void TearDown() override { vm.Stop(); }

  LensaProgram vm;
};
World* const g_world = static_cast<World*>(::testing::AddGlobalTestEnvironment(new World));

HWND ProgramsPicture(DWORD pid) {
  for (HWND w = nullptr; (w = FindWindowExW(nullptr, w, kName, kName)) != nullptr;) {
    DWORD process = 0;
    GetWindowThreadProcessId(w, &process);
    if (process == pid) return w;
  }
  return nullptr;
}

TEST(SteadyEndToEnd, AButtonCruisesTheWindowUnderThePointer) {
  VelmarisRun& run = *g_world->vm.run;
  ASSERT_TRUE(WaitFor([&] { return g_world->vm.lensa.Watched(kCruiseButton); })) << run.Log();
  zephtest::GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe", {L"--window", L"CruiseE2E", L"--rect", L"100,100,400,400"}));
  ASSERT_TRUE(app.Activate());
  SetCursorPos(300, 300);
  ASSERT_TRUE(g_world->vm.lensa.AtTheMouse(kCruiseButton, 1));
  ASSERT_TRUE(WaitFor([&] {
    HWND picture = ProgramsPicture(run.Pid());
    return picture && IsWindowVisible(picture);
  })) << run.Log();
  ASSERT_TRUE(WaitFor([&] { return app.Messages(WM_MOUSEWHEEL).size() >= 3; })) << run.Log();
  const auto notches = app.Messages(WM_MOUSEWHEEL);
  EXPECT_EQ(static_cast<short>(HIWORD(notches[0].wParam)), -120);
  EXPECT_EQ(static_cast<short>(LOWORD(notches[0].lParam)), 300);
  EXPECT_EQ(static_cast<short>(HIWORD(notches[0].lParam)), 300);
  ASSERT_TRUE(g_world->vm.lensa.AtTheMouse(kCruiseButton, 0));
  ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(ProgramsPicture(run.Pid())); })) << run.Log();
  POINT back{};
  ASSERT_TRUE(WaitFor([&] {
    GetCursorPos(&back);
    return back.x == 300 && back.y == 300;
  })) << back.x << "," << back.y;
  EXPECT_TRUE(run.Running());
}

TEST(SteadyEndToEnd, AHeldButtonZoomsUntilItsRelease) {
  VelmarisRun& run = *g_world->vm.run;
  ASSERT_TRUE(WaitFor([&] { return g_world->vm.lensa.Watched(kZoomButton); })) << run.Log();
  zephtest::KeyHook hook(true);
  ASSERT_TRUE(hook.Installed());
  ASSERT_TRUE(g_world->vm.lensa.AtTheMouse(kZoomButton, 1));
  std::vector<zephtest::KeyRecord> seen;
  ASSERT_TRUE(WaitFor([&] {
    const auto more = hook.Drain();
    seen.insert(seen.end(), more.begin(), more.end());
    size_t turns = 0;
    for (const auto& k : seen) turns += k.mouse == WM_MOUSEWHEEL;
    return turns >= 2;
  })) << zephtest::Describe(seen) << run.Log();
  ASSERT_TRUE(g_world->vm.lensa.AtTheMouse(kZoomButton, 0));
  const std::vector<zephtest::KeyRecord> step = {zephtest::Down(VK_CONTROL), zephtest::WheelTurn(120),
                                                 zephtest::Up(VK_CONTROL)};
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(std::vector<zephtest::KeyRecord>(seen.begin(), seen.begin() + 3), step) << zephtest::Describe(seen);
  // The steps stop: a span in which the repeat would have stepped twice
  // passes without an event (a step under way, or one the program made
  // before it saw the release, may still come).
  ASSERT_TRUE(WaitFor([&] {
    hook.Drain();
    Sleep(400);
    return hook.Drain().empty();
  }));
  zephtest::ExpectNoModifierDown();
  EXPECT_TRUE(run.Running());
}

}  // namespace
}  // namespace vmtest
