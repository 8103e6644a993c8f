// Horizontal scrolling and the document flip the whole way: a ZEPHSIM
// mouse's buttons, ZEPHHID and the driver, the real VelmarisII.exe loading
// SideScrollAction.dll and PageFlipAction.dll from its "Pluggins\" folder.
// The scroll steps reach a guiapp window with a horizontal bar; without
// desktop composition (Wine's case) the flip starts the program folder's
// switcher, a marker here.
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

#include "DataLibTestUtil.h"
#include "DesktopKit.h"
#include "GuiApp.h"
#include "LensaWorld.h"
#include "PluginStage.h"
#include "Marker.h"
#include "VelmarisRun.h"

namespace vmtest {
namespace {

constexpr int kSideButton = 17;
constexpr int kFlipButton = 18;

class World : public ::testing::Environment {
 public:
  void SetUp() override {
    // The program and what it starts inherit the marker's record file.
    marker = std::make_unique<zephtest::MarkerRun>();
    ASSERT_TRUE(vm.Start(
        [](LensaProgram& vm) {
          AssignButtons17And18(vm,
                               "<Handler Name=\"Side\" Class=\"HorizontalScroll\"><Param Direction=\"right\"/>"
                               "</Handler><Handler Name=\"Flip\" Class=\"DocumentFlip\"/>",
                               "Side", "Flip");
        },
        [](Stage& stage) {
          std::wstring plugins;
          PutPlugins(stage, {L"SideScrollAction.dll", L"PageFlipAction.dll"}, &plugins);
          ASSERT_TRUE(CopyFileW(zephtest::MarkerRun::Program().c_str(), (plugins + L"TarvAppSwitcher.exe").c_str(),
                                FALSE));
        }));
  }
  void TearDown() override {
    vm.Stop();
    marker.reset();
  }

  std::unique_ptr<zephtest::MarkerRun> marker;
  LensaProgram vm;
};
World* const g_world = static_cast<World*>(::testing::AddGlobalTestEnvironment(new World));

TEST(SideEndToEnd, AHeldButtonPagesTheBarUnderThePointerRight) {
  VelmarisRun& run = *g_world->vm.run;
  ASSERT_TRUE(WaitFor([&] { return g_world->vm.lensa.Watched(kSideButton); })) << run.Log();
  zephtest::GuiApp app;
  ASSERT_TRUE(app.Start(L"zephguiapp.exe",
                        {L"--window", L"SideE2E", L"--rect", L"100,100,320,400", L"--child", L"SidePane", L"--rect",
                         L"0,0,300,380", L"--child", L"SCROLLBAR", L"--style", L"0", L"--rect", L"0,380,300,18",
                         L"--in", L"0", L"--range", L"0,99,10,50"}));
  ASSERT_TRUE(app.Activate());
  zephtest::PlaceCursor({250, 250});
  ASSERT_TRUE(g_world->vm.lensa.AtTheMouse(kSideButton, 1));
  ASSERT_TRUE(WaitFor([&] { return app.Messages(WM_HSCROLL).size() >= 2; })) << run.Log();
  ASSERT_TRUE(g_world->vm.lensa.AtTheMouse(kSideButton, 0));
  ASSERT_TRUE(WaitFor([&] {
    const auto got = app.Messages(WM_HSCROLL);
    return !got.empty() && got.back().wParam == static_cast<WPARAM>(SB_ENDSCROLL);
  })) << run.Log();
  const auto got = app.Messages(WM_HSCROLL);
  EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(SB_PAGERIGHT));
  EXPECT_EQ(got[0].lParam, reinterpret_cast<LPARAM>(app.Window(2))) << "with its bar";
  // The steps stop with the release.
  ASSERT_TRUE(app.Settle());
  const size_t ended = app.Messages(WM_HSCROLL).size();
  Sleep(400);  // a span in which the repeat would have stepped twice
  ASSERT_TRUE(app.Settle());
  EXPECT_EQ(app.Messages(WM_HSCROLL).size(), ended);
  EXPECT_TRUE(run.Running());
}

TEST(SideEndToEnd, WithoutCompositionTheFlipStartsTheSwitcher) {
  VelmarisRun& run = *g_world->vm.run;
  ASSERT_TRUE(WaitFor([&] { return g_world->vm.lensa.Watched(kFlipButton); })) << run.Log();
  ASSERT_TRUE(g_world->vm.lensa.AtTheMouse(kFlipButton, 1));
  ASSERT_TRUE(g_world->vm.lensa.AtTheMouse(kFlipButton, 0));
  ASSERT_TRUE(g_world->marker->Wait()) << run.Log();
  const std::wstring cmdline = g_world->marker->GetW("cmdline");
  EXPECT_NE(cmdline.find(L"Pluggins\\TarvAppSwitcher.exe"), std::wstring::npos) << zephtest::Narrow(cmdline);
  zephtest::ExpectNoModifierDown();
  EXPECT_TRUE(run.Running());
}

}  // namespace
}  // namespace vmtest
