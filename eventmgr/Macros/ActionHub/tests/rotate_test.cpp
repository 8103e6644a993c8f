// The rotate keys ("RotateBtns") in-process over guiapp copies in front and
// the Earth viewer's objects of tests/comfake in this process.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ActionHost.h"
#include "ActionHubModule.h"
#include "DesktopKit.h"
#include "FakeEarth.h"
#include "FakeViewControl.h"
#include "GuiApp.h"
#include "MediaInterfaces.h"
#include "RotateBtns.h"
#include "TestSupport.h"
#include "ZoomRules.h"
#include "ZoomSupport.h"

using namespace zephtest;
using Keys = std::vector<KeyRecord>;
using zephhost::MacroRelease;

namespace {

FakeViewControl g_view;
IVelmarisViewControl* ViewOf(const CStdStr<wchar_t>&) { return &g_view; }

class RotateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    made_.reset(orn::CreateMacroByName(L"RotateBtns"));
    rotate_ = dynamic_cast<orn::CHandlerRotateBtns*>(made_.get());
    ASSERT_NE(rotate_, nullptr);
  }
  void TearDown() override {
    made_.reset();
    orn::SetViewControlSource(nullptr);
    CoUninitialize();
  }
  bool Front(GuiApp& app, const wchar_t* name, const std::vector<std::wstring>& options = {}) {
    if (!app.Start(name, options) || !app.Activate()) return false;
    app.DrainKeys();
    return true;
  }
  void Turn(int action) {
    rotate_->SetParamInt(L"ActionName", action);
    EXPECT_EQ(rotate_->Go(L"", nullptr), 1);
  }

  std::unique_ptr<orn::IMacro, MacroRelease> made_;
  orn::CHandlerRotateBtns* rotate_ = nullptr;
};

TEST_F(RotateTest, TheDirectorysProgramTurnsByAQuarterAndNothingElse) {
  CStdStr<wchar_t> text;
  rotate_->GetClassString(text);
  EXPECT_EQ(std::wstring(text.c_str()), L"Class=\"RotateBtns\"  ");
  EXPECT_FALSE(rotate_->IsSettingsHidden());
  GuiApp app;
  ASSERT_TRUE(Front(app, L"acrord32.exe"));
  orn::SetViewControlSource(&ViewOf);
  g_view.current = 10;
  Turn(1);
  EXPECT_EQ(g_view.Current(), 100);
  Turn(-5);  // only the sign counts
  EXPECT_EQ(g_view.Current(), 10);
  EXPECT_EQ(app.DrainKeys(), Keys{});
}

TEST_F(RotateTest, KeysAndCommandsByTheProgramsName) {
  {
    GuiApp app;
    ASSERT_TRUE(Front(app, L"acrord32.exe"));
    Turn(-1);
    const Keys left = Keys{Down(VK_CONTROL), Down(VK_SHIFT)} + Tap(VK_OEM_MINUS) + Keys{Up(VK_SHIFT), Up(VK_CONTROL)};
    EXPECT_EQ(app.DrainKeys(), left);
    // Ctrl held reverses.
    keybd_event(VK_CONTROL, 0, 0, 0);
    ASSERT_TRUE(WaitFor([] { return GetAsyncKeyState(VK_CONTROL) < 0; }));
    Turn(-1);
    keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
    const Keys keys = app.DrainKeys();
    EXPECT_NE(std::find(keys.begin(), keys.end(), Down(VK_OEM_PLUS)), keys.end()) << Describe(keys);
  }
  {
    GuiApp app;
    ASSERT_TRUE(Front(app, L"ACDSee7.exe", {L"--window", L"AfxFrameOrView70"}));
    Turn(-1);
    Turn(1);
    ASSERT_TRUE(app.Settle());
    const auto commands = app.Messages(WM_COMMAND);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].wParam, 2328u);
    EXPECT_EQ(commands[1].wParam, 2329u);
  }
  {
    GuiApp app;
    ASSERT_TRUE(Front(app, L"ACDSee7.exe", {L"--window", L"AfxFrameOrView70", L"--title", L"ACD Slideshow"}));
    Turn(1);
    ASSERT_TRUE(app.Settle());
    EXPECT_TRUE(app.Messages(WM_COMMAND).empty());
    EXPECT_EQ(app.DrainKeys(), Keys{});
  }
  {
    GuiApp app;
    ASSERT_TRUE(Front(app, L"photoshopalbum.exe",
                      {L"--window", L"ZephGuiApp", L"--rect", L"40,40,400,200", L"--child", L"ZephButton", L"--title",
                       L"fixPhoto.rotateRight", L"--rect", L"200,20,40,30", L"--child", L"ZephButton", L"--title",
                       L"fixPhoto.rotateLeft", L"--rect", L"20,20,40,30"}));
    Turn(-1);
    ASSERT_TRUE(WaitFor([&] { return !app.Messages(WM_LBUTTONDOWN).empty(); }));
    const auto downs = app.Messages(WM_LBUTTONDOWN);
    EXPECT_EQ(downs[0].window, 2) << "the left-turn child";
    EXPECT_EQ(LOWORD(downs[0].lParam), 20);
    EXPECT_EQ(HIWORD(downs[0].lParam), 15);
  }
}

