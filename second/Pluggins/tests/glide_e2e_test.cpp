// One auto-scroll run the whole way: a ZEPHSIM mouse's button, ZEPHHID and
// the driver, the real VelmarisII.exe loading GlideScrollAction.dll from its
// "Pluggins\" folder, the run scrolling a guiapp window by the cursor's
// place, and a key from the keyboard ending it through the program's
// raw-input listener, or a button of the mouse through the driver's own
// notification. The library makes the real cursor calls here. A second
// button opens a program through OpenFileAction.dll.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

#include "DataLibTestUtil.h"
#include "DesktopKit.h"
#include "GuiApp.h"
#include "LensaWorld.h"
#include "PluginStage.h"
#include "Marker.h"
#include "VelmarisRun.h"

namespace vmtest {
namespace {

constexpr int kButton = 17;
constexpr int kLaunchButton = 18;
constexpr int kEndButton = 3;

// The window the runs scroll: a pane with a vertical bar beside it.
bool OpenScrollWindow(zephtest::GuiApp& app) {
  return app.Start(L"zephguiapp.exe",
                   {L"--window", L"ScrE2E", L"--rect", L"100,100,320,600", L"--child", L"ScrPane", L"--rect",
                    L"0,0,300,600", L"--child", L"SCROLLBAR", L"--style", L"1", L"--rect", L"300,0,18,600", L"--in",
                    L"0", L"--range", L"0,99,10,50"}) &&
         app.Activate();
}

bool MarkShown() {
  HWND mark = FindWindowW(L"QvUniversalWindow", L"QvUniversalWindow");
  return mark && IsWindowVisible(mark);
}

class World : public ::testing::Environment {
 public:
  void SetUp() override {
    // The program and what it starts inherit the marker's record file.
    marker = std::make_unique<zephtest::MarkerRun>();
    ASSERT_TRUE(vm.Start(
        [](LensaProgram& vm) {
          AssignButtons17And18(vm,
                               "<Handler Name=\"Glide\" Class=\"AutoScroll\"/><Handler Name=\"Launch\" "
                               "Class=\"FileLauncher\"><Param FileName=\"" +
                                   zephtest::Narrow(zephtest::MarkerRun::Program()) + "\" Params=\"-e2e\"/></Handler>",
                               "Glide", "Launch");
        },
        [](Stage& stage) { PutPlugins(stage, {L"GlideScrollAction.dll", L"OpenFileAction.dll"}); }));
  }
  void TearDown() override {
    vm.Stop();
    marker.reset();
  }

  std::unique_ptr<zephtest::MarkerRun> marker;
  LensaProgram vm;
};
World* const g_world = static_cast<World*>(::testing::AddGlobalTestEnvironment(new World));

TEST(GlideEndToEnd, AButtonStartsTheRunAndAKeyEndsIt) {
  VelmarisRun& run = *g_world->vm.run;
  ASSERT_TRUE(WaitFor([&] { return g_world->vm.lensa.Watched(kButton); })) << run.Log();
  zephtest::GuiApp app;
  ASSERT_TRUE(OpenScrollWindow(app));
  zephtest::PlaceCursor({250, 300});
  ASSERT_TRUE(g_world->vm.lensa.AtTheMouse(kButton, 1));
  ASSERT_TRUE(g_world->vm.lensa.AtTheMouse(kButton, 0));
  ASSERT_TRUE(WaitFor(MarkShown)) << run.Log();
  // Below the anchor: lines down at the bar's parent, with the bar. The
  // pointer is held there: the run's own nudge of it, which Wine may apply
  // after this move on a loaded machine, would put it back on the anchor
  // (and a nudge's warp racing this move leaves the X pointer there while
  // Wine's record says 250,450, which a plain SetCursorPos never mends).
  POINT cursor{};
  ASSERT_TRUE(WaitFor([&] {
    GetCursorPos(&cursor);
    if (cursor.x != 250 || cursor.y != 450) zephtest::PlaceCursor({250, 450});
    return app.Messages(WM_VSCROLL).size() >= 4;
  })) << "the pointer at " << cursor.x << "," << cursor.y << "\n" << run.Log();
  const auto got = app.Messages(WM_VSCROLL);
  EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(SB_LINEDOWN));
  EXPECT_EQ(got[0].lParam, reinterpret_cast<LPARAM>(app.Window(2)));
  EXPECT_EQ(got[1].wParam, static_cast<WPARAM>(SB_ENDSCROLL));
  // A key ends it: the mark goes and the steps stop.
  keybd_event('Q', 0, 0, 0);
  keybd_event('Q', 0, KEYEVENTF_KEYUP, 0);
  ASSERT_TRUE(WaitFor([] { return !MarkShown(); })) << run.Log();
  ASSERT_TRUE(app.Settle());
  const size_t ended = app.Messages(WM_VSCROLL).size();
  Sleep(300);  // a span in which a run would have stepped twice
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(app.Messages(WM_VSCROLL).size(), ended);
  EXPECT_TRUE(run.Running());
}

// A mouse button ends the run through the driver's notification of it: the
// mark goes and the run's button registration is given back, nothing
// waiting on the driver's thread stalls, and the next run does the same.
TEST(GlideEndToEnd, AButtonOfTheMouseEndsTheRunAndGivesItsRegistrationBack) {
  VelmarisRun& run = *g_world->vm.run;
  ASSERT_TRUE(WaitFor([&] { return g_world->vm.lensa.Watched(kButton); })) << run.Log();
  zephtest::GuiApp app;
  ASSERT_TRUE(OpenScrollWindow(app));
  zephtest::PlaceCursor({250, 300});
  const size_t before = Registrations(run, "0x1000000", "0x10000").size();
  for (size_t runs = before + 1; runs <= before + 2; ++runs) {
    ASSERT_TRUE(g_world->vm.lensa.AtTheMouse(kButton, 1));
    ASSERT_TRUE(g_world->vm.lensa.AtTheMouse(kButton, 0));
    ASSERT_TRUE(WaitFor([&] {
      const auto any = Registrations(run, "0x1000000", "0x10000");
      return MarkShown() && any.size() == runs && !any.back().unregistered;
    })) << run.Log();
    ASSERT_TRUE(g_world->vm.lensa.AtTheMouse(kEndButton, 1)) << "the run's button registration is not watched";
    g_world->vm.lensa.AtTheMouse(kEndButton, 0);  // watched or not: the press is what counts
    ASSERT_TRUE(WaitFor([&] {
      const auto any = Registrations(run, "0x1000000", "0x10000");
      return !MarkShown() && any.size() == runs && any.back().unregistered;
    })) << run.Log();
    ASSERT_TRUE(Answers(run));
  }
}

TEST(GlideEndToEnd, AButtonOpensAFile) {
  VelmarisRun& run = *g_world->vm.run;
  ASSERT_TRUE(WaitFor([&] { return g_world->vm.lensa.Watched(kLaunchButton); })) << run.Log();
  ASSERT_TRUE(g_world->vm.lensa.AtTheMouse(kLaunchButton, 1));
  ASSERT_TRUE(g_world->vm.lensa.AtTheMouse(kLaunchButton, 0));
  ASSERT_TRUE(g_world->marker->Wait()) << run.Log();
  EXPECT_EQ(g_world->marker->GetW("cmdline"), L"\"" + zephtest::MarkerRun::Program() + L"\" -e2e");
  EXPECT_TRUE(run.Running());
}

}  // namespace
}  // namespace vmtest