TEST_F(RotateTest, TheEarthHeadingTurnsByADegreeAndWraps) {
  FakeEarth earth;
  ASSERT_TRUE(earth.Registered());
  GuiApp app;
  ASSERT_TRUE(Front(app, L"googleearth.exe"));
  earth.heading = 180.5;
  Turn(-1);
  EXPECT_EQ(earth.Calls(), (std::vector<std::string>{"create", "camera 0", "heading 181.5", "heading -179.0",
                                                     "set camera 0 100.0"}));
  EXPECT_TRUE(orn::CHandlerRotateBtns::EarthLinkOpen());
  earth.Clear();
  Turn(1);  // the camera is kept
  EXPECT_EQ(earth.Calls(), (std::vector<std::string>{"heading -180.0", "set camera 0 100.0"}));
  earth.Clear();
  EXPECT_EQ(rotate_->Stop(L"", nullptr, 0), 1);
  EXPECT_EQ(earth.Calls(), (std::vector<std::string>{"release camera", "release app"}));
  EXPECT_FALSE(orn::CHandlerRotateBtns::EarthLinkOpen());

  // Held with a first delay, the turn repeats until the release.
  earth.Clear();
  earth.heading = 0;
  rotate_->SetParamInt(L"RepeatFirstDelay", 30);
  rotate_->SetParamInt(L"RepeatDelay", 30);
  Turn(1);
  ASSERT_TRUE(PumpUntil([&] { return earth.heading <= -3.0; }));
  rotate_->Stop(L"", nullptr, 0);
  const double stopped = earth.heading;
  PumpUntil([] { return false; }, 150);  // a repetition would come in 30 ms
  EXPECT_EQ(earth.heading, stopped);
}

TEST_F(RotateTest, TheZoomResetSetsTheEarthsViewingRange) {
  FakeEarth earth;
  ASSERT_TRUE(earth.Registered());
  GuiApp app;
  ASSERT_TRUE(Front(app, L"googleearth.exe"));
  orn::StartZoomSupport();
  orn::ZoomReset();
  orn::EndZoomSupport();
  EXPECT_EQ(earth.Calls(), (std::vector<std::string>{"create", "camera 0", "range 6371000.0", "set camera 0 100.0",
                                                     "release camera", "release app"}));
}

TEST_F(RotateTest, TheProcessFinderIsFetchedOnceAndAgainAfterADestroyedHandler) {
  const int before = orn::ProcessFinderFetches();
  EXPECT_EQ(orn::EnsureProcessFinder(), 1);
  EXPECT_EQ(orn::ProcessFinderFetches(), before);
  EXPECT_NE(orn::RotateProcessFinder(), nullptr);
  made_.reset();
  made_.reset(orn::CreateMacroByName(L"RotateBtns"));
  EXPECT_EQ(orn::ProcessFinderFetches(), before + 1);
  rotate_ = dynamic_cast<orn::CHandlerRotateBtns*>(made_.get());
}

}  // namespace
